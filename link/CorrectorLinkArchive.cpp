// Archive records read in runs: several consecutive records (or event sectors) in one
// request, which saves a round trip per record on modems, GSM terminals and network
// gateways. Not every corrector allows it; the first refusal sends the reading back to
// one record per request for this corrector.

#include "link/CorrectorLink.h"

#include <cstring>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"

bool CCorrectorLink::UseArchiveRuns() const
{
    return Params().bFastArchive != 0 && m_bArchiveRunsRefused == 0;
}

int CCorrectorLink::ReadArchiveRun(uint16_t nStart, int nBytes, uint8_t* pDest, bool bCheck)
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
    if (outcome == ReadOutcome::Ok && bCheck && !CheckArchiveRun(nStart, nBytes, abRun, bRefused))
        return 0;
    if (bRefused && !m_Modbus.m_bUserStop)
    {
        // An exception, a reply of another length or none, or a run that does not hold
        // what its last record read alone holds: this corrector reads one record per
        // request. Said once; the caller reads the same slots again one by one.
        m_bArchiveRunsRefused = 1;
        LogText(link_text::kLogArchiveRunsRefused);
        return -1;
    }
    if (outcome != ReadOutcome::Ok || bRefused)
        return 0;
    // The slots take the run whole, never a part of it.
    std::lock_guard<std::mutex> lock(m_ImageLock);
    std::memcpy(pDest, abRun, static_cast<size_t>(nBytes));
    return 1;
}

bool CCorrectorLink::CheckArchiveRun(uint16_t nStart, int nBytes, const uint8_t* pRun, bool& bRefused)
{
    // A corrector may answer a run with the right byte count and a sound frame, yet with
    // the wrong records in it. The run's last record (sector) read alone must be the
    // same bytes.
    constexpr int kUnitBytes = 32;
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
