/*
 * Turns a corrector image into a HistoryReading. Identity and parameters are copied, current
 * values only when they were read, and each archive ring is unrolled into a vector, oldest first.
 */
#include <cstring>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "history/History.h"
#include "reports/ReportPieces.h"

namespace {

// The written slots of a ring, oldest first; none when its index word is damaged.
template <typename T>
std::vector<T> RingRecords(const T* pRing, uint16_t nIndex, int nSlots)
{
    std::vector<T> records;
    // The index word holds the next slot to write plus the kRingWrapped flag. A next slot at or
    // past the ring size means the word is damaged.
    const int nNext = nIndex & ~kRingWrapped;
    if (nNext >= nSlots)
        return records;
    const bool bWrapped = (nIndex & kRingWrapped) != 0;
    // Once wrapped, every slot is written and the oldest is the one about to be overwritten.
    // Otherwise only slots 0..nNext-1 hold records.
    const int nCount = bWrapped ? nSlots : nNext;
    int nSlot = bWrapped ? nNext : 0;
    records.reserve(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i, nSlot = NextSlot(nSlot, nSlots - 1))
        records.push_back(pRing[nSlot]);
    return records;
}

} // namespace

HistoryReading ReadingFromImage(const CorrectorImage& image, const std::string& strNode, const std::string& strDevice)
{
    HistoryReading reading;
    reading.strSerial = SerialText(image.m_Tech);
    reading.strNode = strNode;
    reading.strDevice = strDevice;
    reading.Tech = image.m_Tech;
    reading.Settings = image.m_Settings;
    reading.Indication = image.m_Indication;
    reading.bCurrent = image.m_bCurrentRead != 0;
    if (reading.bCurrent)
        reading.Current = image.m_Current;
    // Without an archive read, the Daily, Monthly and Events vectors stay empty.
    if (image.m_bArchiveRead)
    {
        reading.Daily = RingRecords(image.m_Daily, image.m_Indexes.DailyIndex, kDailySlots);
        reading.Monthly = RingRecords(image.m_Monthly, image.m_Indexes.MonthlyIndex, kMonthlySlots);
        reading.Events = RingRecords(image.m_Events, image.m_Indexes.EventsIndex, kEventSlots);
    }
    return reading;
}
