// Lines that misbehave: late replies, noise in front of replies, peers that flood, and
// stops that break a request. The real Transport.so against corrector-sim over TCP, UDP
// and its pty, and small TCP peers that send exactly what a case needs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "device/RegisterMap.h"
#include "platform/Crc16.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/transport/TransportHarness.h"

namespace {

std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame)
{
    const size_t n = frame.size();
    frame.resize(n + 2);
    AppendCrc16(frame.data(), n);
    return frame;
}

// A TCP listener on loopback that serves one client with the given behaviour on a thread
// of its own; the behaviour gets the connected socket and a flag that says to stop.
class CTcpPeer
{
public:
    using Behaviour = std::function<void(int nFd, const std::atomic<bool>& bStop)>;

    explicit CTcpPeer(Behaviour behaviour)
    {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_nListen, 1);
        socklen_t nLength = sizeof address;
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_nPort = ntohs(address.sin_port);
        m_Thread = std::thread([this, behaviour] {
            pollfd pfd{m_nListen, POLLIN, 0};
            while (!m_bStop && ::poll(&pfd, 1, 100) == 0)
            {
            }
            if (m_bStop)
                return;
            const int nFd = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (nFd < 0)
                return;
            behaviour(nFd, m_bStop);
            ::close(nFd);
        });
    }
    ~CTcpPeer()
    {
        m_bStop = true;
        m_Thread.join();
        ::close(m_nListen);
    }
    int Port() const { return m_nPort; }

    // Waits (up to 10 s) for a request of nLength bytes.
    static bool ReadRequest(int nFd, size_t nLength)
    {
        std::vector<uint8_t> buffer(nLength);
        size_t nHave = 0;
        while (nHave < nLength)
        {
            pollfd pfd{nFd, POLLIN, 0};
            if (::poll(&pfd, 1, 10000) <= 0)
                return false;
            const ssize_t n = ::recv(nFd, buffer.data() + nHave, nLength - nHave, 0);
            if (n <= 0)
                return false;
            nHave += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

struct LineKind
{
    const char* pszName;
    std::vector<std::string> simArgs;
};

const LineKind kLines[] = {
    {"tcp", {"--tcp", "0"}},
    {"udp", {"--udp", "0"}},
    {"pty", {"--pty"}},
};

int OpenLine(CTransportUnderTest& transport, const CSimProcess& sim, CPortMap& ports, const std::string& strKind,
             int nHardwareTout)
{
    if (strKind == "tcp")
        return transport.OpenNet(ckTcp, "127.0.0.1", sim.TcpPort(), nHardwareTout);
    if (strKind == "udp")
        return transport.OpenNet(ckUdp, "127.0.0.1", sim.UdpPort(), nHardwareTout);
    ports.Map(3, sim.PtyPath());
    return transport.OpenSerial(3, 9600, nHardwareTout);
}

} // namespace

// The first attempt's reply comes after its time-out; the retry's own reply is late as
// well. Neither may be taken for the answer to a later request.
TEST(HostileLine, ALateReplyIsNeverTakenForALaterRequest)
{
    for (const LineKind& line : kLines)
    {
        SCOPED_TRACE(line.pszName);
        CPortMap ports;
        CSimProcess sim;
        std::vector<std::string> args = line.simArgs;
        args.insert(args.end(), {"--clock", "2026-03-01 12:00:00", "--time-scale", "0"});
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
        CTransportUnderTest transport;
        ASSERT_TRUE(transport.IsLoaded()) << transport.m_Host.m_strLast;
        ASSERT_EQ(OpenLine(transport, sim, ports, line.pszName, 1000), 0) << transport.Error();

        // Two daily records: same length, different data.
        std::vector<uint8_t> first, second, reply;
        ASSERT_EQ(transport.Read(1, reg::kDaily, 16, first), 0) << transport.Error();
        ASSERT_EQ(transport.Read(1, reg::kDaily + 16, 16, second), 0) << transport.Error();
        ASSERT_NE(first, second);

        // 1000 ms time-out, 800 ms between attempts: the first reply comes 2 s late,
        // while the retry waits for its own, which comes 400 ms after the retry.
        ASSERT_EQ(sim.Command("fault delay=2000,times=1"), "OK");
        ASSERT_EQ(sim.Command("fault delay=400,skip=1,times=1"), "OK");
        ASSERT_EQ(transport.Read(1, reg::kDaily, 16, reply, 2, 800), 0) << transport.Error();
        EXPECT_EQ(reply, first);
        ASSERT_EQ(transport.Read(1, reg::kDaily + 16, 16, reply), 0) << transport.Error();
        EXPECT_EQ(reply, second);
        ASSERT_EQ(transport.Read(1, reg::kDaily, 16, reply), 0) << transport.Error();
        EXPECT_EQ(reply, first);
    }
}

// Noise in front of every reply: a byte equal to the address, bytes that look like the
// function, up to 64 of them. The reply behind the noise is the answer.
TEST(HostileLine, NoiseBeforeAReplyIsSkipped)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"})) << sim.Error();
    CTransportUnderTest transport;
    ASSERT_TRUE(transport.IsLoaded());
    ASSERT_EQ(transport.OpenNet(ckTcp, "127.0.0.1", sim.TcpPort(), 1000), 0) << transport.Error();
    std::vector<uint8_t> clean, reply;
    ASSERT_EQ(transport.Read(1, reg::kDaily, 16, clean), 0) << transport.Error();
    for (const char* pszFault : {"fault garbage=64", "fault garbage=3"})
    {
        SCOPED_TRACE(pszFault);
        ASSERT_EQ(sim.Command("fault clear"), "OK");
        ASSERT_EQ(sim.Command(pszFault), "OK");
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_EQ(transport.Read(1, reg::kDaily, 16, reply, 1), 0) << i << ": " << transport.Error();
            EXPECT_EQ(reply, clean);
        }
    }
}

// Noise, then the start of a reply that never ends: the text counts the reply's bytes.
TEST(HostileLine, APartialReplyCountsItsOwnBytes)
{
    CTcpPeer peer([](int nFd, const std::atomic<bool>& bStop) {
        if (!CTcpPeer::ReadRequest(nFd, 8))
            return;
        std::vector<uint8_t> bytes = {0x7E, 0x01, 0x2C, 0x55, 0x03, 0x99, 0x10, 0x20};
        const auto reply = WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
        bytes.insert(bytes.end(), reply.begin(), reply.begin() + 5);
        ::send(nFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        while (!bStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    CTransportUnderTest transport;
    ASSERT_TRUE(transport.IsLoaded());
    ASSERT_EQ(transport.OpenNet(ckTcp, "127.0.0.1", peer.Port(), 300), 0) << transport.Error();
    std::vector<uint8_t> reply;
    EXPECT_NE(transport.Read(1, 0, 2, reply, 1), 0);
    EXPECT_TRUE(Contains(transport.Error(), "получено 5 из 9 байт")) << transport.Error();
}

// A read reply is judged as a read whatever its length: a byte count of 3 makes an
// 8-byte frame, as long as a write echo, and still reaches the program whole.
TEST(HostileLine, AReadReplyOfAnyLengthIsPassedOn)
{
    const auto frame = WithCrc({0x01, 0x03, 0x03, 0x11, 0x22, 0x33});
    CTcpPeer peer([&](int nFd, const std::atomic<bool>&) {
        if (CTcpPeer::ReadRequest(nFd, 8))
            ::send(nFd, frame.data(), frame.size(), MSG_NOSIGNAL);
    });
    CTransportUnderTest transport;
    ASSERT_TRUE(transport.IsLoaded());
    ASSERT_EQ(transport.OpenNet(ckTcp, "127.0.0.1", peer.Port(), 1000), 0) << transport.Error();
    std::vector<uint8_t> reply;
    ASSERT_EQ(transport.Read(1, 0, 2, reply, 1), 0) << transport.Error();
    EXPECT_EQ(reply, frame);
}

// A peer that streams junk without pause: the request still ends, within its attempts
// and time-outs, as a failure that says what the line does.
TEST(HostileLine, AFloodEndsTheRequest)
{
    for (bool bLooksLikeFrames : {false, true})
    {
        SCOPED_TRACE(bLooksLikeFrames);
        CTcpPeer peer([bLooksLikeFrames](int nFd, const std::atomic<bool>& bStop) {
            std::vector<uint8_t> junk(4096);
            for (size_t i = 0; i < junk.size(); ++i)
                // Either bytes that never start a frame, or the start of a long reply again and again.
                junk[i] = bLooksLikeFrames ? static_cast<uint8_t>(i % 3 == 0 ? 0x01 : i % 3 == 1 ? 0x03 : 0xFE) : 0x55;
            while (!bStop)
            {
                pollfd pfd{nFd, POLLOUT, 0};
                if (::poll(&pfd, 1, 100) > 0 && ::send(nFd, junk.data(), junk.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
        });
        CTransportUnderTest transport;
        ASSERT_TRUE(transport.IsLoaded());
        ASSERT_EQ(transport.OpenNet(ckTcp, "127.0.0.1", peer.Port(), 200), 0) << transport.Error();
        auto pending = std::async(std::launch::async, [&] {
            std::vector<uint8_t> reply;
            return transport.Read(1, 0, 2, reply, 3, 100);
        });
        // Not a speed check: only a request that never ends fails here.
        if (pending.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        {
            transport->Abort();
            pending.wait();
            FAIL() << "the request did not end under a flood";
        }
        EXPECT_NE(pending.get(), 0);
        EXPECT_TRUE(Contains(transport.Error(), "Посторонние байты") ||
                    Contains(transport.Error(), "Поток посторонних"))
            << transport.Error();
        EXPECT_EQ(transport->Close(), 0);
    }
}

// An Abort that broke a request is spent: the next request, right after it, runs.
TEST(HostileLine, AnAbortThatBrokeARequestDoesNotStopTheNext)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"})) << sim.Error();
    CTransportUnderTest transport;
    ASSERT_TRUE(transport.IsLoaded());
    ASSERT_EQ(transport.OpenNet(ckTcp, "127.0.0.1", sim.TcpPort(), 3000), 0) << transport.Error();
    ASSERT_EQ(sim.Command("fault delay=1200,times=1"), "OK");
    auto pending = std::async(std::launch::async, [&] {
        std::vector<uint8_t> reply;
        return transport.Read(1, reg::kSettings, 14, reply);
    });
    // The request is under way (the simulator holds its reply back) when it is stopped.
    ASSERT_TRUE(WaitFor([&] { return !transport.m_Sink.Sent().empty(); }, std::chrono::seconds(30),
                        std::chrono::milliseconds(5)));
    // Some way into the wait for the reply: the stop must break a wait, not a send.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    transport->Abort();
    EXPECT_NE(pending.get(), 0);
    EXPECT_TRUE(Contains(transport.Error(), "прервана")) << transport.Error();
    std::vector<uint8_t> reply;
    EXPECT_EQ(transport.Read(1, reg::kSettings, 14, reply), 0) << transport.Error();
    EXPECT_EQ(reply.size(), 5u + 28u);
}
