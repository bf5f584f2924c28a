// kvelmar-batch --all with a history, on both back ends: two correctors answering with
// one serial at two places are never mixed, a corrector without a serial is collected
// without the history, every device's outcome is kept and listed, and reports that
// find nothing say so.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "history/History.h"
#include "nodes/NodeBase.h"
#include "reports/DataFile.h"
#include "tests/collector/CsvLine.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/PgCluster.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SyntheticImages.h"

namespace {

enum class Backend
{
    Sqlite,
    Postgres,
};

// Same stamp formatting as in the batch history tests: the device year plus 2000, as YYYY-MM-DD.
std::string IsoDate(const DeviceStamp& stamp)
{
    char szDate[16];
    std::snprintf(szDate, sizeof(szDate), "%04d-%02d-%02d", 2000 + stamp.Year, stamp.Month, stamp.Day);
    return szDate;
}

// Each byte becomes two lowercase hex digits, high nibble first, so bytes 0x1f 0x0a give "1f0a".
// This is the form the simulator's poke command takes.
std::string Hex(const std::string& strBytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string strHex;
    for (unsigned char c : strBytes)
        strHex += std::string{kDigits[c >> 4], kDigits[c & 15]};
    return strHex;
}

// True only when stat succeeds on the path. The tests use it to check that a failed report created
// neither the history file nor the output page.
bool FileExists(const std::string& strPath)
{
    struct stat st
    {
    };
    return stat(strPath.c_str(), &st) == 0;
}

// One device to collect: its node name, device name and the TCP port of the simulator it talks to.
struct Place
{
    const char* pszNode;
    const char* pszDevice;
    int nPort;
};

class BatchPlacesTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, "[Settings]\nCommPort\\NumOfTry=2\nCommPort\\ErrTimeout=0\n");
        // On Postgres each test gets a new database, b1, b2 and so on. The location CreateDatabase
        // returns is passed to the program as --history. The test is skipped when no cluster is
        // available.
        if (GetParam() == Backend::Postgres)
        {
            CPgCluster& cluster = SharedPgCluster();
            if (cluster.Missing())
                GTEST_SKIP() << cluster.Why();
            ASSERT_TRUE(cluster.Running()) << cluster.Why();
            static std::atomic<int> nDatabases{0};
            m_strHistory = cluster.CreateDatabase("b" + std::to_string(++nDatabases));
            ASSERT_FALSE(m_strHistory.empty());
        }
        else
            m_strHistory = m_Dir.Path("history.sqlite");
    }

    BatchResult Run(const std::vector<std::string>& args) { return RunBatchProgram(m_strConfig, m_Dir, args); }

    BatchResult Collect(const std::vector<Place>& places, const std::string& strOut)
    {
        CNodeList list;
        for (const Place& place : places)
        {
            CNodeRecord* pNode = nullptr;
            for (int i = 0; i < list.GetCount(); ++i)
                if (NodeFieldText(list.GetAt(i)->m_Info.szName) == place.pszNode)
                    pNode = list.GetAt(i);
            if (!pNode)
            {
                pNode = list.AddNew();
                SetNodeFieldText(pNode->m_Info.szName, place.pszNode);
                SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
            }
            DeviceInfo device{};
            SetNodeFieldText(device.szName, place.pszDevice);
            SetNodeFieldText(device.szNetNumber, "1");
            SetNodeFieldText(device.szIpAddress, "127.0.0.1");
            SetNodeFieldText(device.szPort, std::to_string(place.nPort));
            pNode->m_Devices.push_back(device);
        }
        WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
        return Run({"--all", "--base", m_Dir.Path("base.dat"), "--out", strOut, "--history", m_strHistory});
    }

    // The defaults come first and the extra arguments follow. That lets a test add a seed or
    // report hour, or pass a second --clock.
    static bool StartSim(CSimProcess& sim, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"--tcp", "0", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"};
        args.insert(args.end(), extra.begin(), extra.end());
        return sim.Start(args);
    }

    CTempProgramDir m_Dir;
    std::string m_strConfig;
    std::string m_strHistory;
};

// The second corrector answers with the first one's serial, at another report hour: its
// records have other keys than the first's and would have gone in beside them.
TEST_P(BatchPlacesTest, OneSerialAtTwoPlacesFailsThatDeviceAndMixesNothing)
{
    CSimProcess first, second;
    ASSERT_TRUE(StartSim(first, {})) << first.Error();
    // The second simulator differs from the first by seed and by report hour.
    ASSERT_TRUE(StartSim(second, {"--seed", "2", "--report-hour", "6"})) << second.Error();
    const std::string strOut = m_Dir.Path("out");
    // Collecting the first place alone puts its records into the history and gives the test its
    // serial.
    ASSERT_EQ(Collect({{"Котельная", "Корр", first.TcpPort()}}, strOut).nStatus, 0);
    CRecordingHost host;
    CorrectorImage image{};
    ASSERT_TRUE(ReadDataFileFrom(host, strOut + "/Котельная/Корр/data.tbf", image));
    const std::string strSerial(image.m_Tech.SerialNo, strnlen(image.m_Tech.SerialNo, 8));
    // The poke writes all eight raw bytes of the first corrector's serial, hex encoded, into the
    // second simulator. From then on both answer with one serial.
    ASSERT_EQ(second.Command("poke 0x0F05 " + Hex(std::string(image.m_Tech.SerialNo, 8))), "OK");

    const BatchResult both =
        Collect({{"Котельная", "Корр", first.TcpPort()}, {"Школа", "Корр", second.TcpPort()}}, strOut);
    // The run's status is 1 because one device failed. The error line names the school's device,
    // and the boiler house is still collected.
    EXPECT_EQ(both.nStatus, 1) << both.strOut;
    EXPECT_NE(both.strOut.find("Школа / Корр: ошибка"), std::string::npos) << both.strOut;
    EXPECT_NE(both.strOut.find("Котельная/Корр"), std::string::npos) << both.strOut;
    // summary.csv keeps the failed device, its "failed" outcome and the serial it answered with.
    const std::string strSummary = ReadBytes(strOut + "/summary.csv");
    EXPECT_NE(strSummary.find("Школа,Корр"), std::string::npos);
    EXPECT_NE(strSummary.find("failed"), std::string::npos) << strSummary;
    EXPECT_NE(strSummary.find(strSerial), std::string::npos) << strSummary;

    // The boiler house's page from the history is its own page, also by place.
    const std::string strDevice = strOut + "/Котельная/Корр";
    ASSERT_TRUE(ReadDataFileFrom(host, strDevice + "/data.tbf", image));
    // The same page is requested twice, once by serial and once by place. Both must equal the
    // boiler house's daily.xls.
    for (const std::vector<std::string>& who :
         {std::vector<std::string>{"--serial", strSerial}, std::vector<std::string>{"--device", "Котельная/Корр"}})
    {
        std::vector<std::string> args = {"report",     "--history",
                                         m_strHistory, "--daily",
                                         "--from",     IsoDate(image.m_Extents[0].First.Stamp),
                                         "--to",       IsoDate(image.m_Extents[0].Last.Stamp),
                                         "--out",      m_Dir.Path("page.xls")};
        args.insert(args.end(), who.begin(), who.end());
        const BatchResult report = Run(args);
        ASSERT_EQ(report.nStatus, 0) << report.strOut << report.strErr;
        EXPECT_EQ(ReadBytes(m_Dir.Path("page.xls")), ReadBytes(strDevice + "/daily.xls")) << who[0];
    }
    // The school is not in the history at all.
    const BatchResult school = Run({"report", "--history", m_strHistory, "--device", "Школа/Корр", "--daily", "--from",
                                    "2026-01-01", "--to", "2026-03-01", "--out", m_Dir.Path("school.xls")});
    // The school's device failed before anything was merged under it, so a report by its place
    // finds nothing.
    EXPECT_EQ(school.nStatus, 1);
    EXPECT_NE(school.strErr.find(strSerial), std::string::npos) << school.strErr; // what it does hold

    // Every device's outcome of both runs is kept.
    const BatchResult runs = Run({"history", "runs", "--history", m_strHistory, "--since", "2000-01-01"});
    ASSERT_EQ(runs.nStatus, 0) << runs.strErr;
    // The header plus three outcomes: the first collect's one device and the second collect's two.
    EXPECT_EQ(std::count(runs.strOut.begin(), runs.strOut.end(), '\n'), 1 + 3) << runs.strOut;
    const BatchResult failed = Run({"history", "runs", "--history", m_strHistory, "--since", "2000-01-01", "--failed"});
    ASSERT_EQ(failed.nStatus, 0) << failed.strErr;
    // --failed keeps only the school's outcome, which is listed with the serial it answered with.
    EXPECT_EQ(std::count(failed.strOut.begin(), failed.strOut.end(), '\n'), 1 + 1) << failed.strOut;
    EXPECT_NE(failed.strOut.find("Школа,Корр," + strSerial), std::string::npos) << failed.strOut;
}

// Moved to the school a day later: its history goes on there, and each place's report is
// of the corrector there now (the boiler house got a new one, with its clock behind).
TEST_P(BatchPlacesTest, AMovedCorrectorKeepsItsHistoryAtItsNewPlace)
{
    CSimProcess moved, replacement;
    ASSERT_TRUE(StartSim(moved, {})) << moved.Error();
    // Seed 3 gives the replacement its own data. Its clock starts one month before the moved
    // corrector's.
    ASSERT_TRUE(StartSim(replacement, {"--seed", "3", "--clock", "2026-02-01 12:00:00"})) << replacement.Error();
    const std::string strOut = m_Dir.Path("out");
    ASSERT_EQ(Collect({{"Котельная", "Корр", moved.TcpPort()}}, strOut).nStatus, 0);
    // The moved corrector's clock goes one day ahead before the second collection.
    ASSERT_EQ(moved.Command("advance 86400").rfind("OK", 0), 0u);
    const BatchResult after =
        Collect({{"Котельная", "Корр", replacement.TcpPort()}, {"Школа", "Корр", moved.TcpPort()}}, m_Dir.Path("out2"));
    ASSERT_EQ(after.nStatus, 0) << after.strOut << after.strErr;
    EXPECT_NE(after.strOut.find("прежде читался в Котельная/Корр"), std::string::npos) << after.strOut;

    CRecordingHost host;
    // For each place, the page from the history must match the daily.xls just read there. So the
    // history follows the corrector now at that place, not the place's earlier serial.
    for (const char* pszPlace : {"Котельная/Корр", "Школа/Корр"})
    {
        SCOPED_TRACE(pszPlace);
        CorrectorImage image{};
        const std::string strDevice = m_Dir.Path("out2") + "/" + pszPlace;
        ASSERT_TRUE(ReadDataFileFrom(host, strDevice + "/data.tbf", image));
        const BatchResult report = Run({"report", "--history", m_strHistory, "--device", pszPlace, "--daily", "--from",
                                        IsoDate(image.m_Extents[0].First.Stamp), "--to",
                                        IsoDate(image.m_Extents[0].Last.Stamp), "--out", m_Dir.Path("page.xls")});
        ASSERT_EQ(report.nStatus, 0) << report.strOut << report.strErr;
        EXPECT_EQ(ReadBytes(m_Dir.Path("page.xls")), ReadBytes(strDevice + "/daily.xls"));
    }
}

TEST_P(BatchPlacesTest, ACorrectorWithoutASerialIsCollectedWithoutTheHistory)
{
    CSimProcess sim;
    ASSERT_TRUE(StartSim(sim, {})) << sim.Error();
    // The serial is overwritten with eight space bytes, which the program treats as having no
    // serial number.
    ASSERT_EQ(sim.Command("poke 0x0F05 2020202020202020"), "OK");
    const std::string strOut = m_Dir.Path("out");
    const BatchResult result = Collect({{"Котельная", "Корр", sim.TcpPort()}}, strOut);
    ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
    EXPECT_NE(result.strOut.find("нет серийного номера"), std::string::npos) << result.strOut;
    EXPECT_NE(ReadBytes(strOut + "/summary.csv").find("нет серийного номера"), std::string::npos);
    // The history is skipped, but the device's pages are still written.
    EXPECT_FALSE(ReadBytes(strOut + "/Котельная/Корр/daily.xls").empty());
    // A single reading too.
    const BatchResult single = Run({"--tcp", "127.0.0.1:" + std::to_string(sim.TcpPort()), "--net", "1", "--out",
                                    m_Dir.Path("one"), "--history", m_strHistory});
    ASSERT_EQ(single.nStatus, 0) << single.strOut << single.strErr;
    EXPECT_NE(single.strOut.find("нет серийного номера"), std::string::npos) << single.strOut;
    EXPECT_FALSE(ReadBytes(m_Dir.Path("one/daily.xls")).empty());
}

// Reports open the history for reading: one that is not there is not made, an unknown
// serial names those the history holds.
TEST_P(BatchPlacesTest, ReportsThatFindNothingFail)
{
    const std::vector<std::string> period = {"--daily",    "--from", "2020-01-01",       "--to",
                                             "2020-01-31", "--out",  m_Dir.Path("x.xls")};
    // Reports by serial for the daily period of January 2020, written to x.xls.
    auto report = [&](const std::string& strHistory, const std::string& strSerial) {
        std::vector<std::string> args = {"report", "--history", strHistory, "--serial", strSerial};
        args.insert(args.end(), period.begin(), period.end());
        return Run(args);
    };
    if (GetParam() == Backend::Sqlite)
    {
        // typo.sqlite was never created. The report fails with status 1, and neither that file nor
        // x.xls exists afterwards.
        const BatchResult typo = report(m_Dir.Path("typo.sqlite"), "1");
        EXPECT_EQ(typo.nStatus, 1);
        EXPECT_FALSE(FileExists(m_Dir.Path("typo.sqlite")));
        EXPECT_FALSE(FileExists(m_Dir.Path("x.xls")));
    }
    else
    {
        // An empty database gets no tables from a report.
        EXPECT_EQ(report(m_strHistory, "1").nStatus, 1);
    }
    CSimProcess sim;
    ASSERT_TRUE(StartSim(sim, {})) << sim.Error();
    const std::string strOut = m_Dir.Path("out");
    // One collection gives the history a known serial.
    ASSERT_EQ(Collect({{"Котельная", "Корр", sim.TcpPort()}}, strOut).nStatus, 0);
    CRecordingHost host;
    CorrectorImage image{};
    ASSERT_TRUE(ReadDataFileFrom(host, strOut + "/Котельная/Корр/data.tbf", image));
    const std::string strSerial(image.m_Tech.SerialNo, strnlen(image.m_Tech.SerialNo, 8));

    // An unknown serial fails with status 1. stderr lists the serial the history does hold, and no
    // page is written.
    const BatchResult unknown = report(m_strHistory, "99999999");
    EXPECT_EQ(unknown.nStatus, 1);
    EXPECT_NE(unknown.strErr.find(strSerial), std::string::npos) << unknown.strErr;
    EXPECT_FALSE(FileExists(m_Dir.Path("x.xls")));
    // Known, but nothing in the period: the page, and a line saying so.
    const BatchResult empty = report(m_strHistory, strSerial);
    EXPECT_EQ(empty.nStatus, 0) << empty.strErr;
    EXPECT_NE(empty.strOut.find("нет записей"), std::string::npos) << empty.strOut;
}

// What was set aside is listed: the conflicts of a corrector found by serial or place,
// and the records kept apart as undatable.
TEST_P(BatchPlacesTest, SetAsideRecordsAreListed)
{
    // This test fills the history through the library, without the batch program. The same
    // synthetic image is merged twice, the second time with the changes made below.
    std::string strError;
    {
        auto pHistory = OpenHistory(m_strHistory, strError);
        ASSERT_TRUE(pHistory) << strError;
        CorrectorImage image = synth::Image("00000321", 20);
        HistoryMergeResult result;
        ASSERT_TRUE(pHistory->Merge(ReadingFromImage(image, "Узел", "Корр"), result, strError)) << strError;
        image.m_Daily[3].V += 7;           // a clock set back: day 4 again, other volume
        image.m_Daily[5].Stamp.Hour = 110; // no such hour
        image.m_Tech.Clock.Minute = 40;
        ASSERT_TRUE(pHistory->Merge(ReadingFromImage(image, "Узел", "Корр"), result, strError)) << strError;
        // The second merge counts exactly one conflict, from the changed volume of day 4. It
        // counts exactly one rejected record, from hour 110.
        ASSERT_EQ(result.nConflicts, 1);
        ASSERT_EQ(result.nRejected, 1);
    }
    const struct
    {
        std::vector<std::string> args;
        const char* pszExpected; // in the one line after the header
    } cases[] = {
        {{"conflicts", "--serial", "00000321"}, "00000321,daily,2024-01-04T10:00:00,"},
        {{"conflicts", "--device", "Узел/Корр"}, "00000321,daily,2024-01-04T10:00:00,"},
        {{"rejected", "--serial", "00000321"}, "00000321,daily,Узел,Корр,"},
        {{"rejected"}, "00000321,daily,Узел,Корр,"},
    };
    for (const auto& c : cases)
    {
        // Each case becomes "history <list> --history <location>" followed by that case's own
        // options.
        std::vector<std::string> args = {"history", c.args[0], "--history", m_strHistory};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const BatchResult listed = Run(args);
        ASSERT_EQ(listed.nStatus, 0) << listed.strErr;
        // Two newlines: the header and the one set-aside record.
        EXPECT_EQ(std::count(listed.strOut.begin(), listed.strOut.end(), '\n'), 2) << listed.strOut;
        EXPECT_NE(listed.strOut.find(c.pszExpected), std::string::npos) << listed.strOut;
    }
    // A place the history does not know gives status 1.
    EXPECT_EQ(Run({"history", "conflicts", "--history", m_strHistory, "--device", "Нет/Такого"}).nStatus, 1);
    EXPECT_EQ(Run({"history", "runs", "--history", m_strHistory}).nStatus, 2); // no --since
}

// Every form a password can take in a server location, through what the program prints
// of it: standard output and error, --log, summary.csv.
TEST(BatchHistoryPassword, NoFormOfPasswordIsPrinted)
{
    CTempProgramDir dir;
    const std::string strConfig = dir.Path("Kvelmar.conf");
    WriteBytes(strConfig, "[Settings]\nCommPort\\NumOfTry=1\nCommPort\\ErrTimeout=0\n");
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Узел");
    SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
    // One device on port 1 gives --all something to collect. The history cannot be opened, so the
    // run stops before that device is read.
    pNode->m_Devices.push_back(DeviceInfo{});
    SetNodeFieldText(pNode->m_Devices.back().szName, "Корр");
    SetNodeFieldText(pNode->m_Devices.back().szNetNumber, "1");
    SetNodeFieldText(pNode->m_Devices.back().szIpAddress, "127.0.0.1");
    SetNodeFieldText(pNode->m_Devices.back().szPort, "1");
    WriteBytes(dir.Path("base.dat"), CNodeBase::Serialize(list));
    // s3cret appears in URL user info, in user info with '/' and '@' inside the password, under an
    // upper-case scheme, as a password query parameter, as a mixed-case PassWord key, and in
    // keyword=value form. host=/nonexistent with connect_timeout=1 makes each connection fail
    // quickly.
    const char* const kLocations[] = {
        "postgresql://collector:s3cret@/kh?host=/nonexistent&connect_timeout=1",
        "POSTGRES://collector:s3/cr@t@/kh?host=/nonexistent&connect_timeout=1",
        "postgresql://collector@/kh?host=/nonexistent&password=s3cret&connect_timeout=1",
        "postgresql:///kh?PassWord=s3cret&host=/nonexistent&connect_timeout=1",
        "host=/nonexistent dbname=kh password=s3cret",
    };
    for (const char* pszLocation : kLocations)
    {
        SCOPED_TRACE(pszLocation);
        const std::string strLog = dir.Path("run.log");
        const BatchResult collect = RunBatchProgram(strConfig, dir,
                                                    {"--all", "--base", dir.Path("base.dat"), "--out", dir.Path("out"),
                                                     "--history", pszLocation, "--log", strLog});
        // Collecting fails with status 1, since no form of the location opens a history.
        EXPECT_EQ(collect.nStatus, 1);
        const BatchResult report =
            RunBatchProgram(strConfig, dir,
                            {"report", "--history", pszLocation, "--serial", "1", "--daily", "--from", "2026-01-01",
                             "--to", "2026-01-02", "--out", dir.Path("x.xls")});
        EXPECT_EQ(report.nStatus, 1);
        // Each text is searched for "s3", which both passwords share. Even a partly printed
        // password makes the check fail.
        for (const std::string& strText : {collect.strOut, collect.strErr, ReadBytes(strLog),
                                           ReadBytes(dir.Path("out/summary.csv")), report.strOut, report.strErr})
        {
            EXPECT_EQ(strText.find("s3"), std::string::npos) << strText;
        }
        // The failure must still be reported on stderr, only without the password.
        EXPECT_FALSE(collect.strErr.empty());
    }
}

// Each BatchPlacesTest runs on both back ends. Tests are named by back end, and the Postgres runs
// skip themselves in SetUp when the cluster is missing.
INSTANTIATE_TEST_SUITE_P(Backends, BatchPlacesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

} // namespace
