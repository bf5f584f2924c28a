#include "link/CorrectorLink.h"

#include <chrono>
#include <cstring>

#include "device/ArchiveRing.h"
#include "device/ArchiveRuns.h"
#include "device/RegisterMap.h"
#include "link/ArchiveClock.h"
#include "link/LinkTexts.h"
#include "platform/FormatText.h"

namespace {

// The ring of one archive as the reading sees it.
struct ArchiveRing
{
    int nSlots;
    int nLast;
    int nStep;      // records per request: an events sector holds 4
    uint16_t nBase; // first register
    int nRegsPerRecord;
    int nRecordBytes;
};

const ArchiveRing kRings[3] = {
    {kDailySlots, kDailyLast, 1, reg::kDaily, reg::kDailyRegsPerRecord, sizeof(ArchiveRecord)},
    {kMonthlySlots, kMonthlyLast, 1, reg::kMonthly, reg::kMonthlyRegsPerRecord, sizeof(ArchiveRecord)},
    {kEventSlots, kEventsLast, 4, reg::kEvents, reg::kEventRegsPerRecord, sizeof(EventRecord)},
};

// A record's time stamp as one number that grows with time: 0 for an empty slot (all
// zeros, or erased), -1 for bytes that are no date at all.
int64_t StampKey(const DeviceStamp& s, int nMinute, int nSecond)
{
    if ((s.Day == 0 && s.Month == 0 && s.Year == 0) || (s.Day == 0xFF && s.Month == 0xFF && s.Year == 0xFF))
        return 0;
    if (s.Day < 1 || s.Day > 31 || s.Month < 1 || s.Month > 12 || s.Hour > 23 || nMinute > 59 || nSecond > 59)
        return -1;
    return ((((int64_t{s.Year} * 12 + s.Month) * 31 + s.Day) * 24 + s.Hour) * 60 + nMinute) * 60 + nSecond;
}

int64_t SlotKey(const CorrectorImage& image, int nArchive, int nSlot, DeviceStamp& stamp)
{
    if (nArchive == kArchiveEvents)
    {
        DeviceDateTime when{};
        std::memcpy(&when, &image.m_Events[nSlot].Stamp, sizeof(when));
        stamp = when.Stamp;
        return StampKey(when.Stamp, when.Minute, when.Second);
    }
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
    default:
        return reinterpret_cast<uint8_t*>(&image.m_Events[nSlot]);
    }
}

// The records are packed: their words are copied, never bound to references.
uint16_t IndexWord(const CorrectorImage& image, int nArchive)
{
    switch (nArchive)
    {
    case kArchiveDaily:
        return image.m_Indexes.DailyIndex;
    case kArchiveMonthly:
        return image.m_Indexes.MonthlyIndex;
    default:
        return image.m_Indexes.EventsIndex;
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

// NextSlot steps from nFrom to nTo around the ring.
int StepsBetween(int nFrom, int nTo, int nSlots)
{
    return ((nTo - nFrom) % nSlots + nSlots) % nSlots;
}

bool ValidArchive(int nArchive)
{
    return nArchive >= kArchiveDaily && nArchive <= kArchiveEvents;
}

} // namespace

// --- block reads --------------------------------------------------------------

int CCorrectorLink::ReadLoggedBlock(const char* pszLog, const char* pszPhase, int nBytes, uint16_t nStart, void* pDest)
{
    LogText(pszLog);
    SetPhase(pszPhase);
    return DeviceRead(nBytes, nStart, pDest);
}

int CCorrectorLink::ReadIndication()
{
    return ReadLoggedBlock(link_text::kLogIndication, link_text::kPhaseIndication, sizeof(IndicationParams),
                           reg::kIndication, &m_Image.m_Indication);
}

int CCorrectorLink::ReadSettings()
{
    return ReadLoggedBlock(link_text::kLogSettings, link_text::kPhaseSettings, sizeof(DeviceSettings), reg::kSettings,
                           &m_Image.m_Settings);
}

int CCorrectorLink::ReadIndexes()
{
    return ReadLoggedBlock(link_text::kLogIndexes, link_text::kPhaseIndexes, sizeof(ArchiveIndexes), reg::kIndexes,
                           &m_Image.m_Indexes);
}

int CCorrectorLink::ReadTech()
{
    if (!ReadLoggedBlock(link_text::kLogTech, link_text::kPhaseTech, sizeof(TechParams), reg::kTech, &m_Image.m_Tech))
        return 0;
    NoteDeviceClock(m_Image.m_Tech.Clock);
    return 1;
}

void CCorrectorLink::NoteDeviceClock(const DeviceDateTime& clock)
{
    m_nDeviceClock = DeviceSeconds(clock.Stamp, clock.Minute, clock.Second);
    m_DeviceClockAt = std::chrono::steady_clock::now();
}

int64_t CCorrectorLink::DeviceClockNow() const
{
    // The clock read last, moved on by our own steady clock, with room for the whole
    // seconds it was read in and for a corrector's clock that runs a little fast.
    constexpr int64_t kMarginSeconds = 120;
    if (m_nDeviceClock < 0)
        return -1;
    const auto elapsed = std::chrono::steady_clock::now() - m_DeviceClockAt;
    return m_nDeviceClock + std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() + kMarginSeconds;
}

int CCorrectorLink::StampAfterDeviceClock(int nArchive, const DeviceDateTime& when,
                                          std::chrono::steady_clock::time_point tRingRead)
{
    if (!StampAfterClock(nArchive, when, DeviceClockNow()))
        return 0;
    // The corrector's clock may have been set, or run faster than ours, since it was
    // read: before a record is called late the clock is read again, once per ring.
    if (m_DeviceClockAt < tRingRead)
    {
        DeviceDateTime clock{};
        if (!DeviceRead(sizeof(clock), reg::kTech, &clock))
            return -1;
        NoteDeviceClock(clock);
        return StampAfterClock(nArchive, when, DeviceClockNow()) ? 1 : 0;
    }
    return 1;
}

int CCorrectorLink::ReadCurrent()
{
    if (!ReadTech())
        return 0;
    if (!DeviceRead(sizeof(CurrentValues), reg::kCurrent, &m_Image.m_Current))
        return 0;
    std::lock_guard<std::mutex> lock(m_ImageLock);
    m_Image.m_bCurrentRead = 1;
    return 1;
}

// --- operation 0 ----------------------------------------------------------------

int CCorrectorLink::ConnectSequence()
{
    m_Modbus.m_bConnectDone = 0;
    {
        std::lock_guard<std::mutex> lock(m_ImageLock);
        std::memset(&m_Image, 0, sizeof(m_Image));
    }
    if (!EnsureConnection())
        return 0;
    if (!ReadIndication() || !ReadSettings() || !ReadIndexes() || !ReadTech())
        return 0;
    const bool bReadArchive = Params().bReadArchive != 0;
    if (bReadArchive && !ReadWholeArchive(1))
        return 0;
    m_bNeedHwConnect = 0;
    m_Modbus.m_bDeviceConnected = 1;
    m_Modbus.m_bConnectDone = 1;
    {
        std::lock_guard<std::mutex> lock(m_ImageLock);
        m_Image.m_bConnected = 1;
    }
    if (bReadArchive)
        ArchiveReadDone();
    return 1;
}

// --- operation 10 -----------------------------------------------------------------

int CCorrectorLink::PollCurrent()
{
    using std::chrono::seconds;
    using std::chrono::steady_clock;
    for (;;)
    {
        const auto t0 = std::chrono::floor<seconds>(steady_clock::now());
        SetProgress("");
        const int nRead = ReadCurrent();
        if (m_bCurrentReport)
        {
            std::string strBody;
            BuildCurrentValuesReport(m_Image, strBody);
            if (!BuildReportPage(strBody, false, "71"))
                return 0;
            ShowReportPage();
        }
        SetPhase("");
        if (!nRead)
            return 0;
        const int nPeriod = m_Poll.nPollPeriod;
        if (nPeriod == -1 || !m_Modbus.m_bDeviceConnected)
            return 1;

        // The seconds component of the time since t0, as the corrector's clock shows
        // it: a reading longer than a minute counts modulo 60.
        const auto tNow = std::chrono::floor<seconds>(steady_clock::now());
        const int nElapsed = static_cast<int>((tNow - t0).count() % 60);
        if (nElapsed >= nPeriod)
            continue;
        if (nPeriod - nElapsed > 1)
        {
            for (int i = 0; i < nPeriod - nElapsed; ++i)
            {
                SetProgress(FormatText(link_text::kCountdown, nPeriod - i - nElapsed));
                if (WaitForStop(1000))
                    return 1;
            }
        }
        else
        {
            SetProgress(FormatText(link_text::kCountdown, 0));
            if (WaitForStop((nPeriod - nElapsed) * 1000))
                return 1;
        }
    }
}

// --- archive reading ----------------------------------------------------------------

int CCorrectorLink::ReadArchiveSlots(CorrectorImage& image, int nArchive, int nSlot, int nCount)
{
    if (!ValidArchive(nArchive))
    {
        m_Host.MessageBox(link_text::kBadArchive, link_text::kCaptionError, MsgIcon::Error);
        return 0;
    }
    const ArchiveRing& ring = kRings[nArchive - 1];
    if (nSlot < 0 || nCount < 0 || nSlot + nCount > ring.nSlots)
        return 0; // would run past the image's slots
    const uint16_t nStart = static_cast<uint16_t>(ring.nBase + ring.nRegsPerRecord * nSlot);
    return DeviceRead(ring.nRecordBytes * nCount, nStart, ArchiveSlotBytes(image, nArchive, nSlot));
}

int CCorrectorLink::ReadArchive(CorrectorImage& image, int nArchive, int bFull)
{
    if (!ValidArchive(nArchive))
    {
        m_Host.MessageBox(link_text::kBadArchive, link_text::kCaptionError, MsgIcon::Error);
        return 0;
    }
    const ArchiveRing& ring = kRings[nArchive - 1];
    const bool bEvents = nArchive == kArchiveEvents;
    LogText(link_text::kLogArchive[nArchive - 1]);
    SetPhase(link_text::kPhaseArchive[nArchive - 1]);

    const uint16_t nWord = IndexWord(image, nArchive);
    const bool bWrapped = (nWord & kRingWrapped) != 0;
    // A damaged index word must not lead the reading past the ring.
    const int nNext = (nWord & ~kRingWrapped) % ring.nSlots;

    int nSlot = 0;
    int nCount = 0;
    if (!bFull && image.m_bArchiveRead)
    {
        // Only what is new since the last reading; event sectors start at multiples of 4.
        int nLast = (LastReadWord(image, nArchive) & ~kRingWrapped) % ring.nSlots;
        if (bEvents && nLast != nNext)
            while (nLast % 4 != 0)
                nLast = PrevSlot(nLast, ring.nLast);
        nSlot = nLast;
        nCount = StepsBetween(nLast, nNext, ring.nSlots);
    }
    else
    {
        int nStart = bWrapped ? nNext : 0;
        nCount = bWrapped ? ring.nSlots : nNext;
        if (bEvents && nStart % 4 != 0)
        {
            while (nStart % 4 != 0)
                nStart = PrevSlot(nStart, ring.nLast);
            nCount = bWrapped ? ring.nSlots : StepsBetween(nStart, nNext, ring.nSlots);
        }
        nSlot = nStart;
    }
    if (nCount == 0)
        return -1;

    const int nFirstSlot = nSlot;
    int nDone = 0;
    bool bRunChecked = false;
    while (nDone < nCount)
    {
        // One record or sector per request, or with the fast reading a run of them
        // (CorrectorLinkArchive.cpp). The progress names the last one the request reads.
        const int nRecords =
            ArchiveRequestRecords(ring.nSlots, ring.nStep, ring.nRecordBytes, nSlot, nCount - nDone, UseArchiveRuns());
        if (bEvents)
            SetProgress(FormatText(link_text::kSectorOf, (nDone + nRecords) / 4, (nCount + 3) / 4));
        else
            SetProgress(FormatText(link_text::kRecordOf, nDone + nRecords, nCount));
        int nRead = 0;
        if (nRecords > ring.nStep)
        {
            nRead =
                ReadArchiveRun(static_cast<uint16_t>(ring.nBase + ring.nRegsPerRecord * nSlot),
                               ring.nRecordBytes * nRecords, ArchiveSlotBytes(image, nArchive, nSlot), !bRunChecked);
            bRunChecked = true;
        }
        else
            nRead = ReadArchiveSlots(image, nArchive, nSlot, nRecords);
        if (nRead < 0)
            continue; // the run was refused: the same slots again, one by one
        if (nRead == 0)
            return 0;
        nDone += nRecords;
        for (int i = 0; i < nRecords; ++i)
            nSlot = NextSlot(nSlot, ring.nLast);
    }
    // A whole wrapped ring runs from its oldest record at nNext, whatever slot the reading
    // started at (an events sector may begin with the newest records).
    // Whole sectors may reach past the newest event into slots of the lap before, which
    // are older by right: only the slots up to the newest record are judged.
    const bool bWholeWrapped = (bFull || !image.m_bArchiveRead) && bWrapped;
    if (!CheckArchiveDates(image, nArchive, bWholeWrapped ? nNext : nFirstSlot, std::min(nDone, nCount)))
        return 0;
    return nDone;
}

bool CCorrectorLink::CheckArchiveDates(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount)
{
    // In the order the ring was read every date comes after the one before it (events
    // may share a second) and none after the corrector's clock; a record that does not
    // fit is read again alone, and one that still does not fit is kept as read and said.
    // Empty slots are passed over.
    const ArchiveRing& ring = kRings[nArchive - 1];
    const bool bEvents = nArchive == kArchiveEvents;
    const auto tRingRead = std::chrono::steady_clock::now();
    // 1 fits, 0 does not, -1 the clock could not be read.
    auto fits = [&](int nSlot, int64_t nKey, int64_t nPrev) {
        if (nKey <= 0 || (bEvents ? nKey < nPrev : nKey <= nPrev))
            return 0;
        const int nLate = StampAfterDeviceClock(nArchive, SlotWhen(image, nArchive, nSlot), tRingRead);
        return nLate < 0 ? -1 : 1 - nLate;
    };
    int64_t nPrev = 0;
    int nSlot = nFirstSlot;
    for (int i = 0; i < nCount; ++i, nSlot = NextSlot(nSlot, ring.nLast))
    {
        DeviceStamp stamp{};
        int64_t nKey = SlotKey(image, nArchive, nSlot, stamp);
        if (nKey == 0)
            continue;
        int nFits = fits(nSlot, nKey, nPrev);
        if (nFits < 0)
            return false;
        if (nFits == 0)
        {
            if (!ReadArchiveSlots(image, nArchive, bEvents ? nSlot - nSlot % 4 : nSlot, ring.nStep))
                return false;
            nKey = SlotKey(image, nArchive, nSlot, stamp);
            if (nKey == 0)
                continue;
            nFits = fits(nSlot, nKey, nPrev);
            if (nFits < 0)
                return false;
            if (nFits == 0)
            {
                ++m_nMisplacedRecords;
                LogText(FormatText(link_text::kLogRecordMisplaced, nSlot, link_text::kArchiveOfName[nArchive - 1],
                                   stamp.Day, stamp.Month, stamp.Year, stamp.Hour));
                continue;
            }
        }
        nPrev = nKey;
    }
    return true;
}

int CCorrectorLink::ReadWholeArchive(int bFull)
{
    CorrectorImage& image = m_Image;
    m_nRecordsRead = 0;
    m_nMisplacedRecords = 0;
    if (!ReadIndexes())
        return 0;
    std::unique_lock<std::mutex> lock(m_ImageLock, std::defer_lock);
    for (int nArchive = kArchiveDaily; nArchive <= kArchiveEvents; ++nArchive)
    {
        const int nRead = ReadArchive(image, nArchive, bFull);
        if (nRead == 0)
            return 0;
        if (nRead > 0)
        {
            m_nRecordsRead += nRead;
            lock.lock();
            SetLastReadWord(image, nArchive, IndexWord(image, nArchive));
            lock.unlock();
        }
    }
    if (m_nMisplacedRecords > 0)
        LogText(FormatText(link_text::kLogMisplacedTotal, m_nMisplacedRecords));
    lock.lock();
    ComputeExtents(image);
    image.m_bArchiveRead = 1;
    return 1;
}
