// The dates of an archive ring as read: each record is judged against the order of the
// whole ring and against the corrector's clock. A record that does not fit is read
// again alone; one that still does not fit is what the corrector holds (a clock set
// back writes such records) and is kept as read, counted and said.

#include "link/CorrectorLink.h"

#include <algorithm>
#include <set>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "link/ArchiveClock.h"
#include "link/ArchiveOrder.h"
#include "link/ArchiveSlots.h"
#include "link/LinkTexts.h"
#include "platform/FormatText.h"

bool CCorrectorLink::FindMisplaced(const CorrectorImage& image, int nArchive, const std::vector<int>& slots,
                                   std::chrono::steady_clock::time_point tRingRead, std::vector<bool>& misplaced)
{
    const bool bEvents = nArchive == kArchiveEvents;
    std::vector<int64_t> keys(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        DeviceStamp stamp{};
        keys[i] = SlotKey(image, nArchive, slots[i], stamp);
    }
    misplaced = RecordsOutOfOrder(keys, !bEvents);

    // Records in order but after the clock. The clock may have been set, or run faster
    // than ours, since it was read: before any record is called late it is read again,
    // once per ring.
    auto lateOnes = [&](std::vector<size_t>& late) {
        late.clear();
        const int64_t nClock = DeviceClockNow();
        for (size_t i = 0; i < slots.size(); ++i)
            if (!misplaced[i] && StampAfterClock(nArchive, SlotWhen(image, nArchive, slots[i]), nClock))
                late.push_back(i);
    };
    std::vector<size_t> late;
    lateOnes(late);
    if (!late.empty() && m_DeviceClockAt < tRingRead)
    {
        DeviceDateTime clock{};
        if (!DeviceRead(sizeof(clock), reg::kTech, &clock))
            return false;
        NoteDeviceClock(clock);
        lateOnes(late);
    }
    if (late.empty())
        return true;
    const size_t nInOrder = static_cast<size_t>(std::count(misplaced.begin(), misplaced.end(), false));
    if (2 * late.size() > nInOrder)
    {
        // Most of a ring that is sound in itself lies after the clock: the clock is
        // wrong, not the records. Said once a reading, naming the clock.
        if (!m_bClockBehindSaid)
        {
            m_bClockBehindSaid = true;
            const DeviceDateTime c = m_DeviceClock;
            LogText(FormatText(link_text::kLogClockBehind, c.Stamp.Day, c.Stamp.Month, c.Stamp.Year, c.Stamp.Hour,
                               c.Minute, link_text::kArchiveOfName[nArchive - 1]));
        }
        return true;
    }
    for (size_t i : late)
        misplaced[i] = true;
    return true;
}

bool CCorrectorLink::CheckArchiveDates(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount)
{
    const ArchiveRing& ring = RingOf(nArchive);
    const bool bEvents = nArchive == kArchiveEvents;
    const auto tRingRead = std::chrono::steady_clock::now();
    std::vector<int> slots;
    slots.reserve(static_cast<size_t>(std::max(nCount, 0)));
    for (int i = 0, nSlot = nFirstSlot; i < nCount; ++i, nSlot = NextSlot(nSlot, ring.nLast))
        slots.push_back(nSlot);
    std::vector<bool> misplaced;
    if (!FindMisplaced(image, nArchive, slots, tRingRead, misplaced))
        return false;
    // Each record (sector) that does not fit is read again alone, on a line that has
    // been quiet for a whole reply time first, then the ring is judged again as a whole.
    // Reads that go neither widened nor in pieces keep in step only on a quiet line: a
    // line that was out of step may have shifted records that still fit, so the whole
    // ring is read again, each request on a quiet line.
    std::set<int> reread;
    for (size_t i = 0; i < slots.size(); ++i)
        if (misplaced[i])
            reread.insert(bEvents ? slots[i] - slots[i] % 4 : slots[i]);
    if (reread.empty())
        return true;
    const bool bWholeRing = m_Modbus.ReadsAsAsked();
    if (bWholeRing)
        for (int nSlot : slots)
            reread.insert(bEvents ? nSlot - nSlot % 4 : nSlot);
    bool bFirst = true;
    for (int nSlot : reread)
    {
        if (bFirst || bWholeRing)
            m_Modbus.SettleNext();
        bFirst = false;
        if (!ReadArchiveSlots(image, nArchive, nSlot, ring.nStep))
            return false;
    }
    if (!FindMisplaced(image, nArchive, slots, tRingRead, misplaced))
        return false;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (!misplaced[i])
            continue;
        ++m_nMisplacedRecords;
        const DeviceStamp stamp = SlotWhen(image, nArchive, slots[i]).Stamp;
        LogText(FormatText(link_text::kLogRecordMisplaced, slots[i], link_text::kArchiveOfName[nArchive - 1], stamp.Day,
                           stamp.Month, stamp.Year, stamp.Hour));
    }
    return true;
}
