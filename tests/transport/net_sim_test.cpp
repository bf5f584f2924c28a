// UDP (kind 2) and TCP (kind 5) against corrector-sim on loopback, and a small UDP peer
// that shows replies from anyone but the device are not taken.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "device/RegisterMap.h"
#include "platform/Crc16.h"
#include "tests/support/SimProcess.h"
#include "tests/transport/TransportHarness.h"

namespace {

// Each test gets a simulator with both a TCP and a UDP listener on ports it picks itself, read
// back through TcpPort and UdpPort. The transport library must have loaded before any test body
// runs.
class NetSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Sim.Start({"--tcp", "0", "--udp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"}))
            << m_Sim.Error();
        ASSERT_TRUE(m_Transport.IsLoaded()) << m_Transport.m_Host.m_strLast;
    }

    CSimProcess m_Sim;
    CTransportUnderTest m_Transport;
};

// A UDP socket on loopback with a port of its own.
struct CUdpPeer
{
    CUdpPeer()
    {
        // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then
        // reads back. The 5 s receive time-out makes a recvfrom in a test return -1 rather than
        // hang when no request comes.
        m_nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t nLength = sizeof address;
        ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_nPort = ntohs(address.sin_port);
        timeval tv{5, 0};
        ::setsockopt(m_nFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~CUdpPeer() { ::close(m_nFd); }

    int m_nFd = -1;
    int m_nPort = 0;
};

} // namespace

TEST_F(NetSim, ReadsOverUdpAndTcp)
{
    // One transport object serves both kinds in turn. The Close at the end of each pass leaves it
    // free for the next OpenNet.
    for (int nKind : {ckUdp, ckTcp})
    {
        SCOPED_TRACE(nKind);
        const int nPort = nKind == ckUdp ? m_Sim.UdpPort() : m_Sim.TcpPort();
        ASSERT_EQ(m_Transport.OpenNet(nKind, "127.0.0.1", nPort, 300), 0) << m_Transport.Error();
        std::vector<uint8_t> reply;
        ASSERT_EQ(m_Transport.Read(1, reg::kDaily, 127, reply), 0) << m_Transport.Error();
        // 127 registers are 254 data bytes; the 5 more are address, function, byte count and two
        // CRC bytes. A write reply is an 8-byte echo: address, function, start, count and CRC.
        EXPECT_EQ(reply.size(), 5u + 254u);
        ASSERT_EQ(m_Transport.Write(1, reg::kIndication, {0x0003}, reply), 0) << m_Transport.Error();
        EXPECT_EQ(reply.size(), 8u);

        // Faults come through the network as they do through a line.
        ASSERT_EQ(m_Sim.Command("fault badcrc,times=1"), "OK");
        EXPECT_NE(m_Transport.Read(1, reg::kDaily, 16, reply), 0);
        EXPECT_TRUE(Contains(m_Transport.Error(), "Ошибка CRC")) << m_Transport.Error();
        ASSERT_EQ(m_Sim.Command("fault silent,times=2"), "OK");
        // The fault swallows two requests and the read makes two attempts, so every attempt times
        // out. The fault is then spent, and the plain read after it succeeds.
        EXPECT_NE(m_Transport.Read(1, reg::kDaily, 16, reply, 2), 0);
        EXPECT_TRUE(Contains(m_Transport.Error(), "тайм-аут")) << m_Transport.Error();
        EXPECT_EQ(m_Transport.Read(1, reg::kDaily, 16, reply), 0) << m_Transport.Error();
        EXPECT_EQ(m_Transport->Close(), 0);
    }
}

TEST_F(NetSim, TcpConnectionClosedByTheDeviceIsABrokenConnection)
{
    ASSERT_EQ(m_Transport.OpenNet(ckTcp, "127.0.0.1", m_Sim.TcpPort()), 0) << m_Transport.Error();
    ASSERT_EQ(m_Sim.Command("fault drop=1,times=1"), "OK");
    std::vector<uint8_t> reply;
    // This read gets its reply and the simulator drops the connection after it, so it is the next
    // read that meets the closed socket.
    ASSERT_EQ(m_Transport.Read(1, reg::kSettings, 2, reply), 0) << m_Transport.Error();
    EXPECT_NE(m_Transport.Read(1, reg::kSettings, 2, reply, 2), 0);
    // Closed or reset: the sim may do either; both name the device.
    ExpectBrokenConnection(m_Transport.m_Sink, "127.0.0.1:" + std::to_string(m_Sim.TcpPort()));
    EXPECT_FALSE(m_Transport.Error().empty());
    // Opening again connects anew.
    ASSERT_EQ(m_Transport.OpenNet(ckTcp, "127.0.0.1", m_Sim.TcpPort()), 0) << m_Transport.Error();
    EXPECT_EQ(m_Transport.Read(1, reg::kSettings, 2, reply), 0) << m_Transport.Error();
}

TEST_F(NetSim, AddressesAreChecked)
{
    const struct
    {
        int nKind;
        const char* pszIp;
        int nPort;
        const char* pszText;
    } cases[] = {
        {ckTcp, "localhost", 502, "Неверный IP-адрес"}, // no name lookups
        {ckUdp, "127.1", 502, "Неверный IP-адрес"},     // no short forms
        {ckTcp, "10.0.0.300", 502, "Неверный IP-адрес"},    {ckUdp, "", 502, "Неверный IP-адрес"},
        {ckTcp, "127.0.0.1", 0, "Неверный номер IP-порта"}, {ckUdp, "127.0.0.1", 70000, "Неверный номер IP-порта"},
        {9, "127.0.0.1", 502, "Неизвестный тип канала"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(m_Transport.OpenNet(c.nKind, c.pszIp, c.nPort), 0) << c.pszIp;
        EXPECT_TRUE(Contains(m_Transport.Error(), c.pszText)) << m_Transport.Error();
    }
    // Nobody listening: refused at once, said plainly.
    CUdpPeer unused; // a port that is surely not a TCP listener
    // The UDP socket holds the port number while nothing listens on TCP there, so the connect is
    // refused rather than left waiting.
    EXPECT_NE(m_Transport.OpenNet(ckTcp, "127.0.0.1", unused.m_nPort), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "Не удалось соединиться")) << m_Transport.Error();
}

TEST(NetPeer, UdpRepliesOnlyFromTheDevice)
{
    CTransportUnderTest transport;
    ASSERT_TRUE(transport.IsLoaded()) << transport.m_Host.m_strLast;
    CUdpPeer device;
    CUdpPeer stranger;
    ASSERT_EQ(transport.OpenNet(ckUdp, "127.0.0.1", device.m_nPort, 500), 0) << transport.Error();

    // The Read runs on its own thread because this thread must play the device and answer it.
    auto pending = std::async(std::launch::async, [&] {
        std::vector<uint8_t> reply;
        const int nResult = transport.Read(1, 0, 1, reply, 2);
        return std::make_pair(nResult, reply);
    });
    // Reads one 8-byte request on the device socket and answers it at the sender's address. The
    // answer is address 1, function 3, byte count 2 and the word 0x1234, plus CRC over those 5
    // bytes: 7 bytes sent.
    auto serve = [&](bool bFromStranger) {
        uint8_t request[64];
        sockaddr_in from{};
        socklen_t nLength = sizeof from;
        const ssize_t n =
            ::recvfrom(device.m_nFd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &nLength);
        ASSERT_EQ(n, 8);
        uint8_t frame[8] = {0x01, 0x03, 0x02, 0x12, 0x34};
        AppendCrc16(frame, 5);
        const int nFd = bFromStranger ? stranger.m_nFd : device.m_nFd;
        ::sendto(nFd, frame, 7, 0, reinterpret_cast<sockaddr*>(&from), nLength);
    };
    // If the stranger's reply were taken, Read would end after one attempt. The second recvfrom
    // would then get no retry, return -1 after 5 s and fail its check for 8 bytes.
    serve(true);  // the first attempt is answered by somebody else: not taken
    serve(false); // the second by the device
    const auto [nResult, reply] = pending.get();
    ASSERT_EQ(nResult, 0) << transport.Error();
    EXPECT_EQ(ReplyWords(reply), std::vector<uint16_t>{0x1234});
}
