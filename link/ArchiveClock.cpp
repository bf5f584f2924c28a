/*
 * Turns the corrector's date fields into seconds since 2000-01-01 on the std::chrono civil
 * calendar, and judges whether an archive record's stamp lies past the corrector's clock.
 * DeviceSeconds checks and counts the fields; StampAfterClock builds on it and compares events by
 * the second, daily records by date and monthly records by month.
 */
#include "link/ArchiveClock.h"

#include <chrono>

#include "link/LinkOp.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t DaysOf(int nYear, int nMonth, int nDay)
{
    using namespace std::chrono;
    const sys_days day{year{nYear} / month{static_cast<unsigned>(nMonth)} / nDay};
    const sys_days epoch{year{2000} / January / 1};
    return (day - epoch).count();
}

} // namespace

int64_t DeviceSeconds(const DeviceStamp& stamp, int nMinute, int nSecond)
{
    using namespace std::chrono;
    // ok() rejects a day its month lacks, such as 30 February, so DaysOf only ever sees real
    // dates.
    const year_month_day ymd{year{2000 + stamp.Year}, month{stamp.Month}, day{stamp.Day}};
    if (!ymd.ok() || stamp.Hour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
        return -1;
    // Example: 2000-01-02 01:00:00 gives 1 * 86400 + 3600 = 90000.
    return DaysOf(2000 + stamp.Year, stamp.Month, stamp.Day) * kSecondsPerDay + stamp.Hour * 3600 + nMinute * 60 +
           nSecond;
}

bool StampAfterClock(int nArchive, const DeviceDateTime& when, int64_t nClock)
{
    if (nClock < 0)
        return false;
    // Daily and monthly stamps carry no minute or second, so they count as zero.
    const int nMinute = nArchive == kArchiveEvents ? when.Minute : 0;
    const int nSecond = nArchive == kArchiveEvents ? when.Second : 0;
    const int64_t nWhen = DeviceSeconds(when.Stamp, nMinute, nSecond);
    if (nWhen < 0)
        return false;
    if (nArchive == kArchiveEvents)
        return nWhen > nClock;
    // Example: a clock of 90000 is day 1, so a daily stamp is late only from day 2 on.
    const int64_t nDay = nWhen / kSecondsPerDay;
    const int64_t nClockDay = nClock / kSecondsPerDay;
    if (nArchive == kArchiveDaily)
        return nDay > nClockDay;
    using namespace std::chrono;
    // The day counts are turned back into calendar dates so that whole months can be compared.
    const year_month_day stamp{sys_days{year{2000} / January / 1} + days{nDay}};
    const year_month_day clock{sys_days{year{2000} / January / 1} + days{nClockDay}};
    return year_month{stamp.year(), stamp.month()} > year_month{clock.year(), clock.month()};
}
