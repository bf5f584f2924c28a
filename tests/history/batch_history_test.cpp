// kvelmar-batch with a history, end to end: the real program and Transport.so against
// corrector-sim. Readings merge into the history, and `report` from the history writes
// the very pages and CSV files of the reading, and more days than the rings hold.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "reports/DataFile.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"

namespace {

// Device stamps hold the year as an offset from 2000. So Year 26, Month 3, Day 1 becomes
// "2026-03-01", the form that --from and --to take.
std::string IsoDate(const DeviceStamp& stamp)
{
    char szDate[16];
    std::snprintf(szDate, sizeof(szDate), "%04d-%02d-%02d", 2000 + stamp.Year, stamp.Month, stamp.Day);
    return szDate;
}

class CBatchHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        // The config is written before any run. It sets the retry count and error timeout that the
        // batch program reads from the CommPort settings.
        WriteBytes(m_strConfig, "[Settings]\nCommPort\\NumOfTry=2\nCommPort\\ErrTimeout=0\n");
        // Port 0 lets the simulator take a free port, which TcpPort reads back. The fixed clock
        // and time scale 0 make each run start from the same device state.
        ASSERT_TRUE(m_Sim.Start({"--tcp", "0", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"}))
            << m_Sim.Error();
    }

    BatchResult Run(const std::vector<std::string>& args) { return RunBatchProgram(m_strConfig, m_Dir, args); }

    // Every call merges into the same history.sqlite in the program directory. That shared file is
    // why a second reading of an unchanged device finds nothing new.
    BatchResult Read(const std::string& strOut)
    {
        return Run({"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--out", strOut, "--csv",
                    "--history", m_Dir.Path("history.sqlite")});
    }

    CTempProgramDir m_Dir;
    CSimProcess m_Sim;
    std::string m_strConfig;
};

TEST_F(CBatchHistoryTest, ReportsFromTheHistoryAreThePagesOfTheReading)
{
    const BatchResult first = Read(m_Dir.Path("out"));
    ASSERT_EQ(first.nStatus, 0) << first.strOut << first.strErr;
    // The first merge must report no conflicts. It must also report a new-record count other than
    // zero.
    EXPECT_NE(first.strOut.find("конфликтов 0"), std::string::npos) << first.strOut;
    EXPECT_EQ(first.strOut.find("новых записей 0,"), std::string::npos) << first.strOut;
    // The same device again: nothing new.
    const BatchResult again = Read(m_Dir.Path("again"));
    ASSERT_EQ(again.nStatus, 0) << again.strOut << again.strErr;
    EXPECT_NE(again.strOut.find("новых записей 0,"), std::string::npos) << again.strOut;

    CRecordingHost host;
    CorrectorImage image{};
    // The reading's own data file supplies the serial and the first and last stamps of each
    // archive. The report is asked for exactly that span, so its output can be compared byte for
    // byte with the reading's pages.
    ASSERT_TRUE(ReadDataFileFrom(host, m_Dir.Path("out/data.tbf"), image));
    const struct
    {
        const char* pszKind;
        const char* pszName;
        int nExtent;
    } pages[] = {{"--daily", "daily", 0}, {"--monthly", "monthly", 1}, {"--events", "events", 2}};
    for (const auto& p : pages)
    {
        SCOPED_TRACE(p.pszName);
        const ArchiveExtent& extent = image.m_Extents[p.nExtent];
        const std::string strXls = m_Dir.Path(std::string("h-") + p.pszName + ".xls");
        const std::string strCsv = m_Dir.Path(std::string("h-") + p.pszName + ".csv");
        const BatchResult report =
            Run({"report", "--history", m_Dir.Path("history.sqlite"), "--serial",
                 std::string(image.m_Tech.SerialNo, strnlen(image.m_Tech.SerialNo, 8)), p.pszKind, "--from",
                 IsoDate(extent.First.Stamp), "--to", IsoDate(extent.Last.Stamp), "--out", strXls, "--csv", strCsv});
        ASSERT_EQ(report.nStatus, 0) << report.strOut << report.strErr;
        // Both the .xls and the CSV rebuilt from the history must be identical to the files the
        // reading wrote.
        EXPECT_EQ(ReadBytes(strXls), ReadBytes(m_Dir.Path(std::string("out/") + p.pszName + ".xls")));
        EXPECT_EQ(ReadBytes(strCsv), ReadBytes(m_Dir.Path(std::string("out/") + p.pszName + ".csv")));
    }
}

TEST_F(CBatchHistoryTest, AReportCoversMoreDaysThanTheRingHolds)
{
    ASSERT_EQ(Read(m_Dir.Path("out1")).nStatus, 0);
    // Forty days on, and forty more: the ring of 64 days has lapped the first reading.
    for (int i = 0; i < 2; ++i)
    {
        // Each step advances 40 × 86400 = 3,456,000 seconds. rfind("OK", 0) == 0 holds only when
        // the reply begins with "OK".
        ASSERT_EQ(m_Sim.Command("advance " + std::to_string(40 * 86400)).rfind("OK", 0), 0u);
        const BatchResult next = Read(m_Dir.Path("out" + std::to_string(i + 2)));
        ASSERT_EQ(next.nStatus, 0) << next.strOut << next.strErr;
    }
    CRecordingHost host;
    CorrectorImage first{}, last{};
    ASSERT_TRUE(ReadDataFileFrom(host, m_Dir.Path("out1/data.tbf"), first));
    ASSERT_TRUE(ReadDataFileFrom(host, m_Dir.Path("out3/data.tbf"), last));
    const std::string strCsv = m_Dir.Path("all.csv");
    const BatchResult report = Run({"report", "--history", m_Dir.Path("history.sqlite"), "--device", "x/y", "--daily",
                                    "--from", "2000-01-01", "--to", "2030-12-31", "--out", m_Dir.Path("all.xls")});
    // Single readings are merged without node and device names. So a lookup by any "node/device"
    // place finds nothing, and the status is 1, not the usage status 2.
    EXPECT_EQ(report.nStatus, 1); // read without a node base: no node and device to find it by
    // The daily span runs from the oldest day of the first reading's ring to the newest day of the
    // third. That covers days the later rings no longer hold.
    const BatchResult bySerial =
        Run({"report", "--history", m_Dir.Path("history.sqlite"), "--serial",
             std::string(last.m_Tech.SerialNo, strnlen(last.m_Tech.SerialNo, 8)), "--daily", "--from",
             IsoDate(first.m_Extents[0].First.Stamp), "--to", IsoDate(last.m_Extents[0].Last.Stamp), "--out",
             m_Dir.Path("all.xls"), "--csv", strCsv});
    ASSERT_EQ(bySerial.nStatus, 0) << bySerial.strOut << bySerial.strErr;
    // One line per day from the first reading's oldest day to the last one's newest.
    const std::string strRows = ReadBytes(strCsv);
    size_t nLines = 0;
    for (char ch : strRows)
        nLines += ch == '\n';
    // One line is the header. The first ring contributes 64 days, and the two advances add 40 + 40
    // = 80 more, so 144 data lines are expected.
    EXPECT_EQ(nLines - 1, 64u + 80u) << strRows.substr(0, 400);
}

// --all keeps OUT/history.sqlite by default; a report by node and device finds the
// corrector read there.
TEST_F(CBatchHistoryTest, CollectingTheWholeBaseKeepsAHistoryBesideTheFiles)
{
    CSimProcess second;
    // Seed 2 gives the second corrector different data, and therefore its own serial. Its clock is
    // the same as the first's.
    ASSERT_TRUE(second.Start({"--tcp", "0", "--seed", "2", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"}))
        << second.Error();
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Котельная");
    SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
    // Both devices sit under one node, each pointed at its own simulator's port on localhost.
    for (const auto& [pszName, nPort] : {std::pair{"Корр 1", m_Sim.TcpPort()}, std::pair{"Корр 2", second.TcpPort()}})
    {
        DeviceInfo device{};
        SetNodeFieldText(device.szName, pszName);
        SetNodeFieldText(device.szNetNumber, "1");
        SetNodeFieldText(device.szIpAddress, "127.0.0.1");
        SetNodeFieldText(device.szPort, std::to_string(nPort));
        pNode->m_Devices.push_back(device);
    }
    // base.dat is the node base that --all reads through --base.
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    const std::string strOut = m_Dir.Path("out");
    const std::vector<std::string> args = {"--all", "--base", m_Dir.Path("base.dat"), "--out", strOut};

    const BatchResult first = Run(args);
    ASSERT_EQ(first.nStatus, 0) << first.strOut << first.strErr;
    // No --history is given, yet the run names OUT/history.sqlite as its history. It must also
    // report some new records.
    EXPECT_NE(first.strOut.find("история " + strOut + "/history.sqlite: новых записей "), std::string::npos)
        << first.strOut;
    EXPECT_EQ(first.strOut.find("новых записей 0,"), std::string::npos) << first.strOut;
    const BatchResult again = Run(args);
    ASSERT_EQ(again.nStatus, 0) << again.strOut << again.strErr;
    // Collecting the same base again must add nothing and find no conflicts.
    EXPECT_NE(again.strOut.find("новых записей 0, конфликтов 0"), std::string::npos) << again.strOut;

    CRecordingHost host;
    CorrectorImage image{};
    // --all writes each device's files under OUT/<node>/<device>. The report by "node/device" must
    // reproduce that directory's daily.xls.
    const std::string strDevice = strOut + "/Котельная/Корр 2";
    ASSERT_TRUE(ReadDataFileFrom(host, strDevice + "/data.tbf", image));
    const BatchResult report = Run({"report", "--history", strOut + "/history.sqlite", "--device", "Котельная/Корр 2",
                                    "--daily", "--from", IsoDate(image.m_Extents[0].First.Stamp), "--to",
                                    IsoDate(image.m_Extents[0].Last.Stamp), "--out", m_Dir.Path("k2.xls")});
    ASSERT_EQ(report.nStatus, 0) << report.strOut << report.strErr;
    EXPECT_EQ(ReadBytes(m_Dir.Path("k2.xls")), ReadBytes(strDevice + "/daily.xls"));

    // A history that cannot be opened stops the run before any device is read.
    WriteBytes(m_Dir.Path("junk.sqlite"), std::string(4096, 'x'));
    std::vector<std::string> bad = args;
    bad.insert(bad.end(), {"--history", m_Dir.Path("junk.sqlite")});
    const BatchResult refused = Run(bad);
    // Status 1 and the file's name in stderr. Together with the comment above, the refusal comes
    // before any device is read.
    EXPECT_EQ(refused.nStatus, 1);
    EXPECT_NE(refused.strErr.find("junk.sqlite"), std::string::npos) << refused.strErr;
}

TEST_F(CBatchHistoryTest, BadReportOptionsAreRefused)
{
    const std::string strHistory = m_Dir.Path("history.sqlite");
    // Each case breaks one thing. In order: no --history; neither --serial nor --device; no period
    // kind; a date that does not exist (2026-02-30); --from after --to; a --device without a
    // node/device slash.
    const std::vector<std::string> cases[] = {
        {"report", "--serial", "1", "--daily", "--from", "2026-01-01", "--to", "2026-01-31", "--out", "x.xls"},
        {"report", "--history", strHistory, "--daily", "--from", "2026-01-01", "--to", "2026-01-31", "--out", "x"},
        {"report", "--history", strHistory, "--serial", "1", "--from", "2026-01-01", "--to", "2026-01-31", "--out",
         "x"},
        {"report", "--history", strHistory, "--serial", "1", "--daily", "--from", "2026-02-30", "--to", "2026-03-31",
         "--out", "x"},
        {"report", "--history", strHistory, "--serial", "1", "--daily", "--from", "2026-02-01", "--to", "2026-01-31",
         "--out", "x"},
        {"report", "--history", strHistory, "--device", "nodeonly", "--daily", "--from", "2026-01-01", "--to",
         "2026-01-31", "--out", "x"},
    };
    for (const auto& args : cases)
    {
        const BatchResult result = Run(args);
        // Bad options give status 2, apart from status 1 for a report that runs but fails. The
        // message starts with "report: ".
        EXPECT_EQ(result.nStatus, 2) << args[1] << " " << args[2] << ": " << result.strErr;
        EXPECT_NE(result.strErr.find("report: "), std::string::npos) << result.strErr;
    }
}

} // namespace
