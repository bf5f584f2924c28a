// kvelmar-batch --all over 16 simulated correctors on TCP, each paced like a 9600-baud
// serial line, with the real Transport.so. Prints
//   parallel: the wall time of the whole collection / the time of one device alone
//             (1.0 would be perfect overlap; target at most 1.5);
//   incremental: a collection one simulated day after a full one / the full one
//             (target at most 0.2).
// A figure, not a test: run it by hand, `build/bin/collect_bench [devices]`.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace {

constexpr int kBaud = 9600;

void WriteFile(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes;
}

std::string BaseOf(const std::vector<std::unique_ptr<CSimProcess>>& sims, size_t nCount)
{
    CNodeList list;
    for (size_t i = 0; i < nCount; ++i)
        AddTcpNode(list, "Узел " + std::to_string(i + 1), "Корректор", sims[i]->TcpPort());
    return CNodeBase::Serialize(list);
}

// Wall time of one kvelmar-batch run, in seconds; negative when it did not succeed.
double TimedRun(const std::string& strDir, const std::string& strBase, const std::string& strOut)
{
    const std::string strCommand = "KVELMAR_CONFIG='" + strDir + "/Kvelmar.conf' '" + KVELMAR_BIN_DIR +
                                   "/kvelmar-batch' --all --base '" + strBase + "' --out '" + strOut + "' >'" + strDir +
                                   "/stdout' 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int nRaw = std::system(strCommand.c_str());
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(nRaw) || WEXITSTATUS(nRaw) != 0)
    {
        std::fprintf(stderr, "kvelmar-batch failed:\n");
        std::system(("cat '" + strDir + "/stdout' >&2").c_str());
        return -1.0;
    }
    return dSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t nDevices = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const CTempDir dir("kvelmar-collect-bench");
    if (dir.Path().empty())
        return 1;
    const std::string& strDir = dir.Path();
    WriteFile(strDir + "/Kvelmar.conf", "");

    std::vector<std::unique_ptr<CSimProcess>> sims;
    for (size_t i = 0; i < nDevices; ++i)
    {
        sims.push_back(std::make_unique<CSimProcess>());
        if (!sims.back()->Start({"--tcp", "0", "--baud", std::to_string(kBaud), "--seed", std::to_string(i + 1),
                                 "--clock", "2026-03-01 12:00:00", "--time-scale", "0"}))
        {
            std::fprintf(stderr, "corrector-sim: %s\n", sims.back()->Error().c_str());
            return 1;
        }
    }
    WriteFile(strDir + "/one.dat", BaseOf(sims, 1));
    WriteFile(strDir + "/all.dat", BaseOf(sims, nDevices));

    const double dOne = TimedRun(strDir, strDir + "/one.dat", strDir + "/out-one");
    const double dAll = TimedRun(strDir, strDir + "/all.dat", strDir + "/out-all");
    for (auto& pSim : sims)
        pSim->Command("advance 86400");
    const double dNew = TimedRun(strDir, strDir + "/all.dat", strDir + "/out-all");
    if (dOne <= 0 || dAll <= 0 || dNew <= 0)
        return 1;

    std::printf("one device, full archive at %d baud:   %7.2f s\n", kBaud, dOne);
    std::printf("%zu devices at once, full archive:      %7.2f s\n", nDevices, dAll);
    std::printf("%zu devices, one simulated day later:   %7.2f s\n", nDevices, dNew);
    std::printf("parallel:    %zu devices / one device  = %.2f (target <= 1.5)\n", nDevices, dAll / dOne);
    std::printf("incremental: after a day / full        = %.2f (target <= 0.2)\n", dNew / dAll);
    return 0;
}
