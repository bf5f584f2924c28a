// kvelmar-batch end to end: the real program, the real Transport.so and corrector-sim
// over TCP, UDP and its pseudo-terminal.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/RegisterMap.h"
#include "nodes/NodeBase.h"
#include "platform/Cp1251.h"
#include "platform/Crc16.h"
#include "reports/DataFile.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestNodes.h"

namespace {

// Gives each test its own program folder, a settings file and a simulator handle. RunBatch starts
// the real program as a separate process each time it is called.
class CBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Few attempts and short waits, so a silent device fails quickly. The program
        // works on a copy of this file and must leave it as it is.
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        // m_strConfigText is set by its member initializer before SetUp runs. SetUp writes it
        // here, and ExpectOutput later compares the file against the same text.
        WriteBytes(m_strConfig, m_strConfigText);
    }

    BatchResult RunBatch(const std::vector<std::string>& args) { return RunBatchProgram(m_strConfig, m_Dir, args); }

    // The simulator frozen in time, with its image dumped as a data file.
    void StartSim(const std::vector<std::string>& channel)
    {
        // The channel arguments come first, then the fixed options. For example, {"--tcp","0"}
        // becomes --tcp 0 --time-scale 0 --clock ... --dump-image <dir>/sim.tbf.
        std::vector<std::string> args = channel;
        for (const char* psz : {"--time-scale", "0", "--clock", "2026-03-01 12:00:00", "--dump-image"})
            args.push_back(psz);
        args.push_back(m_Dir.Path("sim.tbf"));
        // A fatal ASSERT inside a void helper returns only from the helper, not from the calling
        // test.
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
    }

    // The device areas of the written data file equal the simulator's memory, and the
    // four pages are there.
    void ExpectOutput(const std::string& strOut)
    {
        CRecordingHost host;
        CorrectorImage sim{};
        CorrectorImage read{};
        // Both data files are read into zero-initialized images, so any bytes left unread compare
        // as zero on both sides.
        ASSERT_TRUE(ReadDataFileFrom(host, m_Dir.Path("sim.tbf"), sim));
        ASSERT_TRUE(ReadDataFileFrom(host, strOut + "/data.tbf", read));
        const auto* pSim = reinterpret_cast<const uint8_t*>(&sim);
        const auto* pRead = reinterpret_cast<const uint8_t*>(&read);
        const struct
        {
            // These are half-open byte ranges taken from member offsets. The bytes from
            // m_LastDailyIndex up to m_Indication, and from m_bConnected on, are not compared byte
            // by byte. The check depends on the member order of CorrectorImage: if nFrom were not
            // below nTo, the loop would compare nothing.
            size_t nFrom, nTo;
        } areas[] = {{offsetof(CorrectorImage, m_Settings), offsetof(CorrectorImage, m_LastDailyIndex)},
                     {offsetof(CorrectorImage, m_Indication), offsetof(CorrectorImage, m_bConnected)}};
        // The check stops at the first differing byte and reports its offset.
        for (const auto& a : areas)
            for (size_t i = a.nFrom; i < a.nTo; ++i)
                ASSERT_EQ(pSim[i], pRead[i]) << "image byte " << i;
        // Unary plus promotes the byte to int, so gtest prints a number, not a character.
        EXPECT_EQ(+read.m_bConnected, 1);
        EXPECT_EQ(+read.m_bArchiveRead, 1);

        // The serial number field holds up to 8 characters and may have no terminator, so strnlen
        // caps the length at 8.
        const std::string strSerial(sim.m_Tech.SerialNo, strnlen(sim.m_Tech.SerialNo, 8));
        for (const char* pszPage : {"current.xls", "daily.xls", "monthly.xls", "events.xls"})
        {
            // The pages are in CP1251. Converting them to UTF-8 lets them match the UTF-8 literals
            // below.
            const std::string strPage = Cp1251ToUtf8(ReadBytes(strOut + "/" + pszPage));
            // rfind with position 0 can only match at the start, so it returns 0 exactly when the
            // page begins with this text.
            EXPECT_EQ(strPage.rfind("<html xmlns:o=", 0), 0u) << pszPage;
            EXPECT_NE(strPage.find("СЕРИЙНЫЙ НОМЕР: " + strSerial), std::string::npos) << pszPage;
            EXPECT_EQ(strPage.find("Архив пуст!"), std::string::npos) << pszPage;
            // The page must end with the closing tag and nothing after it, not even a newline.
            EXPECT_EQ(strPage.substr(strPage.size() - 7), "</HTML>") << pszPage;
        }
        // The program works on a private copy, so this file must stay byte for byte as written.
        EXPECT_EQ(ReadBytes(m_strConfig), m_strConfigText);
    }

    CTempProgramDir m_Dir;
    CSimProcess m_Sim;
    std::string m_strConfig;
    std::string m_strConfigText = QuickLinkSettings();
};

// One simulator runs at a time. Port 0 lets the simulator pick its port, and the batch arguments
// are built only after StartSim, when TcpPort, UdpPort or PtyPath are known.
TEST_F(CBatchTest, TcpUdpAndPtyReadTheWholeCorrector)
{
    using ChannelArgs = std::vector<std::string> (*)(const CSimProcess&);
    const struct
    {
        const char* pszName;
        std::vector<std::string> simArgs;
        // The lambdas capture nothing, so each converts to this plain function pointer.
        ChannelArgs batchArgs; // how kvelmar-batch reaches that simulator
    } channels[] = {
        {"tcp",
         {"--tcp", "0"},
         [](const CSimProcess& sim) -> std::vector<std::string> {
             return {"--tcp", "127.0.0.1:" + std::to_string(sim.TcpPort())};
         }},
        {"udp",
         {"--udp", "0"},
         [](const CSimProcess& sim) -> std::vector<std::string> {
             return {"--udp", "127.0.0.1:" + std::to_string(sim.UdpPort())};
         }},
        {"pty",
         {"--pty"},
         [](const CSimProcess& sim) -> std::vector<std::string> {
             return {"--serial", sim.PtyPath(), "--baud", "9600"};
         }},
    };
    for (const auto& c : channels)
    {
        SCOPED_TRACE(c.pszName);
        StartSim(c.simArgs);
        std::vector<std::string> args = c.batchArgs(m_Sim);
        const std::string strOut = m_Dir.Path(std::string("out-") + c.pszName);
        // --net 1 is the device address. A separate out folder per channel keeps the three results
        // apart.
        args.insert(args.end(), {"--net", "1", "--out", strOut});
        const BatchResult result = RunBatch(args);
        ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
        EXPECT_NE(result.strOut.find("архив: суточных записей 64, месячных 14, событий 128"), std::string::npos)
            << result.strOut;
        // Five files: ExpectOutput checks data.tbf and the four pages.
        EXPECT_NE(result.strOut.find("итог: успешно, файлов 5"), std::string::npos) << result.strOut;
        ExpectOutput(strOut);
        // Stopping here lets the next channel start a fresh simulator.
        m_Sim.Stop();
    }
}

TEST_F(CBatchTest, FastArchiveReadsInRunsOrFallsBackToTheSameFiles)
{
    // The fast option must be listed in the help before it is tested.
    EXPECT_NE(RunBatch({"--help"}).strOut.find("--fast-archive"), std::string::npos);
    const struct
    {
        const char* pszName;
        bool bRefuse;
    } cases[] = {{"runs", false}, {"refused runs", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // Each case has its own log, so the request count of one case does not include the
        // other's.
        const std::string strLog = m_Dir.Path(std::string("sim-") + (c.bRefuse ? "refused" : "runs") + ".log");
        std::vector<std::string> simArgs = {"--tcp", "0", "--log=" + strLog};
        if (c.bRefuse)
            simArgs.push_back("--refuse-multi-record");
        StartSim(simArgs);
        const std::string strOut = m_Dir.Path(std::string("out-fast-") + (c.bRefuse ? "refused" : "runs"));
        const BatchResult result = RunBatch(
            {"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--fast-archive", "--out", strOut});
        // The simulator is stopped before the checks and before its log is read.
        m_Sim.Stop();
        ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
        // The fallback must leave nothing on standard error.
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;
        ExpectOutput(strOut);
        // One record per request would be 113 archive requests. Runs make about 40 in all:
        // the runs, the check of widened reads, the index words after each ring and one
        // unit of each ring read alone.
        const std::string strRequests = ReadBytes(strLog);
        size_t nRequests = 0;
        // Counts each " RX " mark in the log. Each search starts one character past the previous
        // hit.
        for (size_t nAt = strRequests.find(" RX "); nAt != std::string::npos; nAt = strRequests.find(" RX ", nAt + 1))
            ++nRequests;
        // When refused, the failed run attempts add to the one-per-record count. Otherwise fewer
        // than 50 leaves room above the expected 40 or so.
        if (c.bRefuse)
        {
            EXPECT_GT(nRequests, 113u);
        }
        else
        {
            EXPECT_LT(nRequests, 50u);
        }
    }
}

TEST_F(CBatchTest, NodeOfTheBaseChoosesChannelAndAddress)
{
    StartSim({"--tcp", "0", "--address", "17"});
    CNodeList list;
    // The simulator answers only address 17, and the device's number is given as "017". The "адрес
    // 17" line shows it is read as decimal 17.
    CNodeRecord* pNode = AddTcpNode(list, "Котельная", "Корректор 2", m_Sim.TcpPort(), "017");
    // Another device is placed first, so the program must find the device by name, not by
    // position.
    pNode->m_Devices.insert(pNode->m_Devices.begin(), DeviceInfo{});
    SetNodeFieldText(pNode->m_Devices[0].szName, "другой");
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));

    const BatchResult result = RunBatch({"--node", "Котельная", "--device", "Корректор 2", "--base",
                                         m_Dir.Path("base.dat"), "--out", m_Dir.Path("out")});
    ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
    EXPECT_NE(result.strOut.find("адрес 17"), std::string::npos) << result.strOut;
    ExpectOutput(m_Dir.Path("out"));

    const BatchResult missing =
        RunBatch({"--node", "Нет такого", "--base", m_Dir.Path("base.dat"), "--out", m_Dir.Path("out2")});
    // An unknown node name ends with status 1, and the message quotes the name.
    EXPECT_EQ(missing.nStatus, 1);
    EXPECT_NE(missing.strErr.find("узел учета \"Нет такого\" не найден"), std::string::npos) << missing.strErr;
}

TEST_F(CBatchTest, SilentDeviceEndsWithTheTimeoutText)
{
    StartSim({"--tcp", "0", "--fault", "silent"});
    const BatchResult result =
        RunBatch({"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--out", m_Dir.Path("out")});
    // A silent device gives a nonzero status, the timeout text and the failed summary line, and
    // leaves no data file.
    EXPECT_NE(result.nStatus, 0);
    EXPECT_NE(result.strErr.find("тайм-аут"), std::string::npos) << result.strErr;
    EXPECT_NE(result.strOut.find("итог: НЕ успешно"), std::string::npos) << result.strOut;
    EXPECT_FALSE(std::filesystem::exists(m_Dir.Path("out/data.tbf")));
}

TEST_F(CBatchTest, AddressZeroIsRefusedBeforeAnythingIsRead)
{
    StartSim({"--tcp", "0", "--log=" + m_Dir.Path("sim.log")});
    // No --net and no address in the settings; a node base device without a number.
    CNodeList list;
    // The empty device number is the node-base form of address 0.
    AddTcpNode(list, "Узел", "Без номера", m_Sim.TcpPort(), "");
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    const std::vector<std::string> cases[] = {
        {"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--out", m_Dir.Path("out1")},
        {"--node", "Узел", "--base", m_Dir.Path("base.dat"), "--out", m_Dir.Path("out2")},
    };
    for (const auto& args : cases)
    {
        // args[0] is "--tcp" or "--node", which tells the two cases apart in a failure.
        SCOPED_TRACE(args[0]);
        const BatchResult result = RunBatch(args);
        EXPECT_EQ(result.nStatus, 1);
        EXPECT_NE(result.strErr.find("Сетевой адрес прибора 0 - широковещательный: на запрос чтения по этому "
                                     "адресу прибор не отвечает. Для чтения данных задайте сетевой адрес прибора!"),
                  std::string::npos)
            << result.strErr;
        // The last argument is always the out folder.
        EXPECT_FALSE(std::filesystem::exists(args.back() + "/data.tbf"));
    }
    // The simulator is stopped before its log is read.
    m_Sim.Stop();
    EXPECT_EQ(ReadBytes(m_Dir.Path("sim.log")).find(" RX "), std::string::npos); // nothing was sent
}

// Writes one register over TCP, as a service program would change a setting.
bool WriteRegister(int nPort, uint16_t nRegister, uint16_t nValue)
{
    const int nFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool bOk = ::connect(nFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    // Register data go least significant byte first, as the corrector keeps them.
    uint8_t abFrame[16] = {1, 0x10, static_cast<uint8_t>(nRegister >> 8), static_cast<uint8_t>(nRegister),  0,
                           1, 2,    static_cast<uint8_t>(nValue),         static_cast<uint8_t>(nValue >> 8)};
    // The frame is address 1, function 0x10, the start register high byte first, a count of 1, a
    // byte count of 2, then the value low byte first. For register 0x0123 and value 2: 01 10 01 23
    // 00 01 02 02 00. Nine bytes plus two CRC bytes make 11.
    const size_t nLength = AppendCrc16(abFrame, 9);
    // bOk short-circuits, so nothing is sent after a failed connect.
    bOk = bOk && ::send(nFd, abFrame, nLength, 0) == static_cast<ssize_t>(nLength);
    uint8_t abReply[8] = {};
    size_t nGot = 0;
    // The 8-byte reply may arrive in pieces over TCP, so the loop keeps reading until all 8 bytes
    // have come.
    while (bOk && nGot < sizeof(abReply))
    {
        pollfd pfd{nFd, POLLIN, 0};
        // Each piece gets up to 15 s. A timeout or poll error yields -1, and recv returns 0 when
        // the peer closes; either one ends the loop with bOk false.
        const ssize_t n = ::poll(&pfd, 1, 15000) == 1 ? ::recv(nFd, abReply + nGot, sizeof(abReply) - nGot, 0) : -1;
        bOk = n > 0;
        nGot += bOk ? static_cast<size_t>(n) : 0;
    }
    ::close(nFd);
    // The function byte must be echoed as 0x10, and the CRC must check over the whole 8-byte
    // reply.
    return bOk && abReply[1] == 0x10 && CheckCrc16(abReply, sizeof(abReply));
}

TEST_F(CBatchTest, DailyPageKeepsItsNewestDayAfterTheReportHourWasLowered)
{
    // The gas day ended at 10 o'clock; now it ends at 2, and a day passes: the newest
    // record's hour is lower than the oldest's.
    StartSim({"--tcp", "0"});
    // The registers are 16-bit words, so the byte offset is halved: a field at byte 10 of
    // DeviceSettings is register kSettings + 5.
    const uint16_t nReportHourReg = static_cast<uint16_t>(reg::kSettings + offsetof(DeviceSettings, ReportHour) / 2);
    ASSERT_TRUE(WriteRegister(m_Sim.TcpPort(), nReportHourReg, 2));
    // Moves the simulator's clock on by 86400 s, which is one day. The reply must start with OK.
    ASSERT_EQ(m_Sim.Command("advance 86400").rfind("OK", 0), 0u);

    const std::string strOut = m_Dir.Path("out");
    const BatchResult result =
        RunBatch({"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--out", strOut});
    ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
    CRecordingHost host;
    CorrectorImage read{};
    ASSERT_TRUE(ReadDataFileFrom(host, strOut + "/data.tbf", read));
    // m_Extents[0] is the daily ring, the one ComputeExtents fills from DailyIndex.
    const ArchiveExtent& daily = read.m_Extents[0];
    // This is the precondition the test depends on: the newest daily record has a lower hour than
    // the oldest.
    ASSERT_LT(+daily.Last.Stamp.Hour, +daily.First.Stamp.Hour);

    const std::string strPage = ReadBytes(strOut + "/daily.xls");
    for (const DeviceStamp& stamp : {daily.First.Stamp, daily.Last.Stamp})
    {
        char szDate[64];
        // The page writes dates as &nbsp;DD/MM/YYYY : HH, with the year taken as 2000 + Year. For
        // example, day 1, month 3, year 26, hour 2 gives "&nbsp;01/03/2026 : 02". This text is
        // ASCII, so the raw CP1251 page can be searched without converting it.
        std::snprintf(szDate, sizeof(szDate), "&nbsp;%.2d/%.2d/%.2d : %.2d", stamp.Day, stamp.Month, 2000 + stamp.Year,
                      stamp.Hour);
        EXPECT_NE(strPage.find(szDate), std::string::npos) << szDate;
    }
}

TEST_F(CBatchTest, HelpAndBadArguments)
{
    BatchResult result = RunBatch({"--help"});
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
        // Argument errors end with status 2, unlike failed runs, which end with 1. Port 70000 is
        // above 65535, so it is rejected like a missing port.
        EXPECT_EQ(result.nStatus, 2) << c.pszText;
        EXPECT_NE(result.strErr.find(c.pszText), std::string::npos) << result.strErr;
    }
}

} // namespace
