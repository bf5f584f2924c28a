// kvelmar-batch --all end to end: a node base of TCP, UDP and pty devices, each on its
// own corrector-sim, read with the real Transport.so; then an incremental second run.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collector/CollectPlan.h"
#include "collector/IncrementalRead.h"
#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "platform/Cp1251.h"
#include "reports/DataFile.h"
#include "tests/collector/CsvLine.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestNodes.h"

namespace {

// Rows of a CSV file (RFC 4180 lines ending in CR LF; no field here holds a line end).
std::vector<std::vector<std::string>> CsvRows(const std::string& strText)
{
    std::vector<std::vector<std::string>> rows;
    size_t nPos = 0;
    for (size_t nEnd; (nEnd = strText.find("\r\n", nPos)) != std::string::npos; nPos = nEnd + 2)
        rows.push_back(SplitCsvLine(strText.substr(nPos, nEnd - nPos)));
    EXPECT_EQ(nPos, strText.size()) << "the last line must end with CR LF";
    return rows;
}

// Data rows of a page: the <TD> cells of every row that has any (heading and totals
// rows are <TH>).
std::vector<std::vector<std::string>> PageRows(const std::string& strPage)
{
    std::vector<std::vector<std::string>> rows;
    size_t nPos = 0;
    for (size_t nRow; (nRow = strPage.find("<TR", nPos)) != std::string::npos;)
    {
        const size_t nRowEnd = strPage.find("</TR>", nRow);
        std::vector<std::string> cells;
        for (size_t nCell = nRow; (nCell = strPage.find("<TD>", nCell)) < nRowEnd;)
        {
            const size_t nEnd = strPage.find("</TD>", nCell);
            cells.push_back(strPage.substr(nCell + 4, nEnd - nCell - 4));
            nCell = nEnd;
        }
        if (!cells.empty())
            rows.push_back(cells);
        nPos = nRowEnd;
    }
    return rows;
}

// A CSV row as the page shows it: its date in the page's form, a missing value as
// dashes, flags as "*" or a blank, without the raw flag words.
std::vector<std::string> AsPageRow(const std::vector<std::string>& csv, size_t nPageCells, bool bEvents)
{
    std::vector<std::string> row;
    const std::string& d = csv[0]; // YYYY-MM-DDTHH:MM[:SS]
    std::string strDate = "&nbsp;" + d.substr(8, 2) + "/" + d.substr(5, 2) + "/" + d.substr(0, 4);
    strDate += bEvents ? " " + d.substr(11, 8) : " : " + d.substr(11, 2);
    row.push_back(strDate);
    const size_t nValues = bEvents ? 0 : 7;
    for (size_t i = 1; i <= nValues; ++i)
        row.push_back(csv[i].empty() ? "-----" : csv[i]);
    for (size_t i = nValues + 1; row.size() < nPageCells; ++i)
        row.push_back(csv[i] == "1" ? "*" : "&nbsp;");
    return row;
}

struct SimDevice
{
    const char* pszNode;
    const char* pszType;
    const char* pszDevice;
    std::vector<std::string> simArgs;
    const char* pszDir; // where its files go under the output folder
    // What the runs say of it.
    struct Expected
    {
        const char* pszError = nullptr; // fails in every run, with this in its error
        long nFirstRequests = 0;        // the first reading's requests, when known
        // The second run: "new" reads only the new records and gives no reason; "full"
        // reads all again, its reason starting with pszSecondReason.
        const char* pszSecondArchive = "new";
        const char* pszSecondReason = "";
    } expected;
    std::unique_ptr<CSimProcess> pSim;
};

class CCollectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Few attempts and short waits, so the silent device fails soon.
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, QuickLinkSettings());
    }

    BatchResult RunBatch(const std::vector<std::string>& args) { return RunBatchProgram(m_strConfig, m_Dir, args); }

    // summary.csv by device name.
    std::map<std::string, std::map<std::string, std::string>> Summary(const std::string& strOut)
    {
        const auto rows = CsvRows(ReadBytes(strOut + "/summary.csv"));
        std::map<std::string, std::map<std::string, std::string>> summary;
        EXPECT_FALSE(rows.empty());
        for (size_t r = 1; r < rows.size(); ++r)
        {
            EXPECT_EQ(rows[r].size(), rows[0].size());
            for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c)
                summary[rows[r][1]][rows[0][c]] = rows[r][c];
        }
        return summary;
    }

    static long Requests(CSimProcess& sim)
    {
        const std::string strAnswer = sim.Command("requests");
        EXPECT_EQ(strAnswer.rfind("OK ", 0), 0u) << strAnswer;
        return std::atol(strAnswer.c_str() + 3);
    }

    // The device areas and the archive rings of the written data file equal the
    // simulator's memory now.
    void ExpectSameAsSim(CSimProcess& sim, const std::string& strDir)
    {
        const std::string strDump = m_Dir.Path("dump.tbf");
        ASSERT_EQ(sim.Command("dump " + strDump), "OK");
        CRecordingHost host;
        CorrectorImage simImage{};
        CorrectorImage read{};
        ASSERT_TRUE(ReadDataFileFrom(host, strDump, simImage));
        ASSERT_TRUE(ReadDataFileFrom(host, strDir + "/data.tbf", read));
        EXPECT_EQ(std::memcmp(&simImage.m_Indexes, &read.m_Indexes, sizeof read.m_Indexes), 0);
        EXPECT_EQ(std::memcmp(simImage.m_Daily, read.m_Daily, sizeof read.m_Daily), 0);
        EXPECT_EQ(std::memcmp(simImage.m_Monthly, read.m_Monthly, sizeof read.m_Monthly), 0);
        EXPECT_EQ(std::memcmp(simImage.m_Events, read.m_Events, sizeof read.m_Events), 0);
        EXPECT_EQ(std::memcmp(&simImage.m_Tech.SerialNo, &read.m_Tech.SerialNo, 8), 0);
    }

    // Every CSV file holds the rows of its page, value for value.
    void ExpectCsvAsPages(const std::string& strDir)
    {
        for (const char* pszName : {"daily", "monthly", "events"})
        {
            SCOPED_TRACE(pszName);
            const bool bEvents = std::string(pszName) == "events";
            const auto page = PageRows(Cp1251ToUtf8(ReadBytes(strDir + "/" + pszName + ".xls")));
            auto csv = CsvRows(ReadBytes(strDir + "/" + pszName + ".csv"));
            ASSERT_FALSE(csv.empty());
            csv.erase(csv.begin()); // the header
            ASSERT_EQ(csv.size(), page.size());
            for (size_t i = 0; i < page.size(); ++i)
            {
                ASSERT_EQ(AsPageRow(csv[i], page[i].size(), bEvents), page[i]) << "row " << i;
                // Seconds too, or a spreadsheet takes the date for text.
                ASSERT_EQ(csv[i][0].size(), 19u) << csv[i][0];
            }
        }
        const auto current = CsvRows(ReadBytes(strDir + "/current.csv"));
        const auto currentPage = PageRows(Cp1251ToUtf8(ReadBytes(strDir + "/current.xls")));
        ASSERT_EQ(current.size(), 2u);
        ASSERT_EQ(currentPage.size(), 1u);
        // The page shows the clock to the hour; the CSV row has it to the second.
        const std::string& d = current[1][0];
        EXPECT_EQ(currentPage[0][0],
                  d.substr(8, 2) + "/" + d.substr(5, 2) + "/" + d.substr(0, 4) + " : " + d.substr(11, 2));
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ(current[1][i], currentPage[0][i]);
    }

    CTempProgramDir m_Dir;
    std::string m_strConfig;
};

TEST_F(CCollectTest, WholeBaseInParallelThenOnlyWhatIsNew)
{
    SimDevice devices[] = {
        {"Котельная", "IP network(TCP)", "Корр 1", {"--tcp", "0"}, "Котельная/Корр 1", {}, {}},
        // Reset before the second run: read in full again, the old data file kept.
        {"Котельная",
         "IP network(TCP)",
         "Корр/2",
         {"--tcp", "0", "--seed", "2"},
         "Котельная/Корр_2",
         {.pszSecondArchive = "full", .pszSecondReason = "прибор был сброшен; прежний файл данных сохранен как data-"},
         {}},
        {"Склад", "IP network(UDP)", "Корр 3", {"--udp", "0", "--seed", "3"}, "Склад/Корр 3", {}, {}},
        {"Линия", "прямое", "Корр 4", {"--pty", "--seed", "4"}, "Линия/Корр 4", {}, {}},
        {"Молчит",
         "IP network(TCP)",
         "Корр 5",
         {"--tcp", "0", "--seed", "5", "--fault", "silent"},
         "Молчит/Корр 5",
         {.pszError = "тайм-аут"},
         {}},
        // The connection drops once in the middle of the archive: read again from a new
        // one (a whole reading is 122 requests: the rings, the one check of widened reads
        // and the index words read again after each ring). The close that follows a reply
        // is seen while the line is watched for stray bytes after it, so no request goes
        // into the closed connection.
        {"Обрыв",
         "IP network(TCP)",
         "Корр 7",
         {"--tcp", "0", "--seed", "7", "--fault", "drop=40,times=1"},
         "Обрыв/Корр 7",
         {.nFirstRequests = 40 + 122},
         {}},
    };
    CNodeList list;
    std::map<std::string, CNodeRecord*> nodes;
    std::string strPty;
    for (SimDevice& d : devices)
    {
        d.pSim = std::make_unique<CSimProcess>();
        std::vector<std::string> args = d.simArgs;
        args.insert(args.end(), {"--time-scale", "0", "--clock", "2026-03-01 12:00:00"});
        ASSERT_TRUE(d.pSim->Start(args)) << d.pSim->Error();
        CNodeRecord*& pNode = nodes[d.pszNode];
        if (!pNode)
        {
            pNode = list.AddNew();
            SetNodeFieldText(pNode->m_Info.szName, d.pszNode);
            SetNodeFieldText(pNode->m_Info.szConnType, d.pszType);
        }
        DeviceInfo device{};
        SetNodeFieldText(device.szName, d.pszDevice);
        SetNodeFieldText(device.szNetNumber, "1");
        SetNodeFieldText(device.szIpAddress, "127.0.0.1");
        const int nPort = d.pSim->TcpPort() > 0 ? d.pSim->TcpPort() : d.pSim->UdpPort();
        SetNodeFieldText(device.szPort, std::to_string(nPort));
        if (!d.pSim->PtyPath().empty())
            strPty = d.pSim->PtyPath();
        pNode->m_Devices.push_back(device);
    }
    // A node whose connection type nothing knows is refused, not read over some port.
    AddUnknownTypeNode(list, "Корр 6");
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));

    const std::string strOut = m_Dir.Path("out");
    const std::vector<std::string> args = {"--all", "--base", m_Dir.Path("base.dat"), "--out", strOut,
                                           "--csv", "--port", "Линия=" + strPty};

    // First run: everything in full.
    BatchResult result = RunBatch(args);
    EXPECT_EQ(result.nStatus, 1) << result.strOut << result.strErr;
    auto summary = Summary(strOut);
    ASSERT_EQ(summary.size(), 7u) << result.strOut << result.strErr;
    std::map<std::string, long> firstRequests;
    for (SimDevice& d : devices)
    {
        SCOPED_TRACE(d.pszDevice);
        auto& row = summary[d.pszDevice];
        EXPECT_EQ(row["node"], d.pszNode);
        if (d.expected.pszError)
        {
            EXPECT_EQ(row["status"], "failed");
            EXPECT_NE(row["error"].find(d.expected.pszError), std::string::npos) << row["error"];
            EXPECT_FALSE(std::filesystem::exists(strOut + "/" + d.pszDir + "/data.tbf"));
            continue;
        }
        ASSERT_EQ(row["status"], "ok") << row["error"] << result.strErr;
        EXPECT_EQ(row["archive"], "full");
        EXPECT_EQ(row["records"], "206"); // 64 daily, 14 monthly, 128 events
        firstRequests[d.pszDevice] = Requests(*d.pSim);
        if (d.expected.nFirstRequests)
        {
            EXPECT_EQ(firstRequests[d.pszDevice], d.expected.nFirstRequests)
                << "the device is read again after the drop";
        }
        EXPECT_EQ(row["requests"], std::to_string(firstRequests[d.pszDevice]));
        ExpectSameAsSim(*d.pSim, strOut + "/" + d.pszDir);
        ExpectCsvAsPages(strOut + "/" + d.pszDir);
    }
    EXPECT_EQ(summary["Корр 6"]["status"], "failed");
    EXPECT_NE(summary["Корр 6"]["error"].find("неизвестный тип соединения \"радио\""), std::string::npos);

    // The second corrector is reset; then a day passes on every one.
    ASSERT_EQ(devices[1].pSim->Command("reset"), "OK");
    for (SimDevice& d : devices)
        ASSERT_EQ(d.pSim->Command("advance 86400").rfind("OK", 0), 0u);

    result = RunBatch(args);
    EXPECT_EQ(result.nStatus, 1) << result.strOut << result.strErr;
    summary = Summary(strOut);
    for (SimDevice& d : devices)
    {
        SCOPED_TRACE(d.pszDevice);
        auto& row = summary[d.pszDevice];
        if (d.expected.pszError)
        {
            EXPECT_EQ(row["status"], "failed");
            continue;
        }
        ASSERT_EQ(row["status"], "ok") << row["error"] << result.strErr;
        const long nRequests = Requests(*d.pSim) - firstRequests[d.pszDevice];
        EXPECT_EQ(row["requests"], std::to_string(nRequests));
        EXPECT_EQ(row["archive"], d.expected.pszSecondArchive);
        if (std::string(d.expected.pszSecondArchive) == "full")
        {
            EXPECT_EQ(row["reason"].rfind(d.expected.pszSecondReason, 0), 0u) << row["reason"];
        }
        else
        {
            EXPECT_EQ(row["reason"], "");
            EXPECT_LT(nRequests * 5, 117) << "only the new records are asked for";
        }
        ExpectSameAsSim(*d.pSim, strOut + "/" + d.pszDir);
        ExpectCsvAsPages(strOut + "/" + d.pszDir);
    }

    // Without the archive the data file keeps the archive read before, so the next run
    // still starts from it.
    std::vector<std::string> noArchive = args;
    noArchive.push_back("--no-archive");
    result = RunBatch(noArchive);
    summary = Summary(strOut);
    EXPECT_EQ(summary["Корр 1"]["status"], "ok") << result.strErr;
    EXPECT_EQ(summary["Корр 1"]["archive"], "none");
    ExpectSameAsSim(*devices[0].pSim, strOut + "/" + devices[0].pszDir);

    // An earlier data file that cannot be used is read in full, and the summary says why.
    WriteBytes(strOut + "/Склад/Корр 3/data.tbf", "damaged");
    result = RunBatch(args);
    summary = Summary(strOut);
    EXPECT_EQ(summary["Корр 3"]["status"], "ok") << result.strErr;
    EXPECT_EQ(summary["Корр 3"]["archive"], "full");
    EXPECT_EQ(summary["Корр 3"]["reason"].rfind("файл прежнего чтения не прочитан; прежний файл данных сохранен как "
                                                "data-unknown-",
                                                0),
              0u)
        << summary["Корр 3"]["reason"];
    EXPECT_EQ(summary["Корр 1"]["archive"], "new");
    // Nothing new: only the last record of each ring (of the events, its sector) is read
    // again, to see that the ring still continues the earlier reading.
    EXPECT_LE(std::atoi(summary["Корр 1"]["records"].c_str()), 6);
    EXPECT_EQ(result.strErr.find("недопустимый формат"), std::string::npos) << result.strErr;

    // --full reads everything again and says so.
    result = RunBatch({"--all", "--base", m_Dir.Path("base.dat"), "--out", strOut, "--full", "--jobs", "2", "--port",
                       "Линия=" + strPty});
    summary = Summary(strOut);
    EXPECT_EQ(summary["Корр 1"]["archive"], "full");
    EXPECT_EQ(summary["Корр 1"]["reason"], "задан --full");
}

TEST_F(CCollectTest, DevicesOfAModemNodeShareOneCall)
{
    // One modem on one port: the nodes behind it are read one after another, the two
    // devices of the first node over one call (both answer as address 1 of the same
    // simulated corrector).
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--modem", "--time-scale", "0", "--clock", "2026-03-01 12:00:00", "--modem-connect-delay",
                           "100", "--modem-guard", "100"}))
        << sim.Error();
    CNodeList list;
    const struct
    {
        const char* pszNode;
        const char* pszPhone;
        std::vector<const char*> devices;
    } nodes[] = {{"Дом 1", "123", {"A", "B"}}, {"Дом 2", "456", {"C"}}};
    for (const auto& n : nodes)
    {
        CNodeRecord* pNode = list.AddNew();
        SetNodeFieldText(pNode->m_Info.szName, n.pszNode);
        SetNodeFieldText(pNode->m_Info.szConnType, "модем");
        SetNodeFieldText(pNode->m_Info.szPhone, n.pszPhone);
        for (const char* pszDevice : n.devices)
        {
            pNode->m_Devices.push_back(DeviceInfo{});
            SetNodeFieldText(pNode->m_Devices.back().szName, pszDevice);
            SetNodeFieldText(pNode->m_Devices.back().szNetNumber, "1");
        }
    }
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    const std::string strOut = m_Dir.Path("out");
    const BatchResult result =
        RunBatch({"--all", "--base", m_Dir.Path("base.dat"), "--out", strOut, "--no-archive", "--verbose", "--port",
                  "Дом 1=" + sim.PtyPath(), "--port", "Дом 2=" + sim.PtyPath()});
    ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
    auto summary = Summary(strOut);
    for (const char* pszDevice : {"A", "B", "C"})
        EXPECT_EQ(summary[pszDevice]["status"], "ok") << pszDevice;
    EXPECT_EQ(summary["C"]["channel"], "модем " + sim.PtyPath() + " 456");
    size_t nDials = 0;
    for (size_t nPos = 0; (nPos = result.strErr.find("Набор номера", nPos)) != std::string::npos; ++nPos)
        ++nDials;
    EXPECT_EQ(nDials, 2u) << result.strErr;
    EXPECT_NE(result.strErr.find("Дом 2 / C: "), std::string::npos) << "every line names its device";
}

TEST_F(CCollectTest, BadArguments)
{
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Узел");
    SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
    pNode->m_Devices.push_back(DeviceInfo{});
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    const std::string strBase = m_Dir.Path("base.dat");
    const struct
    {
        std::vector<std::string> args;
        const char* pszText;
    } cases[] = {
        {{"--all", "--tcp", "127.0.0.1:502", "--out", "x"}, "больше одного канала"},
        {{"--tcp", "127.0.0.1:502", "--out", "x", "--full"}, "только с --all"},
        {{"--all", "--out", "x", "--jobs", "0"}, "недопустимое значение --jobs"},
        {{"--all", "--out", "x", "--port", "Узел"}, "--port: недопустимый порт"},
        {{"--all", "--base", strBase, "--out", m_Dir.Path("x"), "--port", "Узел=COM1"}, "--port: узел \"Узел\""},
        {{"--all", "--base", strBase, "--out", m_Dir.Path("x"), "--port", "Нет=COM1"}, "--port: узел \"Нет\""},
    };
    for (const auto& c : cases)
    {
        const BatchResult result = RunBatch(c.args);
        EXPECT_EQ(result.nStatus, 2) << c.pszText << result.strErr;
        EXPECT_NE(result.strErr.find(c.pszText), std::string::npos) << result.strErr;
    }
    const BatchResult help = RunBatch({"--help"});
    EXPECT_EQ(help.nStatus, 0);
    for (const char* pszOption : {"--all", "--jobs", "--full", "--csv", "--port", "summary.csv"})
        EXPECT_NE(help.strOut.find(pszOption), std::string::npos) << pszOption;

    // An output path that is a file is refused before anything is read.
    WriteBytes(m_Dir.Path("file"), "x");
    const BatchResult result = RunBatch({"--all", "--base", strBase, "--out", m_Dir.Path("file")});
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_NE(result.strErr.find("не является каталогом"), std::string::npos) << result.strErr;
}

TEST(IncrementalRead, WhenTheRingsNoLongerContinueTheEarlierImage)
{
    // An earlier reading on 1 March 2026 at noon; each case changes what the corrector
    // shows now.
    CorrectorImage earlier{};
    std::memcpy(earlier.m_Tech.SerialNo, "1234", 4);
    earlier.m_Tech.Clock = {{1, 3, 26, 12}, 0, 0};
    earlier.m_Indexes = {0x0085, 0x000E, 0x0090, 0x01, 0};
    earlier.m_LastDailyIndex = 0x0085;
    earlier.m_LastMonthlyIndex = 0x000E;
    earlier.m_LastEventsIndex = 0x0090;
    earlier.m_bArchiveRead = 1;

    const struct
    {
        const char* pszCase;
        std::function<void(CorrectorImage&)> change;
        const char* pszReason;
    } cases[] = {
        {"a day later, rings moved on",
         [](CorrectorImage& c) {
             c.m_Tech.Clock.Stamp.Day = 2;
             c.m_Indexes.DailyIndex = 0x0086;
             c.m_Indexes.EventsIndex = 0x0093;
         },
         ""},
        {"a wrapped ring before its earlier place: the position alone says nothing",
         [](CorrectorImage& c) {
             c.m_Tech.Clock.Stamp.Day = 30; // 29 days: within what the ring holds
             c.m_Indexes.DailyIndex = 0x0081;
         },
         ""},
        {"a clock set back a few minutes", [](CorrectorImage& c) { c.m_Tech.Clock.Stamp.Hour = 11; }, ""},
        {"another corrector", [](CorrectorImage& c) { std::memcpy(c.m_Tech.SerialNo, "9999", 4); },
         "другой серийный номер (был 1234, стал 9999)"},
        {"reset", [](CorrectorImage& c) { c.m_Indexes.State |= 0x04; }, "прибор был сброшен"},
        {"rings cleared", [](CorrectorImage& c) { c.m_Indexes.DailyIndex = 0x0001; }, "индексы архивов пошли назад"},
        {"monthly index back", [](CorrectorImage& c) { c.m_Indexes.MonthlyIndex = 0x000D; },
         "индексы архивов пошли назад"},
        {"clock a day behind",
         [](CorrectorImage& c) {
             c.m_Tech.Clock.Stamp.Day = 28;
             c.m_Tech.Clock.Stamp.Month = 2;
         },
         "часы прибора отстают от прежнего чтения"},
        {"64 days later",
         [](CorrectorImage& c) {
             c.m_Tech.Clock.Stamp.Month = 5;
             c.m_Tech.Clock.Stamp.Day = 4;
         },
         "с прежнего чтения прошло больше 63 суток"},
    };
    for (const auto& c : cases)
    {
        CorrectorImage now = earlier;
        now.m_bArchiveRead = 0;
        now.m_LastDailyIndex = now.m_LastMonthlyIndex = now.m_LastEventsIndex = 0;
        c.change(now);
        EXPECT_EQ(ContinuityBreak(earlier, now), c.pszReason) << c.pszCase;
    }

    // A damaged earlier file whose index words point outside the rings is no base.
    CorrectorImage damaged = earlier;
    damaged.m_LastEventsIndex = 0x00FF & ~0x80; // slot 127 is fine ...
    EXPECT_EQ(ContinuityBreak(damaged, earlier), "");
    damaged.m_LastDailyIndex = 0x0040; // ... slot 64 of 64 is not
    EXPECT_EQ(ContinuityBreak(damaged, earlier), "файл прежнего чтения не прочитан");
}

TEST(CollectNames, SafeAndDistinctFolders)
{
    // Node and device names reach the file system only through these folder names.
    CNodeList list;
    for (const char* pszNode : {"a/b", "a:b", "..", "Узел.", "УЗЕЛ.", "Sklad", "SKLAD"})
    {
        CNodeRecord* pNode = list.AddNew();
        SetNodeFieldText(pNode->m_Info.szName, pszNode);
        SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
        for (const char* pszDevice : {"x", "X", "", "\\x"})
        {
            pNode->m_Devices.push_back(DeviceInfo{});
            SetNodeFieldText(pNode->m_Devices.back().szName, pszDevice);
        }
    }
    BatchOptions options;
    options.strOutDir = "out";
    CollectPlan plan;
    std::string strError;
    ASSERT_TRUE(BuildCollectPlan(list, options, 1, plan, strError)) << strError;
    std::vector<std::string> dirs;
    for (const CollectDevice& dev : plan.devices)
        dirs.push_back(dev.strDir);
    const std::vector<std::string> expected = {
        "out/a_b/x",     "out/a_b/X_2",     "out/a_b/_",     "out/a_b/_x",     "out/a_b_2/x", "out/a_b_2/X_2",
        "out/a_b_2/_",   "out/a_b_2/_x",    "out/__/x",      "out/__/X_2",     "out/__/_",    "out/__/_x",
        "out/Узел_/x",   "out/Узел_/X_2",   "out/Узел_/_",   "out/Узел_/_x",   "out/УЗЕЛ_/x", "out/УЗЕЛ_/X_2",
        "out/УЗЕЛ_/_",   "out/УЗЕЛ_/_x",    "out/Sklad/x",   "out/Sklad/X_2",  "out/Sklad/_", "out/Sklad/_x",
        "out/SKLAD_2/x", "out/SKLAD_2/X_2", "out/SKLAD_2/_", "out/SKLAD_2/_x",
    };
    EXPECT_EQ(dirs, expected);
    // Every device of these nodes is on a line of its own address and port: here all
    // share 0.0.0.0:0, so they make one line.
    EXPECT_EQ(plan.lines.size(), 1u);
}

} // namespace
