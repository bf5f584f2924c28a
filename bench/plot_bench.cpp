// A year's daily plot of one corrector out of an SQLite history of 1,000 correctors x 3
// years (target: open in 200 ms): the history read and the points built (off the UI
// thread in the window), then the chart made, shown and painted (on the UI thread, the
// window's longest pause).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "history/HistoryRows.h"
#include "reports/ArchivePlot.h"
#include "reports/ArchiveReport.h"
#include "tests/support/BigHistory.h"
#include "window/plots/ArchivePlotView.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_YearDailyPlot_Sqlite(benchmark::State& state)
{
    synth::BigHistory& big = synth::Big();
    if (!big.pHistory)
        return state.SkipWithError("the history could not be built");
    const DeviceStamp from = synth::DayStamp(365, 0), to = synth::DayStamp(729, 0);
    TechParams tech{};
    std::memcpy(tech.SerialNo, "00000500", 8);
    std::string strError;
    double dRead = 0, dChart = 0, dMake = 0, dLongestChart = 0;
    size_t nPoints = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        std::vector<ArchiveRecord> rows;
        if (!HistoryArchiveRows(*big.pHistory, "00000500", rtDaily, from, to, {}, rows, strError))
            return state.SkipWithError(strError.c_str());
        const ArchivePlotData data = BuildArchivePlot(tech, rtDaily, from, to, rows);
        dRead += MsSince(start);

        start = std::chrono::steady_clock::now();
        CArchivePlotView view;
        view.show();
        view.SetPlot(data, true);
        dMake += MsSince(start);
        const QImage image = view.Render(); // painted once, as on the screen
        QApplication::processEvents();
        const double dMs = MsSince(start);
        dChart += dMs;
        dLongestChart = std::max(dLongestChart, dMs);
        nPoints = data.Points.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    const double nIterations = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(nPoints);
    state.counters["read_ms"] = dRead / nIterations;
    state.counters["chart_ms"] = dChart / nIterations;
    state.counters["make_ms"] = dMake / nIterations;
    state.counters["longest_ui_ms"] = dLongestChart;
    state.counters["rows_in_history"] = static_cast<double>(big.nRows);
}
BENCHMARK(BM_YearDailyPlot_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
