// corrector-sim on a network: the control stays on this host, rules, clients and queued
// replies are bounded, and a bad command line names the option at fault.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/RegisterMap.h"
#include "tests/sim/SimTestPeer.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"

namespace {

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& strStart)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& s) { return s.rfind(strStart, 0) == 0; });
}

// Runs corrector-sim with the arguments; its exit code and what it wrote to stderr.
int RunSim(const std::string& strArgs, std::string& strOutput)
{
    // --exit-on-eof: a command line wrongly taken ends at once instead of serving on.
    const std::string strCommand = "'" + CSimProcess::BinaryPath() + "' --exit-on-eof " + strArgs + " 2>&1 </dev/null";
    FILE* pPipe = ::popen(strCommand.c_str(), "r");
    if (!pPipe)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pPipe))
        strOutput += buffer;
    const int nStatus = ::pclose(pPipe);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

} // namespace

TEST(SimSafetyTest, TheControlSocketStaysOnLoopbackUnlessGivenAnAddress)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--bind", "0.0.0.0", "--control", "0", "--time-scale", "0"})) << sim.Error();
    EXPECT_TRUE(HasLineStarting(sim.StartLines(), "TCP 0.0.0.0 "));
    EXPECT_TRUE(HasLineStarting(sim.StartLines(), "CONTROL 127.0.0.1 "));
    sim.Stop();

    CSimProcess own;
    ASSERT_TRUE(own.Start({"--tcp", "0", "--control", "0", "--control-bind", "0.0.0.0", "--time-scale", "0"}))
        << own.Error();
    EXPECT_TRUE(HasLineStarting(own.StartLines(), "TCP 127.0.0.1 "));
    EXPECT_TRUE(HasLineStarting(own.StartLines(), "CONTROL 0.0.0.0 "));
}

TEST(SimSafetyTest, OptionErrorsNameTheOption)
{
    const struct
    {
        const char* pszArgs;
        const char* pszOption;
    } cases[] = {
        {"--seed -1", "--seed"},          {"--seed x", "--seed"},
        {"--clock yesterday", "--clock"}, {"--time-scale -2", "--time-scale"},
        {"--fault bogus", "--fault"},     {"--fault delay", "--fault"},
        {"--bind localhost", "--bind"},   {"--control-bind 1.2.3", "--control-bind"},
        {"--tcp 70000", "--tcp"},         {"--address=0", "--address"},
    };
    for (const auto& c : cases)
    {
        std::string strOutput;
        EXPECT_EQ(RunSim(c.pszArgs, strOutput), 2) << c.pszArgs;
        EXPECT_NE(strOutput.find(c.pszOption), std::string::npos) << c.pszArgs << ": " << strOutput;
    }
}

TEST(SimSafetyTest, FaultRulesAreBounded)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--time-scale", "0"})) << sim.Error();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(sim.Command("fault delay=1,times=1000"), "OK") << i;
    EXPECT_EQ(sim.Command("fault delay=1").rfind("ERR", 0), 0u);
    EXPECT_EQ(sim.Command("fault clear"), "OK");
    EXPECT_EQ(sim.Command("fault delay=1"), "OK");

    std::string strArgs = "--tcp 0 --help";
    for (int i = 0; i < 65; ++i)
        strArgs = "--fault silent " + strArgs;
    std::string strOutput;
    EXPECT_EQ(RunSim(strArgs, strOutput), 2);
    EXPECT_NE(strOutput.find("--fault"), std::string::npos) << strOutput;
}

TEST(SimSafetyTest, AtMostSixteenTcpClients)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--time-scale", "0"})) << sim.Error();
    const std::vector<uint8_t> request = ReadRequest(1, reg::kIndexes, 4);
    std::vector<std::unique_ptr<CTestPeer>> peers;
    for (int i = 0; i < 16; ++i)
    {
        peers.push_back(std::make_unique<CTestPeer>());
        ASSERT_TRUE(peers.back()->ConnectTcp(sim.TcpPort()));
        EXPECT_EQ(peers.back()->Transact(request).size(), 13u) << i;
    }
    CTestPeer extra;
    ASSERT_TRUE(extra.ConnectTcp(sim.TcpPort())); // the kernel accepts; the simulator closes it
    EXPECT_TRUE(extra.WaitClosed(10000));
    peers.pop_back();
    // A place freed is a place taken again (the close may take a moment to be seen).
    bool bServed = false;
    for (int nTry = 0; nTry < 50 && !bServed; ++nTry)
    {
        CTestPeer again;
        bServed = again.ConnectTcp(sim.TcpPort()) && again.Transact(request, 200).size() == 13u;
    }
    EXPECT_TRUE(bServed);
}

TEST(SimSafetyTest, AClientThatNeverReadsIsDropped)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--time-scale", "0"})) << sim.Error();
    const int nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int nSmall = 4096;
    ::setsockopt(nFd, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(sim.TcpPort()));
    ASSERT_EQ(::connect(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Requests for 127 registers at a steady pace, none of the replies read: about 2.5 MB
    // a second that the simulator would otherwise keep.
    const std::vector<uint8_t> request = ReadRequest(1, reg::kDaily, 127);
    std::vector<uint8_t> burst;
    for (int i = 0; i < 10; ++i)
        burst.insert(burst.end(), request.begin(), request.end());
    bool bClosed = false;
    WaitFor(
        [&] {
            const ssize_t n = ::send(nFd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            return bClosed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        },
        std::chrono::seconds(15), std::chrono::milliseconds(1));
    // The simulator closes the connection: reading now ends (or is reset) soon.
    WaitFor(
        [&] {
            pollfd pfd{nFd, POLLIN, 0};
            uint8_t buffer[65536];
            return bClosed = bClosed || (::poll(&pfd, 1, 1000) > 0 && ::recv(nFd, buffer, sizeof buffer, 0) <= 0);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(0));
    ::close(nFd);
    EXPECT_TRUE(bClosed);
    // The simulator is still there for others.
    CTestPeer peer;
    ASSERT_TRUE(peer.ConnectTcp(sim.TcpPort()));
    EXPECT_EQ(peer.Transact(ReadRequest(1, reg::kIndexes, 4)).size(), 13u);
}
