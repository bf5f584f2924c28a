// Full archive read over a serial line at 9600 baud: the simulator's pty paced like a
// real line, the real Transport.so, the link's own reading. Printed as the time taken
// divided by the wire-time bound of the requests the reading really sent (their bytes
// and their replies' bytes on the wire, as the exchange log holds them, plus the
// corrector's 3.5-character turnaround before each reply): 1.00 would be a line that
// never idles between frames.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LinkTestAccess.h"
#include "tests/support/SimLink.h"

namespace {

constexpr int kBaud = 9600;

// The requests the reading really sent and the replies that came back, from the link's
// exchange log: bytes out and in, and the requests (each waits 3.5 characters of the
// corrector's turnaround before its reply).
struct WireCount
{
    double dBytes = 0;
    int nRequests = 0;
};

void CountWire(const std::vector<std::string>& log, size_t nFrom, WireCount& count)
{
    for (size_t i = nFrom; i < log.size(); ++i)
    {
        const std::string& strLine = log[i];
        const bool bOut = strLine.rfind("Out ->: ", 0) == 0;
        if (!bOut && strLine.rfind("In  ->: ", 0) != 0)
            continue;
        const size_t nAt = strLine.find("==>>  ");
        if (nAt == std::string::npos)
            continue;
        std::istringstream in(strLine.substr(nAt + 6));
        std::string strByte;
        while (in >> strByte)
            count.dBytes += 1;
        count.nRequests += bOut ? 1 : 0;
    }
}

double WireBoundSeconds(const WireCount& count)
{
    const double dChars = count.dBytes + 3.5 * count.nRequests;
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
    WireCount wire;
    for (auto _ : state)
    {
        const size_t nLogBefore = bench.Host().Log().size();
        const auto t0 = std::chrono::steady_clock::now();
        const int nResult = CLinkTestAccess::ReadWholeArchive(bench.Link(), 1);
        dTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++nReads;
        CountWire(bench.Host().Log(), nLogBefore, wire);
        if (!nResult)
        {
            state.SkipWithError("the archive read failed");
            return;
        }
    }
    const double dBound = WireBoundSeconds(wire) / nReads;
    const double dMean = dTotal / nReads;
    state.counters["time_s"] = dMean;
    state.counters["wire_bound_s"] = dBound;
    state.counters["ratio"] = dMean / dBound;
    std::printf("full archive read at %d baud: %.3f s, %d requests, wire-time bound %.3f s, ratio %.3f (target <= "
                "1.05)\n",
                kBaud, dMean, wire.nRequests / nReads, dBound, dMean / dBound);
}

BENCHMARK(BM_FullArchiveRead9600)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
