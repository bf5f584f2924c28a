/*
 * Packs device stamps into YYYYMMDDhhmmss integers, with years counted from 2000, and gives the
 * key span of whole days or months. For example, Year 24, Month 3, Day 5, Hour 14 keys as
 * 20240305140000.
 */
#include "history/HistoryKeys.h"

namespace {

int64_t DateNumber(const DeviceStamp& stamp)
{
    return ((2000 + int64_t{stamp.Year}) * 100 + stamp.Month) * 100 + stamp.Day;
}

} // namespace

int64_t StampKey(const DeviceStamp& stamp)
{
    return (DateNumber(stamp) * 100 + stamp.Hour) * 10000;
}

int64_t DateTimeKey(const DeviceDateTime& stamp)
{
    return StampKey(stamp.Stamp) + stamp.Minute * 100 + stamp.Second;
}

void ArchiveKeyRange(HistoryKind kind, const DeviceStamp& from, const DeviceStamp& to, int64_t& nFrom, int64_t& nTo)
{
    // Each date spans kDay keys (its hhmmss). A month's range runs from day 00 to day 99, for
    // example 20240300000000..20240399999999.
    constexpr int64_t kDay = 1000000;
    if (kind == HistoryKind::Monthly)
    {
        nFrom = DateNumber(from) / 100 * 100 * kDay;
        nTo = (DateNumber(to) / 100 * 100 + 99) * kDay + (kDay - 1);
        return;
    }
    nFrom = DateNumber(from) * kDay;
    nTo = DateNumber(to) * kDay + (kDay - 1);
}
