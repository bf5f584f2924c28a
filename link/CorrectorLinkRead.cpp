#include "link/CorrectorLink.h"

#include <chrono>
#include <cstring>

#include "device/ArchiveRing.h"
#include "device/ArchiveRuns.h"
#include "device/RegisterMap.h"
#include "link/LinkTexts.h"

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
    return ReadLoggedBlock(link_text::kLogTech, link_text::kPhaseTech, sizeof(TechParams), reg::kTech, &m_Image.m_Tech);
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
    m_bConnectDone = 0;
    {
        std::lock_guard<std::mutex> lock(m_ImageLock);
        std::memset(&m_Image, 0, sizeof(m_Image));
    }
    if (!EnsureConnection())
        return 0;
    if (!ReadIndication() || !ReadSettings() || !ReadIndexes() || !ReadTech())
        return 0;
    if (m_bReadArchive && !ReadWholeArchive(m_Image, 1))
        return 0;
    m_bNeedHwConnect = 0;
    m_bDeviceConnected = 1;
    m_bConnectDone = 1;
    {
        std::lock_guard<std::mutex> lock(m_ImageLock);
        m_Image.m_bConnected = 1;
    }
    if (m_bReadArchive)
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
        const int nPeriod = m_nPollPeriod;
        if (nPeriod == -1 || !m_bDeviceConnected)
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
                SetProgress(Format(link_text::kCountdown, nPeriod - i - nElapsed));
                if (WaitForStop(1000))
                    return 1;
            }
        }
        else
        {
            SetProgress(Format(link_text::kCountdown, 0));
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

    int nDone = 0;
    while (nDone < nCount)
    {
        // One record or sector per request, or with the fast reading a run of them
        // (CorrectorLinkArchive.cpp). The progress names the last one the request reads.
        const int nRecords =
            ArchiveRequestRecords(ring.nSlots, ring.nStep, ring.nRecordBytes, nSlot, nCount - nDone, UseArchiveRuns());
        if (bEvents)
            SetProgress(Format(link_text::kSectorOf, (nDone + nRecords) / 4, (nCount + 3) / 4));
        else
            SetProgress(Format(link_text::kRecordOf, nDone + nRecords, nCount));
        int nRead = 0;
        if (nRecords > ring.nStep)
            nRead = ReadArchiveRun(static_cast<uint16_t>(ring.nBase + ring.nRegsPerRecord * nSlot),
                                   ring.nRecordBytes * nRecords, ArchiveSlotBytes(image, nArchive, nSlot));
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
    return nDone;
}

int CCorrectorLink::ReadWholeArchive(CorrectorImage& image, int bFull)
{
    m_nRecordsRead = 0;
    if (!ReadIndexes())
        return 0;
    std::unique_lock<std::mutex> lock(m_ImageLock);
    if (&image != &m_Image)
        image.m_Indexes = m_Image.m_Indexes;
    lock.unlock();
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
    lock.lock();
    ComputeExtents(image);
    image.m_bArchiveRead = 1;
    return 1;
}
