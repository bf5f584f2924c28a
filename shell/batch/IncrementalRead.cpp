/*
 * Decides whether an archive read earlier from a corrector can be continued instead of read again,
 * and copies it across when it can. ContinuityBreak compares the earlier image with the current
 * one and returns an empty string when nothing breaks continuity, otherwise the reason.
 * TakeEarlierArchive then brings the earlier records, extents and last read indexes into the new
 * image.
 */
#include "shell/batch/IncrementalRead.h"

#include <cstdint>
#include <cstring>

#include "device/RegisterMap.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPieces.h"
#include "shell/batch/CollectTexts.h"

namespace {

constexpr int64_t kClockSlackSeconds = 3600; // a clock set back a little is no break

// Counts days from the start of 1970 by starting each year in March, so that February's leap day
// falls last, and by using 400-year eras of 146097 days. Year 1970, month 1, day 1 gives y 1969,
// era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t ClockSeconds(const DeviceDateTime& t)
{
    const DeviceStamp& s = t.Stamp;
    // Device years are counted from 2000.
    return DaysFromCivil(2000 + s.Year, s.Month, s.Day) * 86400 + s.Hour * 3600 + t.Minute * 60 + t.Second;
}

// The ring went backwards: it was cleared (not wrapped any more) or stands before the
// earlier write position without having wrapped.
bool IndexWentBack(uint16_t nEarlier, uint16_t nNow)
{
    // kRingWrapped is a flag bit in the index; the remaining bits are the write position.
    const bool bEarlierWrapped = (nEarlier & kRingWrapped) != 0;
    const bool bNowWrapped = (nNow & kRingWrapped) != 0;
    if (bEarlierWrapped && !bNowWrapped)
        return true;
    // When both indexes are wrapped, or only the new one is, no backward move is reported.
    return !bEarlierWrapped && !bNowWrapped && (nNow & ~kRingWrapped) < (nEarlier & ~kRingWrapped);
}

} // namespace

std::string ContinuityBreak(const CorrectorImage& earlier, const CorrectorImage& now)
{
    const std::string strEarlierSerial = SerialText(earlier.m_Tech);
    const std::string strSerial = SerialText(now.m_Tech);
    if (strEarlierSerial != strSerial)
        return FormatText(collect_text::kWhySerial, strEarlierSerial.c_str(), strSerial.c_str());
    // Only a reset flag that appears between the two reads counts; one already set at the earlier
    // read does not.
    if ((now.m_Indexes.State & kStateResetDone) && !(earlier.m_Indexes.State & kStateResetDone))
        return collect_text::kWhyReset;

    const uint16_t anEarlier[3] = {earlier.m_Indexes.DailyIndex, earlier.m_Indexes.MonthlyIndex,
                                   earlier.m_Indexes.EventsIndex};
    const uint16_t anLast[3] = {earlier.m_LastDailyIndex, earlier.m_LastMonthlyIndex, earlier.m_LastEventsIndex};
    const uint16_t anNow[3] = {now.m_Indexes.DailyIndex, now.m_Indexes.MonthlyIndex, now.m_Indexes.EventsIndex};
    const int anSlots[3] = {kDailySlots, kMonthlySlots, kEventSlots};
    for (int i = 0; i < 3; ++i)
    {
        // Only the earlier image's indexes are validated, and an out-of-range one gives the
        // bad-file reason.
        if (!RingIndexValid(anEarlier[i], anSlots[i]) || !RingIndexValid(anLast[i], anSlots[i]))
            return collect_text::kWhyBadFile;
        if (IndexWentBack(anEarlier[i], anNow[i]))
            return collect_text::kWhyIndexBack;
    }

    const int64_t nEarlier = ClockSeconds(earlier.m_Tech.Clock);
    const int64_t nNow = ClockSeconds(now.m_Tech.Clock);
    // Up to an hour back is tolerated: with an earlier clock at 12:00, a current 11:30 is no
    // break, but 10:59 is.
    if (nNow < nEarlier - kClockSlackSeconds)
        return collect_text::kWhyClockBack;
    if (nNow - nEarlier > int64_t{kIncrementalMaxDays} * 86400)
        return FormatText(collect_text::kWhyTooOld, kIncrementalMaxDays);
    return {};
}

void TakeEarlierArchive(const CorrectorImage& earlier, CorrectorImage& now)
{
    // The archive arrays are copied whole. The current image keeps its own ring indexes, technical
    // data and clock.
    std::memcpy(now.m_Daily, earlier.m_Daily, sizeof(now.m_Daily));
    std::memcpy(now.m_Monthly, earlier.m_Monthly, sizeof(now.m_Monthly));
    std::memcpy(now.m_Events, earlier.m_Events, sizeof(now.m_Events));
    std::memcpy(now.m_Extents, earlier.m_Extents, sizeof(now.m_Extents));
    now.m_LastDailyIndex = earlier.m_LastDailyIndex;
    now.m_LastMonthlyIndex = earlier.m_LastMonthlyIndex;
    now.m_LastEventsIndex = earlier.m_LastEventsIndex;
    // Marks the archive as present even though nothing was read from the device on this run.
    now.m_bArchiveRead = 1;
}
