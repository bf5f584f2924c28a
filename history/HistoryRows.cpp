/*
 * Builds page rows for a period by merging history records with image rows, and widens the
 * archives' date extents to the dates the history holds. Both functions read the history only
 * through IHistory::QueryArchive and report its failure through strError.
 */
#include "history/HistoryRows.h"

#include <algorithm>

#include "device/ArchiveRing.h"
#include "reports/ArchiveReport.h"

namespace {

// Year, month and (daily) day in one number that orders like the dates.
int DateKey(const DeviceStamp& stamp, int nType)
{
    // Monthly rows compare by year and month only, so two records of March compare equal whatever
    // their days.
    return stamp.Year * 10000 + stamp.Month * 100 + (nType == rtMonthly ? 0 : stamp.Day);
}

HistoryKind KindOf(int nType)
{
    return nType == rtMonthly ? HistoryKind::Monthly : HistoryKind::Daily;
}

} // namespace

bool HistoryArchiveRows(IHistory& history, const std::string& strSerial, int nType, const DeviceStamp& from,
                        const DeviceStamp& to, const std::vector<ArchiveRecord>& imageRows,
                        std::vector<ArchiveRecord>& rows, std::string& strError)
{
    std::vector<ArchiveRecord> kept;
    if (!history.QueryArchive(strSerial, KindOf(nType), from, to, kept, strError))
        return false;
    // The merge below expects kept to hold one record per date, in date order.
    KeepFirstOfEachDate(kept, nType);
    rows.clear();
    rows.reserve(kept.size() + imageRows.size());
    // Both lists are in date order: a plain merge, the history winning a date both hold.
    size_t i = 0, j = 0;
    while (i < kept.size() || j < imageRows.size())
    {
        if (j == imageRows.size() ||
            (i < kept.size() && DateKey(kept[i].Stamp, nType) <= DateKey(imageRows[j].Stamp, nType)))
        {
            // On equal dates the image row is skipped, so the history's record is the only row of
            // that date. For example, history 2024-03-05 and image 2024-03-05 yield one row.
            if (j < imageRows.size() && DateKey(kept[i].Stamp, nType) == DateKey(imageRows[j].Stamp, nType))
                ++j;
            rows.push_back(kept[i++]);
        }
        else
        {
            rows.push_back(imageRows[j++]);
        }
    }
    return true;
}

bool WidenExtentsByHistory(IHistory& history, const std::string& strSerial, ArchiveExtent* aExtents,
                           std::string& strError)
{
    const DeviceStamp first{1, 1, 0, 0};
    const DeviceStamp last{31, 12, 255, 0};
    // Work happens on copies, so a query failure on the monthly pass leaves aExtents exactly as
    // they were.
    ArchiveExtent widened[2] = {aExtents[0], aExtents[1]};
    for (int nType = rtDaily; nType <= rtMonthly; ++nType)
    {
        std::vector<ArchiveRecord> records;
        if (!history.QueryArchive(strSerial, KindOf(nType), first, last, records, strError))
            return false;
        if (records.empty())
            continue;
        ArchiveExtent& extent = widened[nType];
        // The store loads rows ordered by key, so front and back are the oldest and newest dates
        // held.
        DeviceStamp oldest = records.front().Stamp;
        DeviceStamp newest = records.back().Stamp;
        // Hours are dropped and the comparisons below use daily keys, so extents widen by whole
        // days for both kinds.
        oldest.Hour = newest.Hour = 0;
        if (!extent.NonEmpty || DateKey(oldest, rtDaily) < DateKey(extent.First.Stamp, rtDaily))
            extent.First = DeviceDateTime{oldest, 0, 0};
        if (!extent.NonEmpty || DateKey(newest, rtDaily) > DateKey(extent.Last.Stamp, rtDaily))
            extent.Last = DeviceDateTime{newest, 0, 0};
        extent.NonEmpty = 1;
    }
    aExtents[0] = widened[0];
    aExtents[1] = widened[1];
    return true;
}
