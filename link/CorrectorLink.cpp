#include "link/CorrectorLink.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"

CCorrectorLink::CCorrectorLink(ILinkHost& host, IProfile& profile) : m_Host(host), m_Profile(profile)
{
}

CCorrectorLink::~CCorrectorLink()
{
    // The worker uses this object to its last line: it must be gone before anything else.
    EndThreads();
    ReleaseTransport();
}

// --- texts handed to the UI thread -------------------------------------------

std::string CCorrectorLink::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strStatus;
}

std::string CCorrectorLink::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strProgress;
}

std::string CCorrectorLink::GetPhase() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strPhase;
}

std::string CCorrectorLink::GetLastEvent() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strLastEvent;
}

std::string CCorrectorLink::GetNodeCaption() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strNodeCaption;
}

std::string CCorrectorLink::GetDeviceCaption() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strDeviceCaption;
}

void CCorrectorLink::SetStatus(const std::string& strText)
{
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        if (m_strStatus == strText)
            return;
        m_strStatus = strText;
    }
    if (m_Host.IsWindowReady())
        m_Host.ArmTimer(TimerId::Status);
}

void CCorrectorLink::SetProgress(const std::string& strText)
{
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strProgress = strText;
    }
    m_Host.ArmTimer(TimerId::Progress);
}

void CCorrectorLink::SetPhase(const std::string& strText)
{
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strPhase = strText;
    }
    m_Host.ArmTimer(TimerId::Phase);
}

// The flag and m_Modbus.m_bUserStop are set and read in opposite order by the two threads
// (sequentially consistent atomics): either the worker sees the stop and makes no
// call, or the stopping thread sees the flag and aborts the call.
bool CCorrectorLink::EnterTransport()
{
    m_bInTransport = true;
    if (m_Modbus.m_bUserStop)
    {
        m_bInTransport = false;
        return false;
    }
    return true;
}

void CCorrectorLink::LeaveTransport()
{
    m_bInTransport = false;
    // What the request failed with is told once, as it returns.
    for (const RequestFailure& failure : m_Modbus.TakeFailures())
        m_Host.MessageBox(failure.strText, failure.strCaption, failure.icon);
}

int32_t CCorrectorLink::AbortTransportCall()
{
    if (!m_Modbus.Transport() || !m_bInTransport)
        return 0;
    m_nLastAbortNs = std::chrono::steady_clock::now().time_since_epoch().count();
    return m_Modbus.Transport()->Abort();
}

void CCorrectorLink::OutwaitEarlierAbort()
{
    const int64_t nAbortNs = m_nLastAbortNs;
    if (nAbortNs == 0)
        return;
    const auto abortAt = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(nAbortNs));
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - abortAt).count();
    // A little past the window, so the transport's own clock has it behind too.
    const int64_t nLeft = kLateAbortWindowMs + 5 - passed;
    if (nLeft > 0)
        WaitForStop(static_cast<int>(nLeft));
}

int CCorrectorLink::DeviceRead(int nBytes, uint16_t nStart, void* pDest)
{
    // The block is read aside and stored in one step under the image lock: the window
    // copies the image at any moment and must never see a block half written.
    std::vector<uint8_t> block(static_cast<size_t>(nBytes > 0 ? nBytes : 0));
    if (!EnterTransport())
        return 0;
    const int nResult = m_Modbus.ReadBlock(m_Modbus.NetNum(), nBytes, nStart, block.data());
    LeaveTransport();
    if (nResult && !block.empty())
    {
        std::lock_guard<std::mutex> lock(m_ImageLock);
        std::memcpy(pDest, block.data(), block.size());
    }
    return nResult;
}

void CCorrectorLink::NoteBroadcastWrite(int nResult)
{
    // A write to address 0 "succeeds" as soon as it is sent: say that nobody confirmed it.
    if (!nResult || m_Modbus.NetNum() != kBroadcastAddress)
        return;
    m_bBroadcastWritten = true;
    LogText(link_text::kLogBroadcastWrite);
}

int CCorrectorLink::DeviceWrite(int nBytes, uint16_t nStart, const void* pSource)
{
    if (!EnterTransport())
        return 0;
    const int nResult = m_Modbus.WriteBlock(m_Modbus.NetNum(), nBytes, nStart, pSource);
    LeaveTransport();
    NoteBroadcastWrite(nResult);
    return nResult;
}

int CCorrectorLink::DeviceCommand(uint16_t nRegister, uint16_t nKey)
{
    if (!EnterTransport())
        return 0;
    const int nResult = m_Modbus.WriteCommand(nRegister, nKey);
    LeaveTransport();
    NoteBroadcastWrite(nResult);
    return nResult;
}

bool CCorrectorLink::WaitForStop(int nMs)
{
    if (m_Modbus.m_bUserStop)
        return true;
    // The stop event wakes us at once; m_Modbus.m_bUserStop alone is looked at every few ms
    // because a stop may arrive without the event (Stop() before StopWorker()).
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    for (;;)
    {
        const auto tNow = std::chrono::steady_clock::now();
        if (tNow >= tEnd)
            return m_Modbus.m_bUserStop != 0;
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tNow).count();
        if (m_hStopEvent.Wait(static_cast<int>(nLeft < 50 ? nLeft : 50)))
            return true;
        if (m_Modbus.m_bUserStop)
            return true;
    }
}

Outcome CCorrectorLink::LastOutcome() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_LastOutcome;
}

CorrectorImage CCorrectorLink::CopyImage() const
{
    std::lock_guard<std::mutex> lock(m_ImageLock);
    return m_Image;
}
