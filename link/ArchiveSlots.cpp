/*
 * Describes the three archive rings and reads the image's slots for them. It finds each ring's
 * geometry by archive number, copies records' stamps out of the packed image and turns them into
 * ordering keys, and reads or sets each ring's index word and last-read word. StepsBetween
 * measures distances around a ring.
 */
#include "link/ArchiveSlots.h"

#include <cstring>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "link/LinkOp.h"

namespace {

// RingOf picks an entry by nArchive - 1, so the entries follow the numbering daily, monthly,
// events; a number outside that range reads past the table.
const ArchiveRing kRings[3] = {
    {kDailySlots, kDailyLast, 1, reg::kDaily, reg::kDailyRegsPerRecord, sizeof(ArchiveRecord)},
    {kMonthlySlots, kMonthlyLast, 1, reg::kMonthly, reg::kMonthlyRegsPerRecord, sizeof(ArchiveRecord)},
    {kEventSlots, kEventsLast, 4, reg::kEvents, reg::kEventRegsPerRecord, sizeof(EventRecord)},
};

} // namespace

const ArchiveRing& RingOf(int nArchive)
{
    return kRings[nArchive - 1];
}

// A record's time stamp as one number that grows with time: 0 for an empty slot (all
// zeros, or erased), -1 for bytes that are no date at all.
int64_t StampKey(const DeviceStamp& s, int nMinute, int nSecond)
{
    // A slot counts as empty when day, month and year are all zero or all 0xFF, whatever its hour.
    if ((s.Day == 0 && s.Month == 0 && s.Year == 0) || (s.Day == 0xFF && s.Month == 0xFF && s.Year == 0xFF))
        return 0;
    // A day is checked only against 31, so 31 February still gets a key.
    if (s.Day < 1 || s.Day > 31 || s.Month < 1 || s.Month > 12 || s.Hour > 23 || nMinute > 59 || nSecond > 59)
        return -1;
    // The radices are fixed (12 months, 31 days), so later stamps always get larger keys, though
    // the keys are not real seconds.
    return ((((int64_t{s.Year} * 12 + s.Month) * 31 + s.Day) * 24 + s.Hour) * 60 + nMinute) * 60 + nSecond;
}

int64_t SlotKey(const CorrectorImage& image, int nArchive, int nSlot, DeviceStamp& stamp)
{
    if (nArchive == kArchiveEvents)
    {
        DeviceDateTime when{};
        // An event stamp is copied out whole because it includes minute and second; memcpy avoids
        // binding to packed fields.
        std::memcpy(&when, &image.m_Events[nSlot].Stamp, sizeof(when));
        stamp = when.Stamp;
        return StampKey(when.Stamp, when.Minute, when.Second);
    }
    // Daily and monthly slots share the ArchiveRecord layout and are keyed with minute and second
    // zero.
    const ArchiveRecord* pRing = nArchive == kArchiveDaily ? image.m_Daily : image.m_Monthly;
    std::memcpy(&stamp, &pRing[nSlot].Stamp, sizeof(stamp));
    return StampKey(stamp, 0, 0);
}

// A record's time stamp with minute and second (zero for daily and monthly records).
DeviceDateTime SlotWhen(const CorrectorImage& image, int nArchive, int nSlot)
{
    DeviceDateTime when{};
    if (nArchive == kArchiveEvents)
        std::memcpy(&when, &image.m_Events[nSlot].Stamp, sizeof(when));
    else
        std::memcpy(&when.Stamp, &(nArchive == kArchiveDaily ? image.m_Daily : image.m_Monthly)[nSlot].Stamp,
                    sizeof(when.Stamp));
    return when;
}

uint8_t* ArchiveSlotBytes(CorrectorImage& image, int nArchive, int nSlot)
{
    switch (nArchive)
    {
    case kArchiveDaily:
        return reinterpret_cast<uint8_t*>(&image.m_Daily[nSlot]);
    case kArchiveMonthly:
        return reinterpret_cast<uint8_t*>(&image.m_Monthly[nSlot]);
    // Any number other than daily or monthly addresses the events ring.
    default:
        return reinterpret_cast<uint8_t*>(&image.m_Events[nSlot]);
    }
}

// The records are packed: their words are copied, never bound to references.
uint16_t IndexWordOf(const ArchiveIndexes& indexes, int nArchive)
{
    switch (nArchive)
    {
    case kArchiveDaily:
        return indexes.DailyIndex;
    case kArchiveMonthly:
        return indexes.MonthlyIndex;
    default:
        return indexes.EventsIndex;
    }
}

uint16_t IndexWord(const CorrectorImage& image, int nArchive)
{
    return IndexWordOf(image.m_Indexes, nArchive);
}

void SetIndexWord(CorrectorImage& image, int nArchive, uint16_t nWord)
{
    switch (nArchive)
    {
    case kArchiveDaily:
        image.m_Indexes.DailyIndex = nWord;
        break;
    case kArchiveMonthly:
        image.m_Indexes.MonthlyIndex = nWord;
        break;
    default:
        // Any number other than daily or monthly sets the events word, as IndexWordOf reads it.
        image.m_Indexes.EventsIndex = nWord;
        break;
    }
}

uint16_t LastReadWord(const CorrectorImage& image, int nArchive)
{
    switch (nArchive)
    {
    case kArchiveDaily:
        return image.m_LastDailyIndex;
    case kArchiveMonthly:
        return image.m_LastMonthlyIndex;
    default:
        return image.m_LastEventsIndex;
    }
}

void SetLastReadWord(CorrectorImage& image, int nArchive, uint16_t nWord)
{
    switch (nArchive)
    {
    case kArchiveDaily:
        image.m_LastDailyIndex = nWord;
        break;
    case kArchiveMonthly:
        image.m_LastMonthlyIndex = nWord;
        break;
    default:
        image.m_LastEventsIndex = nWord;
        break;
    }
}

int StepsBetween(int nFrom, int nTo, int nSlots)
{
    // The second modulo corrects C++'s negative remainder. Example: from 120 to 5 in 128 slots
    // gives -115 % 128 = -115, then (-115 + 128) % 128 = 13.
    return ((nTo - nFrom) % nSlots + nSlots) % nSlots;
}
