// Faults and line timing as a client sees them through corrector-sim's channels:
// delays, dribbling, noise, dropped connections and carriers, baud-rate pacing,
// and the Hayes modem on the pty.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/RegisterMap.h"
#include "platform/Crc16.h"
#include "tests/sim/SimTestPeer.h"
#include "tests/support/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
    // Wall-clock milliseconds from the steady clock, so the timing checks cannot be upset by
    // changes to the system time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class LineFaultsTest : public ::testing::Test
{
protected:
    void Start(std::vector<std::string> extra)
    {
        // Every test starts the simulator with the same clock and time scale; the ports it opens
        // are then read back from m_Sim. Extra options are appended after these.
        std::vector<std::string> args{"--tcp",        "0", "--udp", "0", "--pty", "--clock", "2026-12-16 08:30:00",
                                      "--time-scale", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
    }
    CSimProcess m_Sim;
    // A read of 4 registers: the reply is address, function, byte count, 8 data bytes and a 2-byte
    // CRC, 13 bytes in all.
    const std::vector<uint8_t> m_Request = ReadRequest(1, reg::kIndexes, 4);
};

TEST_F(LineFaultsTest, DelayHoldsTheReplyBack)
{
    Start({"--fault", "delay=400,times=1"});
    CTestPeer peer;
    ASSERT_TRUE(peer.ConnectTcp(m_Sim.TcpPort()));
    const auto start = Clock::now();
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
    // Asserts 390 ms rather than 400 to leave some slack for timer granularity.
    EXPECT_GE(MsSince(start), 390);
    // Only once: the next reply is not held back (no upper bound asserted).
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
}

TEST_F(LineFaultsTest, DribbleSendsTheReplyAByteAtATime)
{
    Start({"--fault", "dribble=40"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    ASSERT_TRUE(peer.Send(m_Request));
    // The first byte alone, then the rest with gaps: 12 gaps of 40 ms at least.
    const auto start = Clock::now();
    const std::vector<uint8_t> reply = peer.ReceiveReply(10000);
    EXPECT_EQ(reply.size(), 13u);
    // 12 gaps of 40 ms is 480 ms; 50 ms is taken off as slack.
    EXPECT_GE(MsSince(start), 12 * 40 - 50);
    EXPECT_TRUE(CheckCrc16(reply.data(), reply.size()));
}

TEST_F(LineFaultsTest, GarbageBadCrcAndForeignAddressReachTheClient)
{
    // The skip values stagger the faults so that each of the four requests meets exactly one of
    // them, in this order.
    Start({"--fault", "garbage=5,times=1", "--fault", "badcrc,skip=1,times=1", "--fault", "foreign,skip=2,times=1",
           "--fault", "bytecount,skip=3,times=1"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenUdp(m_Sim.UdpPort()));
    ASSERT_TRUE(peer.Send(m_Request));
    // Five garbage bytes precede the 13-byte reply: 18 bytes, and the CRC still checks from offset
    // 5.
    const std::vector<uint8_t> noisy = peer.ReceiveUntilQuiet(300, 10000);
    ASSERT_EQ(noisy.size(), 18u);
    EXPECT_TRUE(CheckCrc16(noisy.data() + 5, 13));
    ASSERT_TRUE(peer.Send(m_Request));
    const std::vector<uint8_t> damaged = peer.ReceiveUntilQuiet(300, 10000);
    ASSERT_EQ(damaged.size(), 13u);
    EXPECT_FALSE(CheckCrc16(damaged.data(), damaged.size()));
    const std::vector<uint8_t> foreign = peer.Transact(m_Request);
    ASSERT_EQ(foreign.size(), 13u);
    // The foreign fault answers from address 2 instead of the address 1 that was asked.
    EXPECT_EQ(foreign[0], 2);
    const std::vector<uint8_t> shortened = peer.Transact(m_Request);
    // The bytecount fault gives a reply two bytes short whose byte count field reads 6 instead of
    // 8.
    ASSERT_EQ(shortened.size(), 11u);
    EXPECT_EQ(shortened[2], 6);
    // With every fault used once, the fifth reply is normal.
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
}

TEST_F(LineFaultsTest, SilentLosesTheRequest)
{
    Start({"--fault", "silent,times=1"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    ASSERT_TRUE(peer.Send(m_Request));
    EXPECT_TRUE(peer.ReceiveUntilQuiet(500, 500).empty());
    // The silent fault was limited to one use, so the next request is answered.
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
}

TEST_F(LineFaultsTest, DropClosesTheTcpConnectionAfterNRequests)
{
    Start({"--fault", "drop=2,times=1"});
    CTestPeer peer;
    ASSERT_TRUE(peer.ConnectTcp(m_Sim.TcpPort()));
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u); // the second reply still arrives
    // The connection closes only after the second reply has been delivered.
    EXPECT_TRUE(peer.WaitClosed(10000));
    // A new connection is served.
    ASSERT_TRUE(peer.ConnectTcp(m_Sim.TcpPort()));
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
}

TEST_F(LineFaultsTest, BaudRatePacingTakesTheTimeOfARealLine)
{
    Start({"--baud", "9600"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    // 127 registers: a 259-byte reply after an 8-byte request and 3.5 characters of
    // silence, at 1.04 ms a character: at least 280 ms.
    const auto start = Clock::now();
    const std::vector<uint8_t> reply = peer.Transact(ReadRequest(1, reg::kDaily, 127));
    ASSERT_EQ(reply.size(), 259u);
    EXPECT_GE(MsSince(start), 280);
}

class ModemLineTest : public LineFaultsTest
{
protected:
    // ATE0 turns off echo, so what comes back is only the result text framed by CR LF.
    void Dial(CTestPeer& peer, const std::string& strNumber, const std::string& strResult)
    {
        ASSERT_TRUE(peer.SendText("ATE0\r"));
        EXPECT_NE(peer.ReceiveText("OK", 10000).find("OK"), std::string::npos);
        ASSERT_TRUE(peer.SendText("ATDT" + strNumber + "\r"));
        const std::string strAnswer = peer.ReceiveText(strResult, 10000);
        EXPECT_EQ(strAnswer, "\r\n" + strResult + "\r\n");
    }
};

TEST_F(ModemLineTest, DialsConnectsCarriesRequestsAndHangsUp)
{
    // Dialling 112 is set to give BUSY; any other number connects after 100 ms. The escape guard
    // time is 200 ms.
    Start({"--modem", "--modem-connect-delay", "100", "--modem-guard", "200", "--modem-busy", "112"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    // The local init string, as the program sends it.
    ASSERT_TRUE(peer.SendText("AT&FL1E0V1&D2X4S7=120S10=90\r\n"));
    EXPECT_NE(peer.ReceiveText("OK", 10000).find("OK"), std::string::npos);
    // Not connected: requests are AT text to the modem, nobody answers them.
    ASSERT_TRUE(peer.Send(m_Request));
    EXPECT_TRUE(peer.ReceiveUntilQuiet(300, 300).empty());

    Dial(peer, "112", "BUSY");
    Dial(peer, "8-495-123-45-67", "CONNECT 9600");
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);

    // Sleeping 300 ms exceeds the 200 ms guard, so the +++ that follows is taken as an escape
    // rather than as data.
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the guard time before an escape
    ASSERT_TRUE(peer.SendText("+++"));
    EXPECT_EQ(peer.ReceiveText("OK", 10000), "\r\nOK\r\n");
    ASSERT_TRUE(peer.SendText("ATH\r"));
    EXPECT_EQ(peer.ReceiveText("OK", 10000), "\r\nOK\r\n");
    ASSERT_TRUE(peer.SendText("ATO\r"));
    // After ATH the call is gone, so ATO cannot go back online and the modem reports NO CARRIER.
    EXPECT_EQ(peer.ReceiveText("NO CARRIER", 10000), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemLineTest, DropFaultLosesTheCarrier)
{
    Start({"--modem", "--modem-connect-delay", "50", "--fault", "drop=1,times=1"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    Dial(peer, "123", "CONNECT 9600");
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
    // drop=1 ends the call after the first reply, and the modem reports the lost carrier unasked.
    EXPECT_EQ(peer.ReceiveText("NO CARRIER", 10000), "\r\nNO CARRIER\r\n");
    // Dial again and carry on.
    Dial(peer, "123", "CONNECT 9600");
    EXPECT_EQ(peer.Transact(m_Request).size(), 13u);
}

TEST_F(ModemLineTest, NoAnswerAndNoDialTone)
{
    Start({"--modem", "--modem-connect-delay", "50", "--modem-no-answer", "200"});
    CTestPeer peer;
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    // The modem is set to give NO ANSWER for 200, so dialling that number must report it.
    Dial(peer, "200", "NO ANSWER");
    m_Sim.Stop();
    // The simulator is restarted with no dial tone, and the pty of the new process must be opened
    // again.
    Start({"--modem", "--modem-no-dialtone"});
    ASSERT_TRUE(peer.OpenPty(m_Sim.PtyPath()));
    Dial(peer, "200", "NO DIALTONE");
}

} // namespace
