// kvelmar-batch end to end: the real program, the real Transport.so and corrector-sim
// over TCP, UDP and its pseudo-terminal.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "platform/Cp1251.h"
#include "reports/DataFile.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"

namespace {

struct BatchResult
{
    // Stays -1 when the shell did not exit normally, e.g. when killed by a signal.
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

// Wraps an argument in single quotes for the shell and writes each embedded quote as '\'', so it's
// becomes 'it'\''s'.
std::string Quote(const std::string& strArg)
{
    std::string strOut = "'";
    for (char ch : strArg)
        strOut += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return strOut + "'";
}

class CBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Few attempts and short waits, so a silent device fails quickly. The program
        // works on a copy of this file and must leave it as it is.
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, m_strConfigText);
    }

    BatchResult RunBatch(const std::vector<std::string>& args)
    {
        // The configuration is passed through KVELMAR_CONFIG, so the program reads the test's file
        // from the temporary directory.
        std::string strCommand = "KVELMAR_CONFIG=" + Quote(m_strConfig) + " " +
                                 Quote(std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch");
        for (const auto& strArg : args)
            strCommand += " " + Quote(strArg);
        // Output goes to files, which are read back after the run, so both streams can be checked
        // after the process has ended.
        strCommand += " >" + Quote(m_Dir.Path("stdout")) + " 2>" + Quote(m_Dir.Path("stderr"));
        const int nRaw = std::system(strCommand.c_str());
        BatchResult result;
        // A status that came from a signal rather than from exit is stored as -1.
        result.nStatus = WIFEXITED(nRaw) ? WEXITSTATUS(nRaw) : -1;
        result.strOut = ReadBytes(m_Dir.Path("stdout"));
        result.strErr = ReadBytes(m_Dir.Path("stderr"));
        return result;
    }

    // The simulator frozen in time, with its image dumped as a data file.
    void StartSim(const std::vector<std::string>& channel)
    {
        std::vector<std::string> args = channel;
        // Time scale 0 and a fixed clock keep the simulator's data the same for the whole run, and
        // the dumped image is the reference for comparison.
        for (const char* psz : {"--time-scale", "0", "--clock", "2026-03-01 12:00:00", "--dump-image"})
            args.push_back(psz);
        args.push_back(m_Dir.Path("sim.tbf"));
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
    }

    // The device areas of the written data file equal the simulator's memory, and the
    // four pages are there.
    void ExpectOutput(const std::string& strOut)
    {
        CRecordingHost host;
        CorrectorImage sim{};
        CorrectorImage read{};
        ASSERT_TRUE(ReadDataFileFrom(host, m_Dir.Path("sim.tbf"), sim));
        ASSERT_TRUE(ReadDataFileFrom(host, strOut + "/data.tbf", read));
        const auto* pSim = reinterpret_cast<const uint8_t*>(&sim);
        const auto* pRead = reinterpret_cast<const uint8_t*>(&read);
        const struct
        {
            size_t nFrom, nTo;
        } areas[] = {{offsetof(CorrectorImage, m_Settings), offsetof(CorrectorImage, m_LastDailyIndex)},
                     {offsetof(CorrectorImage, m_Indication), offsetof(CorrectorImage, m_bConnected)}};
        for (const auto& a : areas)
            for (size_t i = a.nFrom; i < a.nTo; ++i)
                ASSERT_EQ(pSim[i], pRead[i]) << "image byte " << i;
        // Unary plus makes a failure print the flag as a number, not as a character.
        EXPECT_EQ(+read.m_bConnected, 1);
        EXPECT_EQ(+read.m_bArchiveRead, 1);

        // The serial has no terminator, so strnlen caps it at 8 characters.
        const std::string strSerial(sim.m_Tech.SerialNo, strnlen(sim.m_Tech.SerialNo, 8));
        for (const char* pszPage : {"current.xls", "daily.xls", "monthly.xls", "events.xls"})
        {
            // The pages are written in CP1251 and converted before being compared with UTF-8 text.
            const std::string strPage = Cp1251ToUtf8(ReadBytes(strOut + "/" + pszPage));
            EXPECT_EQ(strPage.rfind("<html xmlns:o=", 0), 0u) << pszPage;
            EXPECT_NE(strPage.find("СЕРИЙНЫЙ НОМЕР: " + strSerial), std::string::npos) << pszPage;
            EXPECT_EQ(strPage.find("Архив пуст!"), std::string::npos) << pszPage;
            // The last 7 characters must be the closing tag, which shows the page was written to
            // the end.
            EXPECT_EQ(strPage.substr(strPage.size() - 7), "</HTML>") << pszPage;
        }
        // The program works on a copy of the configuration, so the file must be unchanged.
        EXPECT_EQ(ReadBytes(m_strConfig), m_strConfigText);
    }

    CTempProgramDir m_Dir;
    CSimProcess m_Sim;
    std::string m_strConfig;
    std::string m_strConfigText = "[Settings]\nCommPort\\NumOfTry=2\nCommPort\\ErrTimeout=0\n"
                                  "CommPort\\UseCalcHwTout=0\nCommPort\\HardwareTout=400\n";
};

TEST_F(CBatchTest, TcpUdpAndPtyReadTheWholeCorrector)
{
    const struct
    {
        const char* pszName;
        std::vector<std::string> simArgs;
    } channels[] = {{"tcp", {"--tcp", "0"}}, {"udp", {"--udp", "0"}}, {"pty", {"--pty"}}};
    for (const auto& c : channels)
    {
        SCOPED_TRACE(c.pszName);
        StartSim(c.simArgs);
        std::vector<std::string> args;
        if (std::string(c.pszName) == "tcp")
            args = {"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort())};
        else if (std::string(c.pszName) == "udp")
            args = {"--udp", "127.0.0.1:" + std::to_string(m_Sim.UdpPort())};
        else
            args = {"--serial", m_Sim.PtyPath(), "--baud", "9600"};
        const std::string strOut = m_Dir.Path(std::string("out-") + c.pszName);
        args.insert(args.end(), {"--net", "1", "--out", strOut});
        const BatchResult result = RunBatch(args);
        ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
        // Exact record counts read from each archive of the simulated corrector.
        EXPECT_NE(result.strOut.find("архив: суточных записей 64, месячных 14, событий 128"), std::string::npos)
            << result.strOut;
        // Five files: data.tbf and the four pages.
        EXPECT_NE(result.strOut.find("итог: успешно, файлов 5"), std::string::npos) << result.strOut;
        ExpectOutput(strOut);
        // Stopped so the next channel starts a fresh simulator.
        m_Sim.Stop();
    }
}

TEST_F(CBatchTest, FastArchiveReadsInRunsOrFallsBackToTheSameFiles)
{
    // The help text must name the option under test.
    EXPECT_NE(RunBatch({"--help"}).strOut.find("--fast-archive"), std::string::npos);
    const struct
    {
        const char* pszName;
        bool bRefuse;
    } cases[] = {{"runs", false}, {"refused runs", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const std::string strLog = m_Dir.Path(std::string("sim-") + (c.bRefuse ? "refused" : "runs") + ".log");
        // The simulator log is used to count requests: one " RX " per received request.
        std::vector<std::string> simArgs = {"--tcp", "0", "--log=" + strLog};
        if (c.bRefuse)
            simArgs.push_back("--refuse-multi-record");
        StartSim(simArgs);
        const std::string strOut = m_Dir.Path(std::string("out-fast-") + (c.bRefuse ? "refused" : "runs"));
        const BatchResult result = RunBatch(
            {"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--fast-archive", "--out", strOut});
        m_Sim.Stop();
        ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;
        ExpectOutput(strOut);
        // One record per request would be 113 archive requests; runs make about 20.
        const std::string strRequests = ReadBytes(strLog);
        size_t nRequests = 0;
        for (size_t nAt = strRequests.find(" RX "); nAt != std::string::npos; nAt = strRequests.find(" RX ", nAt + 1))
            ++nRequests;
        if (c.bRefuse)
        {
            // Refused run requests come on top of the per-record reads, so the count must exceed
            // 113.
            EXPECT_GT(nRequests, 113u);
        }
        else
        {
            EXPECT_LT(nRequests, 40u);
        }
    }
}

TEST_F(CBatchTest, NodeOfTheBaseChoosesChannelAndAddress)
{
    StartSim({"--tcp", "0", "--address", "17"});
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    // The node is found by name, and its connection type selects TCP.
    SetNodeFieldText(pNode->m_Info.szName, "Котельная");
    SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
    DeviceInfo device{};
    SetNodeFieldText(device.szName, "Корректор 2");
    // The net number is given as "017", and the run must report address 17.
    SetNodeFieldText(device.szNetNumber, "017");
    SetNodeFieldText(device.szIpAddress, "127.0.0.1");
    SetNodeFieldText(device.szPort, std::to_string(m_Sim.TcpPort()));
    // A second, differently named device comes first, so the device must be chosen by name rather
    // than by position.
    pNode->m_Devices = {DeviceInfo{}, device};
    SetNodeFieldText(pNode->m_Devices[0].szName, "другой");
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));

    const BatchResult result = RunBatch({"--node", "Котельная", "--device", "Корректор 2", "--base",
                                         m_Dir.Path("base.dat"), "--out", m_Dir.Path("out")});
    ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
    EXPECT_NE(result.strOut.find("адрес 17"), std::string::npos) << result.strOut;
    ExpectOutput(m_Dir.Path("out"));

    const BatchResult missing = RunBatch({"--node", "Нет такого", "--base", m_Dir.Path("base.dat"), "--out",
                                          m_Dir.Path("out2")});
    // An unknown node ends with status 1 and names the node on stderr.
    EXPECT_EQ(missing.nStatus, 1);
    EXPECT_NE(missing.strErr.find("узел учета \"Нет такого\" не найден"), std::string::npos) << missing.strErr;
}

TEST_F(CBatchTest, SilentDeviceEndsWithTheTimeoutText)
{
    StartSim({"--tcp", "0", "--fault", "silent"});
    const BatchResult result =
        RunBatch({"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--out", m_Dir.Path("out")});
    // A device that never answers must give a non-zero status and report a timeout.
    EXPECT_NE(result.nStatus, 0);
    EXPECT_NE(result.strErr.find("тайм-аут"), std::string::npos) << result.strErr;
    EXPECT_NE(result.strOut.find("итог: НЕ успешно"), std::string::npos) << result.strOut;
    // No data file is written when the read fails.
    EXPECT_FALSE(std::filesystem::exists(m_Dir.Path("out/data.tbf")));
}

TEST_F(CBatchTest, HelpAndBadArguments)
{
    BatchResult result = RunBatch({"--help"});
    // Help exits 0, and every option and example it should mention is checked for.
    EXPECT_EQ(result.nStatus, 0);
    for (const char* pszOption : {"--tcp", "--udp", "--serial", "--baud", "--modem", "--phone", "--net", "--node",
                                  "--device", "--out", "--no-archive", "тайм-ауты", "\"Нет\""})
        EXPECT_NE(result.strOut.find(pszOption), std::string::npos) << pszOption;

    const struct
    {
        std::vector<std::string> args;
        const char* pszText;
    } cases[] = {
        {{"--out", "x"}, "не задан канал связи"},
        {{"--tcp", "127.0.0.1:502", "--udp", "127.0.0.1:502", "--out", "x"}, "больше одного канала"},
        {{"--tcp", "127.0.0.1", "--out", "x"}, "ожидается АДРЕС:ПОРТ"},
        {{"--tcp", "127.0.0.1:70000", "--out", "x"}, "ожидается АДРЕС:ПОРТ"},
        {{"--tcp", "127.0.0.1:502"}, "не задан каталог --out"},
        {{"--modem", "COM1", "--out", "x"}, "нужен --phone"},
        {{"--modem", "COM1", "--phone", "123;ATZ", "--out", "x"}, "недопустимый номер телефона"},
        {{"--serial", "COMX", "--out", "x"}, "недопустимое значение --serial"},
        {{"--tcp", "127.0.0.1:502", "--net", "256", "--out", "x"}, "недопустимое значение --net"},
        {{"--bogus"}, "неизвестный параметр --bogus"},
    };
    for (const auto& c : cases)
    {
        result = RunBatch(c.args);
        EXPECT_EQ(result.nStatus, 2) << c.pszText;
        EXPECT_NE(result.strErr.find(c.pszText), std::string::npos) << result.strErr;
    }
}

} // namespace
