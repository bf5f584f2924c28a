// kvelmar-batch against a TCP peer that streams junk without pause, for 30 seconds. The
// settings give it 100 attempts of a 1 s time-out per request, so it is still trying
// when the 30 seconds are over. Printed: the reader's peak resident memory (VmHWM)
// sampled over the flood, its resident memory at the end, and the bytes the peer sent.
// Target: peak under 20 MB, and flat (the end figure no higher than a few samples in).
//
//   build/bin/flood_bench [seconds]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// "VmHWM" or "VmRSS" of the process in kB; -1 once it has gone.
long StatusKb(pid_t nPid, const char* pszField)
{
    std::ifstream status("/proc/" + std::to_string(nPid) + "/status");
    std::string strLine;
    const std::string strField = std::string(pszField) + ":";
    while (std::getline(status, strLine))
        if (strLine.rfind(strField, 0) == 0)
            return std::strtol(strLine.c_str() + strField.size(), nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int nSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
    CTempDir dir("kvelmar-flood");
    const std::string strConfig = dir.Path() + "/Kvelmar.conf";
    std::ofstream(strConfig) << "[Settings]\nCommPort\\NumOfTry=100\nCommPort\\ErrTimeout=0\n"
                                "CommPort\\UseCalcHwTout=0\nCommPort\\HardwareTout=1000\n";

    const int nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    if (::bind(nListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(nListen, 1) != 0 ||
        ::getsockname(nListen, reinterpret_cast<sockaddr*>(&address), &nLength) != 0)
    {
        std::perror("listen");
        return 1;
    }
    const int nPort = ntohs(address.sin_port);

    std::atomic<bool> bStop{false};
    std::atomic<long long> nSent{0};
    std::thread peer([&] {
        pollfd accept{nListen, POLLIN, 0};
        while (!bStop && ::poll(&accept, 1, 100) == 0)
        {
        }
        if (bStop)
            return;
        const int nFd = ::accept4(nListen, nullptr, nullptr, SOCK_CLOEXEC);
        // Junk that keeps starting a long reply of device 1, and bytes between.
        std::vector<uint8_t> junk(65536);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<uint8_t>(i % 5 == 0 ? 0x01 : i % 5 == 1 ? 0x03 : i * 131 + 7);
        while (!bStop)
        {
            pollfd out{nFd, POLLOUT, 0};
            if (::poll(&out, 1, 100) <= 0)
                continue;
            const ssize_t n = ::send(nFd, junk.data(), junk.size(), MSG_NOSIGNAL);
            if (n < 0)
                break;
            nSent += n;
        }
        ::close(nFd);
    });

    const std::string strOut = dir.Path() + "/out";
    const std::string strBatch = std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch";
    const std::string strTcp = "127.0.0.1:" + std::to_string(nPort);
    const pid_t nPid = ::fork();
    if (nPid == 0)
    {
        ::setenv("KVELMAR_CONFIG", strConfig.c_str(), 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execl(strBatch.c_str(), strBatch.c_str(), "--tcp", strTcp.c_str(), "--net", "1", "--out", strOut.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }

    const auto start = std::chrono::steady_clock::now();
    long nPeakKb = 0, nEarlyKb = 0, nLastKb = 0;
    bool bEnded = false;
    int nSample = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(nSeconds))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long nHwm = StatusKb(nPid, "VmHWM");
        const long nRss = StatusKb(nPid, "VmRSS");
        int nStatus = 0;
        if (nHwm < 0 || ::waitpid(nPid, &nStatus, WNOHANG) == nPid)
        {
            bEnded = true;
            break;
        }
        nPeakKb = std::max(nPeakKb, nHwm);
        nLastKb = nRss;
        if (++nSample == 10)
            nEarlyKb = nRss;
    }
    const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!bEnded)
    {
        ::kill(nPid, SIGTERM);
        ::waitpid(nPid, nullptr, 0);
    }
    bStop = true;
    peer.join();
    ::close(nListen);

    std::printf("flood: %.1f s, %.1f MB of junk sent, reader %s\n", dElapsed, static_cast<double>(nSent) / 1e6,
                bEnded ? "ended by itself" : "still trying (stopped)");
    std::printf("reader peak resident memory: %.1f MB (target < 20 MB)\n", static_cast<double>(nPeakKb) / 1024.0);
    std::printf("reader resident memory after 2 s: %.1f MB, at the end: %.1f MB\n",
                static_cast<double>(nEarlyKb) / 1024.0, static_cast<double>(nLastKb) / 1024.0);
    return 0;
}
