#include "link/CorrectorLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "device/ArchiveRing.h"
#include "device/ArchiveRuns.h"
#include "device/RegisterMap.h"
#include "link/ArchiveClock.h"
#include "link/ArchiveSlots.h"
#include "link/LinkTexts.h"
#include "platform/FormatText.h"

namespace {

bool ValidArchive(int nArchive)
{
    return nArchive >= kArchiveDaily && nArchive <= kArchiveEvents;
}

bool HasEmptySlot(const CorrectorImage& image, int nArchive, int nSlot, int nCount)
{
    const ArchiveRing& ring = RingOf(nArchive);
    for (int i = 0; i < nCount; ++i, nSlot = NextSlot(nSlot, ring.nLast))
    {
        DeviceStamp stamp{};
        if (SlotKey(image, nArchive, nSlot, stamp) == 0)
            return true;
    }
    return false;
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
    m_DeviceClock = clock;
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
        m_Host.ArchiveReadDone();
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
            m_Host.CurrentRead(); // the host builds and shows the page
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
    const ArchiveRing& ring = RingOf(nArchive);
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
    const ArchiveRing& ring = RingOf(nArchive);
    const bool bEvents = nArchive == kArchiveEvents;
    LogText(link_text::kLogArchive[nArchive - 1]);
    SetPhase(link_text::kPhaseArchive[nArchive - 1]);

    const uint16_t nWord = IndexWord(image, nArchive);
    const bool bWrapped = (nWord & kRingWrapped) != 0;
    // A damaged index word must not lead the reading past the ring.
    const int nNext = (nWord & ~kRingWrapped) % ring.nSlots;
    const bool bWhole = bFull || !image.m_bArchiveRead;

    int nSlot = 0;
    int nCount = 0;
    if (!bWhole)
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
    if (!ReadRingStretch(image, nArchive, nSlot, nCount))
        return 0;
    // Records written while the ring was read: the image takes the ring as the index
    // words stand once they stop moving.
    if (!CatchUpRing(image, nArchive))
        return 0;
    const uint16_t nNewWord = IndexWord(image, nArchive);
    const bool bNewWrapped = (nNewWord & kRingWrapped) != 0;
    const int nNewNext = (nNewWord & ~kRingWrapped) % ring.nSlots;
    // A whole wrapped ring runs from its oldest record at the next slot, whatever slot the
    // reading started at (an events sector may begin with the newest records). Whole
    // sectors may reach past the newest event into slots of the lap before, which are
    // older by right: only the slots up to the newest record are judged.
    int nCheckFirst = nFirstSlot;
    int nCheckCount = 0;
    if (bWhole)
    {
        nCheckFirst = bNewWrapped ? nNewNext : 0;
        nCheckCount = bNewWrapped ? ring.nSlots : nNewNext;
    }
    else
    {
        nCheckCount = StepsBetween(nFirstSlot, nNewNext, ring.nSlots);
        if (nCheckCount == 0)
            nCheckCount = ring.nSlots;
    }
    if (!CheckArchiveDates(image, nArchive, nCheckFirst, nCheckCount))
        return 0;
    // Records read, whole sectors of events counted whole.
    return bEvents ? (nCount + 3) / 4 * 4 : nCount;
}

bool CCorrectorLink::ReadRingStretch(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount)
{
    // The ends of every run are checked as it is read; of the units inside the runs
    // one, picked at random once the stretch is read, is read alone as well.
    for (;;)
    {
        std::vector<int> inside;
        if (!ReadStretchRuns(image, nArchive, nFirstSlot, nCount, inside))
            return false;
        if (inside.empty())
            return true;
        const int nSample = inside[std::uniform_int_distribution<size_t>(0, inside.size() - 1)(m_Sampler)];
        bool bRefused = false;
        if (!CheckRunSample(image, nArchive, nSample, bRefused))
            return false;
        if (!bRefused)
            return true;
        // The runs held what the corrector does not: every slot of the stretch again,
        // one by one, from a quiet line on.
        RefuseArchiveRuns();
        m_Modbus.SettleNext();
    }
}

bool CCorrectorLink::ReadStretchRuns(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount,
                                     std::vector<int>& inside)
{
    const ArchiveRing& ring = RingOf(nArchive);
    const bool bEvents = nArchive == kArchiveEvents;
    int nSlot = nFirstSlot;
    int nDone = 0;
    // Runs of records are each checked: the first run of the stretch (and one that starts
    // again at the ring's first slot) against its last unit read alone, every later one
    // by starting with the unit read last, which must come back the same.
    bool bAfterRun = false;
    while (nDone < nCount)
    {
        // One record or sector per request, or with the fast reading a run of them
        // (CorrectorLinkArchive.cpp). The progress names the last one the request reads.
        const bool bOverlap = bAfterRun && nSlot >= ring.nStep && UseArchiveRuns();
        const int nRunSlot = bOverlap ? nSlot - ring.nStep : nSlot;
        const int nBack = bOverlap ? ring.nStep : 0;
        const int nRecords = ArchiveRequestRecords(ring.nSlots, ring.nStep, ring.nRecordBytes, nRunSlot,
                                                   nCount - nDone + nBack, UseArchiveRuns());
        const int nNew = nRecords - nBack;
        if (bEvents)
            SetProgress(FormatText(link_text::kSectorOf, (nDone + nNew) / 4, (nCount + 3) / 4));
        else
            SetProgress(FormatText(link_text::kRecordOf, std::min(nDone + nNew, nCount), nCount));
        int nRead = 0;
        if (nRecords > ring.nStep && nNew > 0)
        {
            std::vector<uint8_t> overlap;
            if (bOverlap)
            {
                const uint8_t* pBefore = ArchiveSlotBytes(image, nArchive, nRunSlot);
                overlap.assign(pBefore, pBefore + ring.nStep * ring.nRecordBytes);
            }
            nRead = ReadArchiveRun(static_cast<uint16_t>(ring.nBase + ring.nRegsPerRecord * nRunSlot),
                                   ring.nRecordBytes * nRecords, ArchiveSlotBytes(image, nArchive, nRunSlot), !bOverlap,
                                   bOverlap ? overlap.data() : nullptr);
            bAfterRun = true;
            for (int nUnit = 1; nRead > 0 && nUnit + 1 < nRecords / ring.nStep; ++nUnit)
                inside.push_back(nRunSlot + nUnit * ring.nStep);
            if (nRead > 0 && HasEmptySlot(image, nArchive, nSlot, std::min(nNew, nCount - nDone)))
            {
                // The stretch is the filled part of the ring: an empty slot in a run is
                // the run's fault.
                RefuseArchiveRuns();
                nRead = -1;
            }
        }
        else
        {
            nRead = ReadArchiveSlots(image, nArchive, nSlot, ring.nStep);
            bAfterRun = false;
        }
        if (nRead < 0)
        {
            // A run was refused or found unsound: every slot of the stretch again, one
            // by one, the runs before it included.
            nSlot = nFirstSlot;
            nDone = 0;
            bAfterRun = false;
            inside.clear();
            continue;
        }
        if (nRead == 0)
            return false;
        const int nStepped = nRecords > ring.nStep && nNew > 0 ? nNew : ring.nStep;
        nDone += nStepped;
        for (int i = 0; i < nStepped; ++i)
            nSlot = NextSlot(nSlot, ring.nLast);
    }
    return true;
}

bool CCorrectorLink::CatchUpRing(CorrectorImage& image, int nArchive)
{
    const ArchiveRing& ring = RingOf(nArchive);
    constexpr int kRounds = 4;
    for (int nRound = 0; nRound < kRounds; ++nRound)
    {
        ArchiveIndexes indexes{};
        if (!DeviceRead(sizeof(indexes), reg::kIndexes, &indexes))
            return false;
        const uint16_t nOld = IndexWord(image, nArchive);
        const uint16_t nNew = IndexWordOf(indexes, nArchive);
        if (nOld == nNew)
            return true;
        int nFrom = (nOld & ~kRingWrapped) % ring.nSlots;
        const int nTo = (nNew & ~kRingWrapped) % ring.nSlots;
        while (nFrom % ring.nStep != 0)
            nFrom = PrevSlot(nFrom, ring.nLast);
        int nMoved = StepsBetween(nFrom, nTo, ring.nSlots);
        if (nMoved == 0)
            nMoved = ring.nSlots; // a whole lap, or a ring that wrapped meanwhile
        LogText(FormatText(link_text::kLogRingMoved, link_text::kArchiveOfName[nArchive - 1], nMoved));
        if (!ReadRingStretch(image, nArchive, nFrom, nMoved))
            return false;
        std::lock_guard<std::mutex> lock(m_ImageLock);
        SetIndexWord(image, nArchive, nNew);
    }
    m_Host.MessageBox(FormatText(link_text::kRingKeepsMoving, link_text::kArchiveOfName[nArchive - 1]),
                      link_text::kCaptionError, MsgIcon::Error);
    return false;
}

int CCorrectorLink::ReadWholeArchive(int bFull)
{
    CorrectorImage& image = m_Image;
    m_nRecordsRead = 0;
    m_nMisplacedRecords = 0;
    m_bArchiveReadInOp = true;
    m_bClockBehindSaid = false;
    if (!ReadIndexes())
        return 0;
    // Reads are widened so that a late copy of a reply never passes for the next one;
    // a corrector that answers a read reaching into the next record otherwise than the
    // record alone is read as asked.
    if (!EnterTransport())
        return 0;
    const int nProbed = m_Modbus.ProbeWidening(m_Modbus.NetNum(), reg::kDaily, reg::kDailyRegsPerRecord);
    LeaveTransport();
    if (!nProbed)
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
