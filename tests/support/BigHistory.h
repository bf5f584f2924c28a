#pragma once
// A history of 1,000 correctors, each read once with three years of daily records
// (about 1.1 million rows) in an SQLite file, built once per program on first use. For
// the benchmarks of reports and plots over a big history.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "history/History.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"

namespace synth {

constexpr int kCorrectors = 1000;
constexpr int kDays = 3 * 365;

struct BigHistory
{
    CTempDir dir{"history-bench-big"};
    std::string strPath;
    std::unique_ptr<IHistory> pHistory;
    long long nRows = 0;
    double dBuildSeconds = 0;
};

inline void BuildBig(BigHistory& b)
{
    {
        b.strPath = b.dir.Path() + "/history.sqlite";
        std::string strError;
        b.pHistory = OpenHistory(b.strPath, strError);
        if (!b.pHistory)
        {
            std::fprintf(stderr, "%s\n", strError.c_str());
            return;
        }
        HistoryReading reading;
        reading.Daily.resize(kDays);
        DeviceStamp stamp = DayStamp(0);
        for (int i = 0; i < kDays; ++i, NextDay(stamp))
            reading.Daily[static_cast<size_t>(i)] = DailyRecord(stamp, i);
        reading.Tech.Clock = DeviceDateTime{stamp, 0, 0};
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < kCorrectors; ++c)
        {
            char szSerial[16];
            std::snprintf(szSerial, sizeof(szSerial), "%08d", c);
            reading.strSerial = szSerial;
            HistoryMergeResult result;
            if (!b.pHistory->Merge(reading, result, strError))
            {
                std::fprintf(stderr, "%s\n", strError.c_str());
                b.pHistory.reset();
                return;
            }
            b.nRows += result.nNew;
        }
        b.dBuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

inline BigHistory& Big()
{
    static BigHistory big;
    static const bool bBuilt = (BuildBig(big), true);
    (void)bBuilt;
    return big;
}

} // namespace synth
