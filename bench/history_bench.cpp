// The history: merging one full reading (64 daily + 16 monthly + 128 events, current
// values, settings) into SQLite (target 5 ms) and into PostgreSQL on its local socket
// (target 20 ms); a one-year daily report of one corrector out of a history of 1,000
// correctors x 3 years of daily records, about 1.1 million rows (target 50 ms), and the
// SQLite file's size per record.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "history/History.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPage.h"
#include "tests/support/BigHistory.h"
#include "tests/support/PgCluster.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"

namespace {

// A full reading: every ring wrapped.
const HistoryReading& FullReading()
{
    // Built on the first call and kept for the whole process, so turning the image into a reading
    // stays outside every timed loop; callers that change it take a copy.
    static const HistoryReading reading = ReadingFromImage(synth::Image("00000001", 500), "Узел", "Прибор");
    return reading;
}

void MergeNewReadings(benchmark::State& state, IHistory& history)
{
    // A copy, so the serial can change each iteration without touching the shared reading that
    // MergeSameReading also merges.
    HistoryReading reading = FullReading();
    int nSerial = 0;
    std::string strError;
    for (auto _ : state)
    {
        // Another corrector each time, so every record is new.
        reading.strSerial = "M" + std::to_string(++nSerial);
        HistoryMergeResult result;
        if (!history.Merge(reading, result, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
        // One record for each slot of the three rings plus one more. A smaller count means the
        // merge met a record it already held, so the time would not be that of a full new write.
        if (result.nNew != 1 + kDailySlots + kMonthlySlots + kEventSlots)
        {
            state.SkipWithError("not every record was new");
            return;
        }
    }
    state.counters["records"] = 1 + kDailySlots + kMonthlySlots + kEventSlots;
}

void MergeSameReading(benchmark::State& state, IHistory& history)
{
    std::string strError;
    HistoryMergeResult result;
    // Stores every record before timing starts, so each timed merge meets only records already
    // held and must report none new.
    history.Merge(FullReading(), result, strError);
    for (auto _ : state)
        if (!history.Merge(FullReading(), result, strError) || result.nNew != 0)
        {
            // With a message, Merge itself failed; without one, it succeeded but still found new
            // records.
            state.SkipWithError(strError.empty() ? "records came new twice" : strError.c_str());
            return;
        }
}

void BM_MergeFullReading_Sqlite(benchmark::State& state)
{
    CTempDir dir("history-bench");
    std::string strError;
    auto pHistory = OpenHistory(dir.Path() + "/history.sqlite", strError);
    if (!pHistory)
        return state.SkipWithError(strError.c_str());
    // Arg 0 times a new corrector per merge; Arg 1 times the same reading merged again.
    if (state.range(0) == 0)
        MergeNewReadings(state, *pHistory);
    else
        MergeSameReading(state, *pHistory);
}
BENCHMARK(BM_MergeFullReading_Sqlite)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MergeFullReading_Postgres(benchmark::State& state)
{
    // fsync on, as a utility's server runs.
    static CPgCluster cluster(true);
    // Static, so the cluster is started once and shared by both arguments; if it is not running,
    // each run is skipped with its reason.
    if (!cluster.Running())
        return state.SkipWithError(cluster.Why().c_str());
    // Each run gets its own database (bench1, bench2, ...), so the repeat run does not start on
    // records left by the new-records run.
    static int nDatabase = 0;
    const std::string strUrl = cluster.CreateDatabase("bench" + std::to_string(++nDatabase));
    std::string strError;
    auto pHistory = OpenHistory(strUrl, strError);
    if (!pHistory)
        return state.SkipWithError(strError.c_str());
    if (state.range(0) == 0)
        MergeNewReadings(state, *pHistory);
    else
        MergeSameReading(state, *pHistory);
}
BENCHMARK(BM_MergeFullReading_Postgres)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_YearDailyReport_Sqlite(benchmark::State& state)
{
    synth::BigHistory& big = synth::Big();
    if (!big.pHistory)
        return state.SkipWithError("the history could not be built");
    // Days 365 through 729, 365 days in all. Hours are zeroed so the range covers whole days.
    DeviceStamp from = synth::DayStamp(365), to = synth::DayStamp(729);
    from.Hour = to.Hour = 0;
    TechParams tech{};
    // Eight bytes with no terminator, the same serial the query asks for.
    std::memcpy(tech.SerialNo, "00000500", 8);
    std::string strError;
    size_t nRows = 0, nBytes = 0;
    for (auto _ : state)
    {
        std::vector<ArchiveRecord> records;
        if (!big.pHistory->QueryArchive("00000500", HistoryKind::Daily, from, to, records, strError))
            return state.SkipWithError(strError.c_str());
        KeepFirstOfEachDate(records, rtDaily);
        std::string strBody;
        BuildArchiveReportBody(tech, rtDaily, from, to, records, true, strBody);
        const std::string strPage = ComposeReportPage(strBody, true, "60");
        // Only the last iteration's sizes reach the counters.
        nRows = records.size();
        nBytes = strPage.size();
        benchmark::DoNotOptimize(strPage.data());
    }
    // Zeroed so that stat failing leaves a size of 0.
    struct stat st
    {
    };
    stat(big.strPath.c_str(), &st);
    std::error_code error;
    // The error_code overloads keep a missing or unreadable WAL file from throwing.
    const auto nWal = std::filesystem::exists(big.strPath + "-wal", error)
                          ? std::filesystem::file_size(big.strPath + "-wal", error)
                          : 0;
    state.counters["rows_in_history"] = static_cast<double>(big.nRows);
    state.counters["report_rows"] = static_cast<double>(nRows);
    state.counters["page_bytes"] = static_cast<double>(nBytes);
    state.counters["file_MB"] = static_cast<double>(st.st_size) / 1e6;
    // Main file only, WAL excluded: 110 MB over 1,100,000 rows would give 100 bytes per record.
    state.counters["bytes_per_record"] = static_cast<double>(st.st_size) / static_cast<double>(big.nRows);
    state.counters["wal_MB"] = static_cast<double>(nWal) / 1e6;
    state.counters["build_s"] = big.dBuildSeconds;
}
BENCHMARK(BM_YearDailyReport_Sqlite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
