#include "device/ArchiveRing.h"

#include <cstring>
#include <ctime>
#include <mutex>

#include "device/RegisterMap.h"

int NextSlot(int slot, int last)
{
    return slot >= last ? 0 : slot + 1;
}

int PrevSlot(int slot, int last)
{
    return slot <= 0 ? last : slot - 1;
}

namespace {

DeviceDateTime StampOfSlot(const CorrectorImage& image, int archive, int slot)
{
    switch (archive)
    {
    case 0:
        return DeviceDateTime{image.m_Daily[slot].Stamp, 0, 0};
    case 1:
        return DeviceDateTime{image.m_Monthly[slot].Stamp, 0, 0};
    default:
        return image.m_Events[slot].Stamp;
    }
}

// One archive's extent. An index word whose slot lies outside the ring can only come
// from a damaged data file: such an archive is reported empty rather than read past.
void ComputeExtent(CorrectorImage& image, int archive, uint16_t indexWord, int slots)
{
    ArchiveExtent& extent = image.m_Extents[archive];
    std::memset(&extent, 0, sizeof(extent));
    const int last = slots - 1;
    const bool bWrapped = (indexWord & kRingWrapped) != 0;
    const int next = indexWord & ~kRingWrapped;
    if (next > last)
        return;
    extent.Wrapped = bWrapped ? 1 : 0;
    extent.NonEmpty = indexWord != 0 ? 1 : 0;
    extent.First = StampOfSlot(image, archive, bWrapped ? next : 0);
    extent.Last = StampOfSlot(image, archive, PrevSlot(next, last));
}

constexpr uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

time_t ToLocalTime(const DeviceStamp& s)
{
    std::tm tm{};
    tm.tm_year = 2000 + s.Year - 1900;
    tm.tm_mon = s.Month - 1;
    tm.tm_mday = s.Day;
    tm.tm_hour = s.Hour;
    tm.tm_isdst = -1; // let the system's rules decide daylight saving
    // With TZ unset, mktime reloads the zone on every call; the C library guards that
    // with a lock of its own which ThreadSanitizer cannot see, and several devices are
    // read (and their reports built) at once. One lock of ours keeps the checker quiet.
    static std::mutex s_ZoneLock;
    std::lock_guard<std::mutex> lock(s_ZoneLock);
    return std::mktime(&tm);
}

} // namespace

bool IsLeapYear(int nYear)
{
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

int DaysInMonth(int nYear, int nMonth)
{
    if (nMonth < 1 || nMonth > 12)
        return 28;
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : kMonthDays[nMonth - 1];
}

void ComputeExtents(CorrectorImage& image)
{
    ComputeExtent(image, 0, image.m_Indexes.DailyIndex, kDailySlots);
    ComputeExtent(image, 1, image.m_Indexes.MonthlyIndex, kMonthlySlots);
    ComputeExtent(image, 2, image.m_Indexes.EventsIndex, kEventSlots);
}

void NextHour(DeviceStamp& stamp)
{
    if (stamp.Hour >= 23)
    {
        stamp.Hour = 0;
        NextDay(stamp);
    }
    else
    {
        ++stamp.Hour;
    }
}

void NextDay(DeviceStamp& stamp)
{
    // The corrector's own calendar: February has 29 days when the year byte divides by 4
    // (2100 and 2200 too, unlike the civil calendar below). A month byte outside 1..12
    // (damaged data) still moves on, so a walk always ends.
    int days = 31;
    if (stamp.Month >= 1 && stamp.Month <= 12)
        days = (stamp.Month == 2 && stamp.Year % 4 == 0) ? 29 : kMonthDays[stamp.Month - 1];
    ++stamp.Day;
    if (stamp.Day > days)
    {
        stamp.Day = 1;
        ++stamp.Month;
        if (stamp.Month > 12)
        {
            stamp.Month = 1;
            ++stamp.Year;
        }
    }
}

void NextMonth(DeviceStamp& stamp)
{
    ++stamp.Month;
    if (stamp.Month > 12)
    {
        stamp.Month = 1;
        ++stamp.Year;
    }
}

void StepStamp(DeviceStamp& stamp, int mode)
{
    if (mode == 0)
        NextDay(stamp);
    else if (mode == 1)
        NextMonth(stamp);
}

bool StampNotAfter(const DeviceStamp& a, const DeviceStamp& b)
{
    const double seconds = std::difftime(ToLocalTime(b), ToLocalTime(a));
    const long hours = static_cast<long>(seconds / 3600.0); // truncated towards zero
    return hours >= 0;
}

void NextHour(CalendarHour& hour)
{
    if (hour.Hour >= 23)
    {
        hour.Hour = 0;
        NextDay(hour);
    }
    else
    {
        ++hour.Hour;
    }
}

void NextDay(CalendarHour& hour)
{
    // Gregorian leap years for every year (the report dialogs span any date).
    if (hour.Month < 1 || hour.Month > 12)
        return;
    ++hour.Day;
    if (hour.Day > DaysInMonth(hour.Year, hour.Month))
    {
        hour.Day = 1;
        ++hour.Month;
        if (hour.Month > 12)
        {
            hour.Month = 1;
            ++hour.Year;
        }
    }
}
