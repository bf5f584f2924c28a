// kvelmar-batch base: a utility's fleet from a spreadsheet table into NodeBase.dat, the
// table back out unchanged, a faulty table refused whole, nodes and devices added and
// removed, and the imported base read whole by --all from corrector-sim. The real program.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "tests/collector/CsvLine.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"

namespace {

namespace fs = std::filesystem;

// The nine-column header row, ending in CRLF; an exported table starts with it byte for byte.
const std::string kHeader =
    "Узел учета,Тип соединения,Телефон,Примечание узла,Прибор,Сетевой номер,IP адрес,IP порт,Примечание прибора\r\n";

class CBaseCommandTest : public ::testing::Test
{
protected:
    // The base lives under etc/, and that directory is created before any command runs.
    void SetUp() override
    {
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, QuickLinkSettings(1500));
        m_strBase = m_Dir.Path("etc/NodeBase.dat");
        fs::create_directories(m_Dir.Path("etc"));
    }

    // Puts the "base" subcommand first and, unless told not to, appends --base with this test's
    // base file. For example, {"export"} becomes base export --base <dir>/etc/NodeBase.dat.
    BatchResult Base(std::vector<std::string> args, bool bWithBase = true)
    {
        args.insert(args.begin(), "base");
        if (bWithBase)
            args.insert(args.end(), {"--base", m_strBase});
        return RunBatchProgram(m_strConfig, m_Dir, args);
    }

    // nNodes TCP nodes of nPerNode correctors each, every corrector on a port of its own.
    static std::string FleetTable(int nNodes, int nPerNode, int nFirstPort)
    {
        // Node notes contain a comma, so each is quoted, which tests quoting on the way in and
        // back out. Port example: node n = 2, device d = 3, ten per node, gives nFirstPort + 23.
        std::string strTable = kHeader;
        for (int n = 0; n < nNodes; ++n)
            for (int d = 0; d < nPerNode; ++d)
                strTable += "ГРП " + std::to_string(n + 1) + ",IP network(TCP),,\"район " + std::to_string(n % 7) +
                            ", шкаф\",Корректор " + std::to_string(d + 1) + ",1,127.0.0.1," +
                            std::to_string(nFirstPort + n * nPerNode + d) + ",\r\n";
        return strTable;
    }

    CTempProgramDir m_Dir;
    std::string m_strConfig;
    std::string m_strBase;
};

} // namespace

TEST_F(CBaseCommandTest, AThousandDevicesFromATableAreReadByAll)
{
    // 100 × 10 = 1000 correctors, one port each.
    constexpr int kNodes = 100;
    constexpr int kPerNode = 10;
    CSimProcess sim;
    int nFirstPort = 0;
    // A thousand ports below the range the system takes client ports from: the run's own
    // thousand connections leave theirs in TIME_WAIT there.
    int nEphemeral = 32768;
    // Reads the low bound of the system's client port range; if the file cannot be read, 32768
    // stays.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> nEphemeral;
    // The count of first ports that keep all 1000 ports between 1024 and that bound: 32768 − 1024
    // − 1000 = 30744. The floor of 1 keeps the modulo below from dividing by zero.
    const int nSpan = std::max(nEphemeral - 1024 - kNodes * kPerNode, 1);
    for (int nTry = 0; nTry < 8 && !sim.Running(); ++nTry)
    {
        // Derived from the process id, and shifted by 977 on each retry, for up to 8 tries when
        // the simulator fails to start. Example: pid 1000 on try 0 gives 1024 + 131000 % 30744 =
        // 9048.
        nFirstPort = 1024 + static_cast<int>((getpid() * 131 + nTry * 977) % nSpan);
        sim.Start({"--tcp-range", std::to_string(nFirstPort) + "-" + std::to_string(nFirstPort + kNodes * kPerNode - 1),
                   "--time-scale", "0", "--clock", "2026-03-01 12:00:00"});
    }
    ASSERT_TRUE(sim.Running()) << sim.Error();
    const std::string strTable = FleetTable(kNodes, kPerNode, nFirstPort);
    WriteBytes(m_Dir.Path("fleet.csv"), strTable);

    // Each node is one table node and each row one device, so the import must report 100 and 1000.
    const BatchResult imported = Base({"import", m_Dir.Path("fleet.csv")});
    ASSERT_EQ(imported.nStatus, 0) << imported.strOut << imported.strErr;
    EXPECT_EQ(imported.strOut, "импортировано: узлов 100, приборов 1000 в " + m_strBase + "\n");
    const BatchResult exported = Base({"export"});
    ASSERT_EQ(exported.nStatus, 0) << exported.strErr;
    // The export must give back the exact table, quotes and CRLF included.
    EXPECT_EQ(exported.strOut, strTable);
    const BatchResult listed = Base({"list"});
    ASSERT_EQ(listed.nStatus, 0) << listed.strErr;
    // Node 100 is n = 99 and device 1 is d = 0, so its port is nFirstPort + 990.
    EXPECT_NE(listed.strOut.find("ГРП 100 (IP network(TCP))\n  Корректор 1: сетевой номер 1, 127.0.0.1:" +
                                 std::to_string(nFirstPort + 990) + "\n"),
              std::string::npos)
        << listed.strOut;

    // --all reads every device of the imported base, each from its own port.
    const std::string strOut = m_Dir.Path("out");
    // Reads all 1000 devices with 64 jobs at once; every one must succeed for a zero status.
    const BatchResult run = RunBatchProgram(
        m_strConfig, m_Dir, {"--all", "--base", m_strBase, "--out", strOut, "--no-archive", "--jobs", "64", "--quiet"});
    ASSERT_EQ(run.nStatus, 0) << run.strOut << run.strErr;
    const std::string strSummary = ReadBytes(strOut + "/summary.csv");
    std::vector<std::string> lines;
    // Splits at each '\n'. The header plus 1000 rows gives the 1001 lines expected.
    for (size_t nPos = 0, nEnd; (nEnd = strSummary.find('\n', nPos)) != std::string::npos; nPos = nEnd + 1)
        lines.push_back(strSummary.substr(nPos, nEnd - nPos));
    ASSERT_EQ(lines.size(), 1001u);
    int nOk = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        nOk += SplitCsvLine(lines[i]).at(3) == "ok" ? 1 : 0;
    EXPECT_EQ(nOk, 1000) << strSummary.substr(0, 2000);
    // Output is filed by node and device name; this is the last device of the last node.
    EXPECT_TRUE(fs::exists(strOut + "/ГРП 100/Корректор 10/data.tbf"));
}

TEST_F(CBaseCommandTest, AFaultyTableChangesNothingAndNamesEachFault)
{
    // A base with one entry, whose bytes must survive the refused import unchanged.
    ASSERT_EQ(Base({"add", "--node", "Котельная", "--device", "Ввод 1", "--net", "1"}).nStatus, 0);
    const std::string strBefore = ReadBytes(m_strBase);
    WriteBytes(m_Dir.Path("bad.csv"), kHeader + "А,прямое,,,К1,1,,,\r\n"
                                                "Б,модем,,,К1,1,,,\r\n"
                                                "В,IP network(UDP),,,К1,300,10.0.0.1,99999,\r\n");
    const BatchResult bad = Base({"import", m_Dir.Path("bad.csv")});
    EXPECT_EQ(bad.nStatus, 1);
    EXPECT_EQ(bad.strErr, "kvelmar-batch base: строка 3, поле \"Телефон\": при телефонном соединении поле обязательно\n"
                          "kvelmar-batch base: строка 4, поле \"Сетевой номер\": \"300\": ожидается число 0 - 255\n"
                          "kvelmar-batch base: строка 4, поле \"IP порт\": \"99999\": ожидается число 1 - 65535\n"
                          "kvelmar-batch base: ошибка: таблица " +
                              m_Dir.Path("bad.csv") + " не импортирована: ошибок 3, база не изменена\n");
    EXPECT_EQ(ReadBytes(m_strBase), strBefore);

    // The table may come on standard input.
    WriteBytes(m_Dir.Path("good.csv"), kHeader + "А,прямое,,,К1,1,,,\r\n");
    // "-" makes import read the table from standard input; standard output is thrown away.
    const std::string strCommand = std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch base import - --base '" + m_strBase +
                                   "' <'" + m_Dir.Path("good.csv") + "' >/dev/null";
    ASSERT_EQ(std::system(strCommand.c_str()), 0);
    // After this import the base holds only row А, so the import replaced the earlier node.
    EXPECT_EQ(Base({"export"}).strOut, kHeader + "А,прямое,,,К1,1,,,\r\n");
}

// The steps run in order on one base, and each relies on what the earlier ones left.
TEST_F(CBaseCommandTest, AddAndRemoveKeepTheDialogsRules)
{
    struct Step
    {
        std::vector<std::string> args;
        int nStatus;
        const char* pszSays; // part of what it prints, on stdout or stderr
    };
    // The expected statuses are 0 for done, 1 for a request the base's rules refuse, and 2 for a
    // bad command line.
    const Step steps[] = {
        {{"add", "--node", "ГРП", "--type", "модем", "--phone", "+7812"}, 0, "добавлен узел \"ГРП\""},
        {{"add", "--node", "ГРП"}, 1, "узел учета \"ГРП\" уже есть в базе"},
        {{"add", "--node", "ГРП", "--device", "К1", "--net", "5"}, 0, "добавлен прибор \"К1\" узла \"ГРП\""},
        {{"add", "--node", "ГРП", "--device", "К1", "--net", "6"}, 1, "прибор \"К1\" уже есть в узле \"ГРП\""},
        {{"add", "--node", "ГРП", "--type", "прямое", "--device", "К2", "--net", "6"},
         1,
         "\"прямое\" отличается от узла в базе (\"модем\")"},
        {{"add", "--node", "Сеть", "--type", "IP network(TCP)", "--device", "К", "--net", "1", "--ip", "10.0.0.1"},
         1,
         "поле \"IP порт\": \"\": ожидается число 1 - 65535"},
        {{"add", "--node", "Сеть", "--type", "IP network(TCP)", "--device", "К", "--net", "1", "--ip", "10.0.0.1",
          "--port", "502"},
         0,
         "добавлен прибор"},
        {{"add", "--node", "Прямой", "--net", "1"}, 2, "только с --device"},
        {{"remove", "--node", "ГРП", "--device", "К9"}, 1, "прибор \"К9\" не найден в узле \"ГРП\""},
        {{"remove", "--node", "ГРП", "--device", "К1"}, 0, "удален прибор \"К1\" узла \"ГРП\""},
        {{"remove", "--node", "Нет"}, 1, "узел учета \"Нет\" не найден"},
        {{"remove", "--node", "Сеть"}, 0, "удален узел \"Сеть\" (приборов 1)"},
        {{"rename"}, 2, "неизвестная команда rename"},
        {{"import"}, 2, "не задана таблица"},
    };
    for (const Step& step : steps)
    {
        const BatchResult result = Base(step.args);
        std::string strArgs;
        for (const std::string& strArg : step.args)
            strArgs += strArg + " ";
        EXPECT_EQ(result.nStatus, step.nStatus) << strArgs << ": " << result.strErr;
        // The expected text may come on either stream, so both are searched together.
        EXPECT_NE((result.strOut + result.strErr).find(step.pszSays), std::string::npos)
            << result.strOut << result.strErr;
    }
    // Only node ГРП with its phone is left: К1 was removed, К2 and the first Сеть device were
    // refused, and Сеть was removed.
    EXPECT_EQ(Base({"export"}).strOut, kHeader + "ГРП,модем,+7812,,,,,,\r\n");

    // What the window's base loader makes of it.
    CRecordingHost host;
    // Loads the same file through the window's loader; it must find the one node and no devices.
    CNodeBase base;
    ASSERT_TRUE(base.Load(host, m_strBase));
    ASSERT_EQ(base.m_List.GetCount(), 1);
    EXPECT_TRUE(base.m_List.GetAt(0)->m_Devices.empty());
}
