// corrector-sim as a program: its channels, its control at run time, its clock
// running faster than real time, its data file and its help.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>

#include "device/RegisterMap.h"
#include "platform/Cp1251.h"
#include "tests/sim/SimTestPeer.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"

namespace {

const char* const kClock = "2026-12-16 08:30:00";

// Takes register nIndex from a read reply, skipping address, function and count, low byte first:
// reply[3] = 0x86, reply[4] = 0x00 give 0x0086.
uint16_t Word(const std::vector<uint8_t>& reply, size_t nIndex)
{
    return static_cast<uint16_t>(reply[3 + 2 * nIndex] | (reply[4 + 2 * nIndex] << 8));
}

uint16_t DailyIndex(CTestPeer& peer)
{
    const std::vector<uint8_t> reply = peer.Transact(ReadRequest(1, reg::kIndexes, 4));
    // The first of the four index words is the daily index; 0xFFFF marks a reply that is not the
    // 13-byte answer.
    return reply.size() == 13 ? Word(reply, 0) : 0xFFFF;
}

TEST(SimProcessTest, AnswersOnTcpUdpAndPtyAtOnce)
{
    CSimProcess sim;
    // Port 0 for each channel lets the system choose a free one, which the accessors below report.
    ASSERT_TRUE(
        sim.Start({"--pty", "--tcp", "0", "--udp", "0", "--control", "0", "--clock", kClock, "--time-scale", "0"}))
        << sim.Error();
    ASSERT_FALSE(sim.PtyPath().empty());
    ASSERT_GT(sim.TcpPort(), 0);
    ASSERT_GT(sim.UdpPort(), 0);
    ASSERT_GT(sim.ControlPort(), 0);

    const std::vector<uint8_t> request = ReadRequest(1, reg::kIndexes, 4);
    CTestPeer tcp, tcp2, udp, pty;
    ASSERT_TRUE(tcp.ConnectTcp(sim.TcpPort()));
    ASSERT_TRUE(tcp2.ConnectTcp(sim.TcpPort()));
    ASSERT_TRUE(udp.OpenUdp(sim.UdpPort()));
    ASSERT_TRUE(pty.OpenPty(sim.PtyPath()));
    // The first TCP reply is the reference that every other channel must match.
    const std::vector<uint8_t> expected = tcp.Transact(request);
    ASSERT_EQ(expected.size(), 13u);
    EXPECT_EQ(tcp2.Transact(request), expected);
    EXPECT_EQ(udp.Transact(request), expected);
    EXPECT_EQ(pty.Transact(request), expected);
    // A request split over several writes is still one request.
    ASSERT_TRUE(tcp.Send({request.begin(), request.begin() + 3}));
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a pause between the two writes
    // The last bytes complete the three already sent, and only then comes a reply.
    EXPECT_EQ(tcp.Transact({request.begin() + 3, request.end()}), expected);
    // Two requests in one write get two replies.
    std::vector<uint8_t> twice = request;
    twice.insert(twice.end(), request.begin(), request.end());
    ASSERT_TRUE(pty.Send(twice));
    EXPECT_EQ(pty.ReceiveReply(10000), expected);
    EXPECT_EQ(pty.ReceiveReply(10000), expected);
    // Noise on a line is dropped and the next request is answered.
    ASSERT_TRUE(pty.Send({0x01, 0x07, 0x55}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the line falls silent after the noise
    EXPECT_EQ(pty.Transact(request), expected);
}

TEST(SimProcessTest, ControlCommandsChangeTheCorrectorAtRunTime)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--control", "0", "--clock", kClock, "--time-scale", "0"})) << sim.Error();
    CTestPeer peer;
    ASSERT_TRUE(peer.ConnectTcp(sim.TcpPort()));

    EXPECT_EQ(sim.Command("ping"), "OK pong");
    // At the start clock the daily index is 0x0086; advancing 86400 seconds, one day, raises it by
    // one.
    EXPECT_EQ(DailyIndex(peer), 0x0086);
    EXPECT_EQ(sim.Command("advance 86400"), "OK 2026-12-17 08:30:00");
    EXPECT_EQ(DailyIndex(peer), 0x0087);

    // A write of two bytes into a settings register, used to probe whether access is open.
    const std::vector<uint8_t> write = WriteRequest(1, reg::kSettings + 2, {0xE0, 0x03});
    EXPECT_EQ(sim.Command("access off"), "OK");
    // With access off the write is refused as function 0x10 with the exception bit, 0x90.
    EXPECT_EQ(peer.Transact(write), WithCrc({1, 0x90, kExDeviceFailure}));
    EXPECT_EQ(sim.Command("access on"), "OK");
    // With access on the write is confirmed by the usual 8-byte echo: address, function, start,
    // count and CRC.
    EXPECT_EQ(peer.Transact(write).size(), 8u);

    EXPECT_EQ(sim.Command("fault exception=6,times=1"), "OK");
    EXPECT_EQ(peer.Transact(ReadRequest(1, reg::kIndexes, 4)), WithCrc({1, 0x83, 6}));
    // times=1 spoiled one read only; the next gets the full 13-byte reply.
    EXPECT_EQ(peer.Transact(ReadRequest(1, reg::kIndexes, 4)).size(), 13u);
    EXPECT_EQ(sim.Command("state 0x02"), "OK");
    const std::string strStatus = sim.Command("status");
    // rfind with position 0 checks that the status answer begins with this text.
    EXPECT_EQ(strStatus.rfind("OK clock=2026-12-17 08:30:00 state=0x02 daily=0x0087", 0), 0u) << strStatus;
    EXPECT_EQ(sim.Command("fault nonsense").rfind("ERR", 0), 0u);
    EXPECT_EQ(sim.Command("frobnicate").rfind("ERR", 0), 0u);
    EXPECT_EQ(sim.Command("advance -5").rfind("ERR", 0), 0u);

    // The control socket speaks the same language but may not write files.
    CTestPeer control;
    ASSERT_TRUE(control.ConnectTcp(sim.ControlPort()));
    // Both commands go in one write; answers are read until the first ERR arrives.
    ASSERT_TRUE(control.SendText("ping\ndump /tmp/x.tbf\n"));
    const std::string strAnswers = control.ReceiveText("ERR", 10000);
    // "OK pong\n" is exactly 8 characters, so the ping answer comes first.
    EXPECT_EQ(strAnswers.substr(0, 8), "OK pong\n");
    EXPECT_NE(strAnswers.find("ERR dump"), std::string::npos);

    const std::string strDump = ::testing::TempDir() + "sim_control_dump.tbf";
    EXPECT_EQ(sim.Command("dump " + strDump), "OK");
    std::ifstream in(strDump, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4002u);
    // The data file has a 200-byte header; the low byte of the daily index sits 28 bytes into the
    // image, now 0x87 after the day advanced.
    EXPECT_EQ(static_cast<uint8_t>(bytes[200 + 28]), 0x87); // the daily index word as it stands now

    EXPECT_EQ(sim.Command("quit"), "OK");
    int nStatus = -1;
    // waitpid with WNOHANG returns 0 while the child still runs, so this polls until it has
    // exited.
    WaitFor([&] { return ::waitpid(sim.Pid(), &nStatus, WNOHANG) != 0; });
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
}

TEST(SimProcessTest, AFastClockAppendsRecordsWhileAClientIsConnected)
{
    CSimProcess sim;
    // A day per second: within a few seconds new daily records appear.
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", kClock, "--time-scale", "86400"})) << sim.Error();
    CTestPeer peer;
    ASSERT_TRUE(peer.ConnectTcp(sim.TcpPort()));
    const uint16_t nFirst = DailyIndex(peer);
    // 0xFFFF would mean the first read got no proper reply.
    ASSERT_NE(nFirst, 0xFFFF);
    uint16_t nNow = nFirst;
    WaitFor(
        [&] {
            nNow = DailyIndex(peer);
            return nNow != nFirst;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    EXPECT_NE(nNow, nFirst);
    // The daily index read back carries the kRingWrapped bit.
    EXPECT_TRUE(nNow & kRingWrapped);
}

TEST(SimProcessTest, DumpsTheGeneratedImageAsADataFile)
{
    const std::string strPath = ::testing::TempDir() + "sim_dump_image.tbf";
    // An old file is removed so that only what this run writes is read.
    std::remove(strPath.c_str());
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--udp", "0", "--clock", kClock, "--dump-image", strPath})) << sim.Error();
    std::ifstream in(strPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4002u);
    const std::string strMarker = Utf8ToCp1251("Файл данных Терван");
    // In CP1251 each letter and space is one byte, giving 18 bytes.
    ASSERT_EQ(strMarker.size(), 18u);
    EXPECT_EQ(std::string(bytes.data(), 18), strMarker);
    // The rest of the 200-byte header after the marker is zero: 200 - 18 = 182 bytes.
    EXPECT_EQ(std::count(bytes.begin() + 18, bytes.begin() + 200, 0), 182);
    // Settings first, then the indexes: the daily index word of 70 days.
    EXPECT_EQ(static_cast<uint8_t>(bytes[200 + 28]), 0x86);
    // The program-side tail of the image stays zero.
    EXPECT_EQ(std::count(bytes.begin() + 200 + 3662, bytes.end(), 0), 4002 - 200 - 3662);
}

TEST(SimProcessTest, HelpNamesEveryOptionAndBadOptionsAreRefused)
{
    const std::string strCommand = CSimProcess::BinaryPath() + " --help";
    FILE* pPipe = ::popen(strCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::string strHelp;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), pPipe)) > 0)
        strHelp.append(buf, n);
    // Help exits with status 0.
    EXPECT_EQ(::pclose(pPipe), 0);
    for (const char* pOption : {"--pty",
                                "--modem",
                                "--tcp",
                                "--udp",
                                "--bind",
                                "--control",
                                "--baud",
                                "--address",
                                "--state",
                                "--seed",
                                "--days",
                                "--months",
                                "--events",
                                "--clock",
                                "--report-hour",
                                "--time-scale",
                                "--fault",
                                "--modem-connect-delay",
                                "--modem-guard",
                                "--modem-busy",
                                "--modem-no-answer",
                                "--modem-no-dialtone",
                                "--log",
                                "--dump-image",
                                "--exit-on-eof",
                                "--help",
                                "delay=",
                                "silent",
                                "badcrc",
                                "foreign",
                                "exception=",
                                "bytecount",
                                "dribble=",
                                "garbage=",
                                "drop="})
        EXPECT_NE(strHelp.find(pOption), std::string::npos) << pOption;

    for (const char* pArgs :
         {"--bogus", "--tcp 70000", "--address 0", "--clock 2026-13-01", "--fault x", "--time-scale -1", "stray"})
    {
        const std::string strBad = CSimProcess::BinaryPath() + " " + pArgs + " 2>/dev/null";
        // std::system returns a wait status, so WIFEXITED and WEXITSTATUS decode it; each bad
        // command line must exit with code 2.
        const int nStatus = std::system(strBad.c_str());
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 2) << pArgs;
    }
}

} // namespace
