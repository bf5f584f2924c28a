// Loading and saving a node base of 10 000 nodes with 5 devices each (about 16 MB).
// Target: each under 100 ms.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "nodes/NodeBase.h"
#include "tests/support/RecordingHost.h"

namespace {

// 10,000 nodes of 5 devices each, 50,000 devices in all.
constexpr int kNodes = 10000;
constexpr int kDevicesPerNode = 5;

std::string BenchPath()
{
    // The process id in the name keeps two runs at once from sharing one file.
    return (std::filesystem::temp_directory_path() / ("nodebase_bench_" + std::to_string(getpid()) + ".dat")).string();
}

void FillBase(CNodeList& list)
{
    // Cleared first, so the list holds exactly kNodes nodes whatever it held before.
    list.RemoveAll();
    for (int n = 0; n < kNodes; ++n)
    {
        CNodeRecord* pNode = list.AddNew();
        SetNodeFieldText(pNode->m_Info.szName, "Узел учета " + std::to_string(n));
        SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
        pNode->m_Devices.resize(kDevicesPerNode);
        for (int d = 0; d < kDevicesPerNode; ++d)
        {
            DeviceInfo& device = pNode->m_Devices[static_cast<size_t>(d)];
            SetNodeFieldText(device.szName, "Корректор " + std::to_string(d));
            SetNodeFieldText(device.szNetNumber, std::to_string(d + 1));
            SetNodeFieldText(device.szIpAddress, "10.0.0." + std::to_string(d + 1));
            SetNodeFieldText(device.szPort, "502");
        }
    }
}

void BM_NodeBaseSave(benchmark::State& state)
{
    CRecordingHost host;
    CNodeBase base;
    FillBase(base.m_List);
    const std::string strPath = BenchPath();
    // Each iteration overwrites the same file; the size counter reads what the last save left.
    for (auto _ : state)
        if (!base.Save(host, strPath))
            state.SkipWithError("save failed");
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(strPath)) / 1e6;
    std::remove(strPath.c_str());
}

void BM_NodeBaseLoad(benchmark::State& state)
{
    CRecordingHost host;
    const std::string strPath = BenchPath();
    {
        // Saved once in its own scope before timing, so the loop times loading alone.
        CNodeBase base;
        FillBase(base.m_List);
        base.Save(host, strPath);
    }
    for (auto _ : state)
    {
        // A new base each iteration, so every load starts from an empty list; the count check also
        // catches a load that succeeds but yields fewer nodes.
        CNodeBase base;
        if (!base.Load(host, strPath) || base.m_List.GetCount() != kNodes)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(base.m_List.m_Nodes.data());
    }
    std::remove(strPath.c_str());
}

} // namespace

// Real time, because the work is mostly file input and output that CPU time would leave out.
BENCHMARK(BM_NodeBaseSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeBaseLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
