// kvelmar-web's pages on the benchmark's big history (1,000 correctors x 3 years of
// daily records, about 1.1 M rows) with one night's run outcomes: the fleet page
// gathered afresh and from its cache, one device's year, the month's billing sheet
// for all devices, page and .xlsx. Server time only, no HTTP.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/BigHistory.h"
#include "web/Pages.h"
#include "web/WebData.h"

namespace {

// Noon of the day after the history's last one, local time: "the last 30 days" are
// the history's last 30.
int64_t BenchNow()
{
    const DeviceStamp last = synth::DayStamp(synth::kDays - 1);
    tm local{};
    local.tm_year = 2000 + last.Year - 1900;
    local.tm_mon = last.Month - 1;
    local.tm_mday = last.Day + 1;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// The big history with a night's outcomes (every tenth device failed), opened again
// for reading as the server opens it.
std::unique_ptr<CWebData> Data()
{
    synth::BigHistory& big = synth::Big();
    if (!big.pHistory)
        return nullptr;
    static const bool bRuns = [&big] {
        std::string strError;
        for (int c = 0; c < synth::kCorrectors; ++c)
        {
            HistoryRun run;
            run.nStarted = BenchNow() - 36000 + c;
            run.strNode = "Узел " + std::to_string(c / 20);
            char szSerial[16];
            std::snprintf(szSerial, sizeof szSerial, "%08d", c);
            run.strDevice = std::string("Прибор ") + szSerial;
            run.bOk = c % 10 != 0;
            run.strSerial = run.bOk ? szSerial : "";
            run.strReason = run.bOk ? "" : "нет ответа";
            run.bClockOffset = run.bOk;
            run.nClockOffset = c % 7 - 3;
            if (!big.pHistory->RecordRun(run, strError))
                return false;
        }
        return true;
    }();
    if (!bRuns)
        return nullptr;
    std::string strError;
    auto pHistory = OpenHistory(big.strPath, strError, HistoryAccess::Read);
    return pHistory ? std::make_unique<CWebData>(std::move(pHistory)) : nullptr;
}

void BM_FleetPageGathered(benchmark::State& state)
{
    size_t nBytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pData = Data();
        state.ResumeTiming();
        if (!pData)
            return state.SkipWithError("no history");
        const PageResult page = FleetPage(*pData, {}, BenchNow(), true);
        nBytes = page.strBody.size();
        benchmark::DoNotOptimize(page.strBody.data());
    }
    state.counters["page_bytes"] = static_cast<double>(nBytes);
}
BENCHMARK(BM_FleetPageGathered)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same gathered again on the server's open history, as every request after the
// gathered fleet's life does: the history's pages it read last time may still be held.
void BM_FleetPageRegathered(benchmark::State& state)
{
    auto pData = Data();
    if (!pData)
        return state.SkipWithError("no history");
    int64_t nNow = BenchNow();
    FleetPage(*pData, {}, nNow, true);
    for (auto _ : state)
    {
        nNow += kFleetLife;
        const PageResult page = FleetPage(*pData, {}, nNow, true);
        benchmark::DoNotOptimize(page.strBody.data());
    }
}
BENCHMARK(BM_FleetPageRegathered)->Unit(benchmark::kMillisecond)->Iterations(10);

// What the gathering spends on the history's list of serials alone.
void BM_ListSerials(benchmark::State& state)
{
    if (!Data())
        return state.SkipWithError("no history");
    std::string strError;
    auto pHistory = OpenHistory(synth::Big().strPath, strError, HistoryAccess::Read);
    for (auto _ : state)
    {
        std::vector<std::string> serials;
        pHistory->ListSerials(serials, strError);
        benchmark::DoNotOptimize(serials.data());
    }
}
BENCHMARK(BM_ListSerials)->Unit(benchmark::kMillisecond);

void BM_FleetPageCached(benchmark::State& state)
{
    auto pData = Data();
    if (!pData)
        return state.SkipWithError("no history");
    const int64_t nNow = BenchNow();
    FleetPage(*pData, {}, nNow, true);
    for (auto _ : state)
    {
        const PageResult page = FleetPage(*pData, {{"sort", "gaps30"}, {"dir", "desc"}}, nNow, true);
        benchmark::DoNotOptimize(page.strBody.data());
    }
}
BENCHMARK(BM_FleetPageCached)->Unit(benchmark::kMillisecond);

void BM_DeviceYear(benchmark::State& state)
{
    auto pData = Data();
    if (!pData)
        return state.SkipWithError("no history");
    const int64_t nNow = BenchNow();
    FleetPage(*pData, {}, nNow, true);
    size_t nBytes = 0;
    for (auto _ : state)
    {
        const PageResult page =
            DevicePage(*pData, {{"serial", "00000500"}, {"from", "2025-12-31"}, {"to", "2026-12-30"}}, nNow, true);
        nBytes = page.strBody.size();
        benchmark::DoNotOptimize(page.strBody.data());
    }
    state.counters["page_bytes"] = static_cast<double>(nBytes);
}
BENCHMARK(BM_DeviceYear)->Unit(benchmark::kMillisecond);

void BM_BillingMonth(benchmark::State& state)
{
    auto pData = Data();
    if (!pData)
        return state.SkipWithError("no history");
    const int64_t nNow = BenchNow();
    FleetPage(*pData, {}, nNow, true);
    const bool bXlsx = state.range(0) != 0;
    size_t nBytes = 0;
    for (auto _ : state)
    {
        const PageResult page = bXlsx ? BillingXlsx(*pData, {{"month", "2026-11"}}, nNow)
                                      : BillingPage(*pData, {{"month", "2026-11"}}, nNow);
        nBytes = page.strBody.size();
        benchmark::DoNotOptimize(page.strBody.data());
    }
    state.counters["bytes"] = static_cast<double>(nBytes);
}
BENCHMARK(BM_BillingMonth)->ArgName("xlsx")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// KVELMAR_WEB_BENCH_KEEP=PATH keeps a copy of the big history with its runs there, for
// bench/web_wrk.sh to serve.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const char* pszKeep = std::getenv("KVELMAR_WEB_BENCH_KEEP"); pszKeep && Data())
    {
        // Closed first: the last connection to go writes the log's pages (the runs) into
        // the file, which is all that is copied.
        synth::Big().pHistory.reset();
        std::error_code error;
        std::filesystem::copy_file(synth::Big().strPath, pszKeep, std::filesystem::copy_options::overwrite_existing,
                                   error);
        std::printf("kept %s: %s\n", pszKeep, error ? error.message().c_str() : "ok");
    }
    return 0;
}
