// kvelmar-batch --all over a utility's fleet: correctors served by one corrector-sim on a
// range of TCP ports, every reply 300 ms late as over GPRS, the fast archive reading on,
// with the real Transport.so. Prints the wall time and the peak memory of kvelmar-batch
// for one corrector, for the whole fleet read in full, and for the fleet a simulated day
// later (only what is new), and the fleet's time over one corrector's.
// Targets for 1,000 correctors on 2 cores: full at most 60 s and 300 MB, a day later at
// most 15 s. A figure, not a test:
//   build/bin/fleet_bench [correctors] [extra kvelmar-batch options ...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace {

constexpr int kLatencyMs = 300;

void WriteFile(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes;
}

std::string BaseOf(int nFirstPort, int nCount)
{
    CNodeList list;
    for (int i = 0; i < nCount; ++i)
        AddTcpNode(list, "Узел " + std::to_string(i + 1), "Корректор", nFirstPort + i);
    return CNodeBase::Serialize(list);
}

struct RunFigures
{
    double dSeconds = -1.0;
    double dPeakMb = 0.0;
};

RunFigures TimedRun(const std::string& strDir, const std::string& strBase, const std::string& strOut,
                    const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch",
                                     "--all",
                                     "--base",
                                     strBase,
                                     "--out",
                                     strOut,
                                     "--fast-archive",
                                     "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string strLog = strDir + "/stdout";
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t nPid = fork();
    if (nPid == 0)
    {
        setenv("KVELMAR_CONFIG", (strDir + "/Kvelmar.conf").c_str(), 1);
        if (!freopen(strLog.c_str(), "w", stdout) || dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
            _exit(127);
        std::vector<char*> argv;
        for (std::string& strArg : args)
            argv.push_back(strArg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int nStatus = 0;
    rusage usage{};
    wait4(nPid, &nStatus, 0, &usage);
    RunFigures figures;
    figures.dPeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
    {
        std::fprintf(stderr, "kvelmar-batch failed:\n");
        std::system(("tail -20 '" + strLog + "' >&2").c_str());
        return figures;
    }
    figures.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int nCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::vector<std::string> extra(argv + std::min(argc, 2), argv + argc);
    const CTempDir dir("kvelmar-fleet-bench");
    if (nCount < 1 || dir.Path().empty())
        return 1;
    const std::string& strDir = dir.Path();
    WriteFile(strDir + "/Kvelmar.conf", "");

    // A free range of ports: another process may hold some of one.
    CSimProcess sim;
    int nFirst = 0;
    for (int nTry = 0; nTry < 8 && !sim.Running(); ++nTry)
    {
        nFirst = 20000 + (getpid() * 7919 + nTry * 4099) % (60000 - 20000 - nCount);
        sim.Start({"--tcp-range", std::to_string(nFirst) + "-" + std::to_string(nFirst + nCount - 1), "--latency",
                   std::to_string(kLatencyMs), "--clock", "2026-03-01 12:00:00", "--time-scale", "0"});
    }
    if (!sim.Running())
    {
        std::fprintf(stderr, "corrector-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    WriteFile(strDir + "/one.dat", BaseOf(nFirst, 1));
    WriteFile(strDir + "/all.dat", BaseOf(nFirst, nCount));

    const RunFigures one = TimedRun(strDir, strDir + "/one.dat", strDir + "/out-one", extra);
    const RunFigures all = TimedRun(strDir, strDir + "/all.dat", strDir + "/out-all", extra);
    sim.Command("advance 86400");
    const RunFigures day = TimedRun(strDir, strDir + "/all.dat", strDir + "/out-all", extra);
    const std::string strRequests = sim.Command("requests");
    if (one.dSeconds <= 0 || all.dSeconds <= 0 || day.dSeconds <= 0)
        return 1;

    std::printf("one corrector, %d ms per reply, full:      %7.2f s, peak %6.1f MB\n", kLatencyMs, one.dSeconds,
                one.dPeakMb);
    std::printf("%d correctors, full:                     %7.2f s, peak %6.1f MB (target <= 60 s, <= 300 MB)\n", nCount,
                all.dSeconds, all.dPeakMb);
    std::printf("%d correctors, a simulated day later:    %7.2f s, peak %6.1f MB (target <= 15 s)\n", nCount,
                day.dSeconds, day.dPeakMb);
    std::printf("fleet / one corrector: full %.2f, a day later %.2f\n", all.dSeconds / one.dSeconds,
                day.dSeconds / one.dSeconds);
    std::printf("requests answered by the simulator: %s\n", strRequests.c_str());
    return 0;
}
