// Archive records read in runs: several consecutive records (or event sectors) in one
// request, which saves a round trip per record on modems, GSM terminals and network
// gateways. Not every corrector allows it; the first refusal sends the reading back to
// one record per request for this corrector.

#include "link/CorrectorLink.h"

#include <cstring>

#include "device/RegisterMap.h"
#include "link/ArchiveSlots.h"
#include "link/LinkTexts.h"

namespace {

// A daily or monthly record, or a sector of four events: what one slot-by-slot request reads.
constexpr int kRunUnitBytes = 32;

} // namespace

bool CCorrectorLink::UseArchiveRuns() const
{
    return Params().bFastArchive != 0 && m_bArchiveRunsRefused == 0;
}

int CCorrectorLink::ReadArchiveRun(uint16_t nStart, int nBytes, uint8_t* pDest, bool bCheck, const uint8_t* pOverlap)
{
    uint8_t abRun[kMaxReadBytes];
    if (nBytes <= 0 || nBytes > kMaxReadBytes || nBytes % 2 != 0)
        return 0;
    if (!EnterTransport())
        return 0;
    const ReadOutcome outcome =
        m_Modbus.TryReadRegisters(m_Modbus.NetNum(), nStart, static_cast<uint16_t>(nBytes / 2), abRun, sizeof(abRun));
    LeaveTransport();
    bool bRefused = outcome == ReadOutcome::Refused;
    // A run after another starts with the unit read last: it must come back the same.
    if (outcome == ReadOutcome::Ok && pOverlap != nullptr && std::memcmp(abRun, pOverlap, kRunUnitBytes) != 0)
        bRefused = true;
    if (outcome == ReadOutcome::Ok && !bRefused && bCheck && !CheckArchiveRun(nStart, nBytes, abRun, bRefused))
        return 0;
    if (bRefused && !m_Modbus.m_bUserStop)
    {
        // An exception, a reply of another length or none, or a run that does not hold
        // what its last record read alone holds or what the run before it ended with:
        // this corrector reads one record per request. The caller reads the slots again
        // one by one.
        RefuseArchiveRuns();
        return -1;
    }
    if (outcome != ReadOutcome::Ok || bRefused)
        return 0;
    // The slots take the run whole, never a part of it.
    std::lock_guard<std::mutex> lock(m_ImageLock);
    std::memcpy(pDest, abRun, static_cast<size_t>(nBytes));
    return 1;
}

void CCorrectorLink::RefuseArchiveRuns()
{
    // Said once for the corrector.
    if (m_bArchiveRunsRefused.exchange(1) == 0)
        LogText(link_text::kLogArchiveRunsRefused);
}

bool CCorrectorLink::CheckArchiveRun(uint16_t nStart, int nBytes, const uint8_t* pRun, bool& bRefused)
{
    // A corrector may answer a run with the right byte count and a sound frame, yet with
    // the wrong records in it. The run's last record (sector) read alone must be the
    // same bytes.
    constexpr int kUnitBytes = kRunUnitBytes;
    uint8_t abLast[kUnitBytes];
    const uint16_t nLastStart = static_cast<uint16_t>(nStart + (nBytes - kUnitBytes) / 2);
    if (!EnterTransport())
        return false;
    const ReadOutcome outcome =
        m_Modbus.TryReadRegisters(m_Modbus.NetNum(), nLastStart, kUnitBytes / 2, abLast, sizeof(abLast));
    LeaveTransport();
    if (outcome == ReadOutcome::Failed)
        return false;
    bRefused = outcome == ReadOutcome::Refused || std::memcmp(abLast, pRun + nBytes - kUnitBytes, kUnitBytes) != 0;
    return true;
}

bool CCorrectorLink::CheckRunSample(CorrectorImage& image, int nArchive, int nSlot, bool& bRefused)
{
    const ArchiveRing& ring = RingOf(nArchive);
    const int nBytes = ring.nStep * ring.nRecordBytes;
    const uint8_t* pHeld = ArchiveSlotBytes(image, nArchive, nSlot);
    const uint16_t nStart = static_cast<uint16_t>(ring.nBase + ring.nRegsPerRecord * nSlot);
    uint8_t abAlone[kRunUnitBytes];
    if (nBytes != kRunUnitBytes)
        return false;
    bRefused = false;
    // A first difference may be the line's (a stray frame): the unit is read once more
    // on a quiet line, and only that answer judges the run.
    for (int nTry = 0; nTry < 2; ++nTry)
    {
        if (nTry > 0)
            m_Modbus.SettleNext();
        if (!EnterTransport())
            return false;
        const ReadOutcome outcome =
            m_Modbus.TryReadRegisters(m_Modbus.NetNum(), nStart, static_cast<uint16_t>(nBytes / 2), abAlone, nBytes);
        LeaveTransport();
        if (outcome == ReadOutcome::Failed)
            return false;
        if (outcome == ReadOutcome::Ok && std::memcmp(abAlone, pHeld, static_cast<size_t>(nBytes)) == 0)
            return true;
    }
    bRefused = true;
    return true;
}
