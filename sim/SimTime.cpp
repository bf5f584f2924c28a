/*
 * Converts between the corrector's seconds since 2000-01-01 and its date and time fields, parses
 * and formats the clock text, and reads this machine's wall clock and monotonic clock. Dates go to
 * day counts through DaysFromCivil and back through CivilFromDays, both shifted so that day 0 is
 * 2000-01-01. Seconds are split into days and second of day with FloorDiv. ToDeviceDateTime clamps
 * the time into the range the one-byte year can hold, and ParseClockText checks every field before
 * converting.
 */
#include "sim/SimTime.h"

#include <cstdio>
#include <ctime>

#include "device/ArchiveRing.h"

// Truncating division is moved one step towards minus infinity when there is a remainder and the
// signs differ: -1 / 86400 gives -1, not 0. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Jan and Feb count as months of the previous year, so the leap day ends the shifted year.
// Example, 2000-03-01: y 2000, era 5, yoe 0, mp 0, doy 0, doe 0, and 730485 − 719468 − 10957 = 60,
// which is Jan 31 plus Feb 29.
int64_t DaysFromCivil(int nYear, int nMonth, int nDay)
{
    // Days from 1970-01-01 by the usual era arithmetic, moved to the 2000 epoch.
    const int64_t y = nYear - (nMonth <= 2 ? 1 : 0);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (nMonth + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + nDay - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 10957 is the number of days from 1970-01-01 to 2000-01-01: 30 × 365 plus 7 leap days.
    return era * 146097 + doe - 719468 - 10957;
}

void CivilFromDays(int64_t nDays, int& nYear, int& nMonth, int& nDay)
{
    // Adds the offsets back to count days from the era base. Day 60 gives z 730485, era 5, doe 0,
    // and so March 1 of 2000.
    const int64_t z = nDays + 10957 + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The corrections remove the leap days at 4-, 100- and 400-year bounds. With doe 1460, (1460 −
    // 1) / 365 = 3, which keeps the leap day inside year 3.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    nDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    nMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // A month of Jan or Feb belongs to the next calendar year, hence the +1.
    nYear = static_cast<int>(yoe + era * 400 + (nMonth <= 2 ? 1 : 0));
}

// Negative times become 2000-01-01 00:00:00 and late ones become the last second of 2255. The year
// is stored as an offset from 2000 in one byte.
DeviceDateTime ToDeviceDateTime(SimSeconds t)
{
    if (t < 0)
        t = 0;
    if (t > kLastSimSecond)
        t = kLastSimSecond;
    const int64_t nDays = FloorDiv(t, kSecondsPerDay);
    const int64_t nSec = t - nDays * kSecondsPerDay;
    int y = 0, m = 0, d = 0;
    CivilFromDays(nDays, y, m, d);
    DeviceDateTime dt{};
    dt.Stamp.Day = static_cast<uint8_t>(d);
    dt.Stamp.Month = static_cast<uint8_t>(m);
    dt.Stamp.Year = static_cast<uint8_t>(y - 2000);
    dt.Stamp.Hour = static_cast<uint8_t>(nSec / 3600);
    dt.Minute = static_cast<uint8_t>(nSec / 60 % 60);
    dt.Second = static_cast<uint8_t>(nSec % 60);
    return dt;
}

SimSeconds ToSimSeconds(const DeviceDateTime& dt)
{
    // Does not validate the fields; callers check them with IsValidDeviceDateTime first when that
    // matters.
    return DaysFromCivil(2000 + dt.Stamp.Year, dt.Stamp.Month, dt.Stamp.Day) * kSecondsPerDay +
           dt.Stamp.Hour * kSecondsPerHour + dt.Minute * 60 + dt.Second;
}

bool IsValidDeviceDateTime(const DeviceDateTime& dt)
{
    const DeviceStamp& s = dt.Stamp;
    // The day is checked against the length of that month in year 2000 + Year, so February 29
    // passes only in leap years.
    return s.Month >= 1 && s.Month <= 12 && s.Day >= 1 && s.Day <= DaysInMonth(2000 + s.Year, s.Month) && s.Hour < 24 &&
           dt.Minute < 60 && dt.Second < 60;
}

bool ParseClockText(const std::string& strText, SimSeconds& t)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int nUsed = 0;
    // %n records how many characters were used. Requiring it to equal the text's length rejects
    // any trailing text.
    if (std::sscanf(strText.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &nUsed) != 7 ||
        static_cast<size_t>(nUsed) != strText.size() || (sep != ' ' && sep != 'T'))
        return false;
    // Limits the year so that y − 2000 fits the one-byte year.
    if (y < 2000 || y > 2255)
        return false;
    DeviceDateTime dt{};
    dt.Stamp = {static_cast<uint8_t>(d), static_cast<uint8_t>(mo), static_cast<uint8_t>(y - 2000),
                static_cast<uint8_t>(h)};
    dt.Minute = static_cast<uint8_t>(mi);
    dt.Second = static_cast<uint8_t>(s);
    // A negative field such as -1 becomes 255 in its byte and fails here. Dates such as February
    // 30 fail in IsValidDeviceDateTime.
    if (d > 31 || mo > 12 || h > 23 || mi > 59 || s > 59 || !IsValidDeviceDateTime(dt))
        return false;
    t = ToSimSeconds(dt);
    return true;
}

std::string FormatSimTime(SimSeconds t)
{
    // Goes through ToDeviceDateTime, so times out of range print as the clamped edge.
    const DeviceDateTime dt = ToDeviceDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", 2000 + dt.Stamp.Year, dt.Stamp.Month, dt.Stamp.Day,
                  dt.Stamp.Hour, dt.Minute, dt.Second);
    return buf;
}

// The local broken-down time is counted as if it were the corrector's own clock, with no zone
// conversion.
SimSeconds LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * kSecondsPerDay + tm.tm_hour * kSecondsPerHour +
           tm.tm_min * 60 + tm.tm_sec;
}

// Nanoseconds are truncated to whole microseconds.
int64_t MonotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
