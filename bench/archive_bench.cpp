// Full archive read over a serial line at 9600 baud: the simulator's pty paced like a
// real line, the real Transport.so, the link's own reading. Printed as the time taken
// divided by the wire-time bound of the same requests (bytes on the wire plus the
// corrector's 3.5-character turnaround before each reply): 1.00 would be a line that
// never idles between frames.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "tests/support/SimLink.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kDailyRequests = 64;
constexpr int kMonthlyRequests = 16;
constexpr int kEventSectors = 32;

// One function-3 request of nRegisters: 8 bytes out; address, function, count, data
// and CRC back; 3.5 characters of silence before the reply.
double RequestWireChars(int nRegisters)
{
    const double dRequest = 8;
    const double dReply = 5 + 2.0 * nRegisters;
    return dRequest + 3.5 + dReply;
}

double WireBoundSeconds()
{
    const double dChars = RequestWireChars(4) // indexes
                          + kDailyRequests * RequestWireChars(16) + kMonthlyRequests * RequestWireChars(16) +
                          kEventSectors * RequestWireChars(16);
    return dChars * 10.0 / kBaud; // 8N1: ten bits a character
}

void BM_FullArchiveRead9600(benchmark::State& state)
{
    // Every ring full: 64 daily records, 16 monthly, 128 events in 32 sectors.
    CSimLink bench;
    if (!bench.Start(SimLine::Pty,
                     {"--days", "70", "--months", "20", "--events", "140", "--clock", "2026-03-01 12:00:00",
                      "--time-scale", "0"},
                     kBaud) ||
        !bench.Connect())
    {
        state.SkipWithError(bench.Error().c_str());
        return;
    }
    double dTotal = 0;
    int nReads = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const int nResult = bench.Link().ReadWholeArchive(1);
        dTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++nReads;
        if (!nResult)
        {
            state.SkipWithError("the archive read failed");
            return;
        }
    }
    const double dBound = WireBoundSeconds();
    const double dMean = dTotal / nReads;
    state.counters["time_s"] = dMean;
    state.counters["wire_bound_s"] = dBound;
    state.counters["ratio"] = dMean / dBound;
    std::printf("full archive read at %d baud: %.3f s, wire-time bound %.3f s, ratio %.3f (target <= 1.10)\n", kBaud,
                dMean, dBound, dMean / dBound);
}

BENCHMARK(BM_FullArchiveRead9600)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
