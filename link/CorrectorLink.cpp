#include "link/CorrectorLink.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"

namespace {

constexpr int kMenuHandOverDelayMs = 500;
constexpr int kStartSettleMs = 25;
constexpr int kStopPollMs = 10;
constexpr int kGentleStopMs = 300;

} // namespace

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

std::string CCorrectorLink::GetReportPage() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strReportPage;
}

void CCorrectorLink::SetReportPage(const std::string& strPage)
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    m_strReportPage = strPage;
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

// --- starting and stopping the worker ------------------------------------------

int CCorrectorLink::Connect()
{
    return StartOp(opConnect);
}

int CCorrectorLink::StartOp(int nOperation)
{
    return HandOver(nOperation, false);
}

int CCorrectorLink::StartMenuStateRead()
{
    return HandOver(opReadState, true);
}

int CCorrectorLink::StartOperation()
{
    return HandOver(m_nOperation, false);
}

bool CCorrectorLink::IsStopAsked() const
{
    // A start that waits for the running operation to end is not stopped by that end.
    if (m_nNextOp >= 0)
        return m_bNextStopped;
    return m_Modbus.m_bUserStop != 0;
}

int CCorrectorLink::HandOver(int nOperation, bool bMenu)
{
    m_nOperation = nOperation;
    if (!m_pWorker.joinable())
    {
        try
        {
            m_pWorker = std::thread(&CCorrectorLink::WorkerLoop, this);
        }
        catch (const std::system_error&)
        {
            return 0;
        }
    }
    bool bStopRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_WorkLock);
        // An operation in its last steps (idle already, its end being said) is not stopped.
        if (m_bInOperation && m_bRunning)
        {
            // Let a worker that is between requests (a poll wait) end by itself first:
            // breaking a request in the transport would also fail the next operation's
            // first request, and a request on a healthy line ends within the gentle
            // time anyway. The watcher breaks it only after that.
            bStopRunning = true;
            m_Modbus.m_bUserStop = 1;
            m_hStopEvent.Set();
            m_nGentleFor = m_nOpSeq;
        }
        m_nNextOp = nOperation;
        m_bNextMenu = bMenu;
        m_bNextStopped = false;
        if (bMenu)
            m_hStatusMenu = true;
        // Busy from the moment the start returns, so a caller that waits for an idle link
        // never mistakes a worker that has not yet begun for one that has finished.
        m_bRunning = 1;
    }
    m_WorkCv.notify_all();
    if (bStopRunning)
    {
        m_Host.CancelPendingMessages();
        StartWatcher();
    }
    return 1;
}

void CCorrectorLink::StartWatcher()
{
    if (m_Watcher.joinable())
        return;
    try
    {
        m_Watcher = std::thread(&CCorrectorLink::WatcherLoop, this);
    }
    catch (const std::system_error&)
    {
        // Without it the stopped operation ends when its request does.
    }
}

void CCorrectorLink::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_WorkLock);
    for (;;)
    {
        m_WorkCv.wait(lock, [&] { return m_bQuit || m_nNextOp >= 0; });
        if (m_bQuit)
            return;
        const int nOperation = m_nNextOp;
        const bool bMenu = m_bNextMenu;
        // The stop flags belong to this operation from here on: a stop asked for before
        // it began stops it at once.
        if (m_bNextStopped)
        {
            m_Modbus.m_bUserStop = 1;
            m_hStopEvent.Set();
        }
        else
        {
            m_hStopEvent.Reset();
            m_Modbus.m_bUserStop = 0;
        }
        m_nNextOp = -1;
        m_bNextStopped = false;
        m_bInOperation = true;
        ++m_nOpSeq;
        m_nLastResult = 0;
        lock.unlock();
        WorkerMain(nOperation, bMenu);
        lock.lock();
        m_bInOperation = false;
        m_WorkCv.notify_all();
    }
}

void CCorrectorLink::WatcherLoop()
{
    std::unique_lock<std::mutex> lock(m_WorkLock);
    for (;;)
    {
        m_WorkCv.wait(lock, [&] { return m_bQuit || m_nGentleFor != 0; });
        if (m_bQuit)
            return;
        const uint64_t nOp = m_nGentleFor;
        const auto ended = [&] { return m_bQuit || !m_bInOperation || m_nOpSeq != nOp; };
        if (!m_WorkCv.wait_for(lock, std::chrono::milliseconds(kGentleStopMs), ended))
        {
            // Still running: break its request, and keep releasing a message box or the
            // menu hand-over it may wait on until it has ended. The stop and the abort go
            // under the lock, so neither reaches the operation that follows.
            m_Modbus.m_bUserStop = 1;
            m_hStopEvent.Set();
            AbortTransportCall();
            lock.unlock();
            m_Host.CancelPendingMessages();
            lock.lock();
            while (!m_WorkCv.wait_for(lock, std::chrono::milliseconds(kStopPollMs), ended))
            {
                m_hStopEvent.Set();
                lock.unlock();
                m_Host.CancelPendingMessages();
                lock.lock();
            }
        }
        if (m_nGentleFor == nOp)
            m_nGentleFor = 0;
    }
}

void CCorrectorLink::AskStop()
{
    std::lock_guard<std::mutex> lock(m_WorkLock);
    if (m_nNextOp >= 0)
        m_bNextStopped = true;
    m_Modbus.m_bUserStop = 1;
    m_hStopEvent.Set();
}

bool CCorrectorLink::IsWorkerIdle()
{
    std::lock_guard<std::mutex> lock(m_WorkLock);
    return !m_bInOperation && m_nNextOp < 0;
}

void CCorrectorLink::WaitIdle()
{
    if (OnWorker())
        return;
    std::unique_lock<std::mutex> lock(m_WorkLock);
    m_WorkCv.wait(lock, [&] { return !m_bInOperation && m_nNextOp < 0; });
}

bool CCorrectorLink::OnWorker() const
{
    return m_pWorker.get_id() == std::this_thread::get_id();
}

void CCorrectorLink::EndRunningWorker()
{
    if (m_bRunning && !OnWorker())
    {
        // The gentle stop a start makes, waited out here (see HandOver).
        AskStop();
        m_Host.CancelPendingMessages();
        std::unique_lock<std::mutex> lock(m_WorkLock);
        m_WorkCv.wait_for(lock, std::chrono::milliseconds(kGentleStopMs),
                          [&] { return !m_bInOperation && m_nNextOp < 0; });
    }
    StopWorker(true);
}

void CCorrectorLink::StopWorker(bool bWait)
{
    if (m_bRunning)
    {
        AskStop();
        AbortTransportCall();
        m_Host.CancelPendingMessages();
    }
    if (!bWait || !m_pWorker.joinable())
        return;
    if (OnWorker())
        return; // asked from inside the worker (a message box callback): it ends by itself

    // Never block outright on the worker: it may be waiting for this very thread (a
    // message box, the menu hand-over), so keep releasing such waits until it is done.
    while (!IsWorkerIdle())
    {
        if (m_Modbus.m_bUserStop)
            m_hStopEvent.Set();
        m_Host.CancelPendingMessages();
        std::unique_lock<std::mutex> lock(m_WorkLock);
        m_WorkCv.wait_for(lock, std::chrono::milliseconds(kStopPollMs),
                          [&] { return !m_bInOperation && m_nNextOp < 0; });
    }
}

void CCorrectorLink::EndThreads()
{
    StopWorker(true);
    {
        std::lock_guard<std::mutex> lock(m_WorkLock);
        m_bQuit = true;
    }
    m_WorkCv.notify_all();
    if (m_pWorker.joinable() && !OnWorker())
        m_pWorker.join();
    if (m_Watcher.joinable())
        m_Watcher.join();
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

// --- the worker -------------------------------------------------------------------

void CCorrectorLink::WorkerMain(int nOperation, bool bMenu)
{
    const bool bMenuHandOver = nOperation == opReadState && bMenu;

    if (bMenuHandOver && !WaitForStop(kMenuHandOverDelayMs))
        m_Host.RefreshOpenMenu();

    m_Host.ArmTimer(TimerId::BusyLamp);
    SetStatus("");
    SetPhase("");
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartSettleMs));
    OutwaitEarlierAbort();

    int nResult = 0;
    m_bBroadcastWritten = false;
    m_bArchiveReadInOp = false;
    m_nRequests = 0;
    m_bLineDropped = false;
    if (nOperation >= 0 && nOperation < link_text::kOperationCount)
    {
        SetStatus(link_text::kOperationStatus[nOperation]);
        SetProgress("");
        nResult = RunOperation(nOperation);
    }

    m_nLastResult = nResult;
    Outcome outcome;
    outcome.nOperation = nOperation;
    if (m_Modbus.m_bUserStop)
        outcome.status = OutcomeStatus::Stopped;
    else if (nResult)
        outcome.status = m_bBroadcastWritten ? OutcomeStatus::DoneBroadcast : OutcomeStatus::Done;
    else
        outcome.status = OutcomeStatus::Failed;
    if (m_bArchiveReadInOp)
    {
        outcome.nRecords = m_nRecordsRead;
        outcome.nMisplaced = m_nMisplacedRecords;
    }
    outcome.nRequests = m_nRequests;
    outcome.bLineDropped = m_bLineDropped;
    m_Host.OperationEnded(outcome);
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_LastOutcome = outcome;
    }
    {
        // Still busy when the next operation has been handed over meanwhile.
        std::lock_guard<std::mutex> lock(m_WorkLock);
        if (m_nNextOp < 0)
            m_bRunning = 0;
    }
    SetPhase("");
    SetProgress(m_Modbus.m_bDeviceConnected ? link_text::kConnected : "");
    if (m_Modbus.m_bUserStop)
        SetStatus(link_text::kDoneByUser);
    else if (nResult && m_bBroadcastWritten)
        SetStatus(link_text::kDoneBroadcast);
    else
        SetStatus(nResult ? link_text::kDoneOk : link_text::kDoneFailed);
    m_Host.ArmTimer(TimerId::BusyLamp);

    // Also after a stop: an open menu must not keep the states it showed while the
    // read was running. A stop that waits for this worker releases the hand-over.
    if (bMenuHandOver)
    {
        m_Host.RefreshOpenMenu();
        std::lock_guard<std::mutex> lock(m_WorkLock);
        if (m_nNextOp < 0 || !m_bNextMenu)
            m_hStatusMenu = false;
    }
}

int CCorrectorLink::RunOperation(int nOperation)
{
    switch (nOperation)
    {
    case opConnect:
        return ConnectSequence();
    case opWriteSettings:
        return WriteSettingsBlock();
    case opWriteIndication:
        return WriteIndication();
    case opWriteAllSettings:
        return WriteAllSettings();
    case opTechMode:
        return ModeCommand(reg::kTechModeCommand, kTechModeKey);
    case opCalibration:
        return ModeCommand(reg::kCalibrationCommand, kCalibrationKey);
    case opReset:
        return ResetDevice();
    case opWriteClock:
        return WriteClock();
    case opWriteBattery:
        return WriteBattery();
    case opWriteSerial:
        return WriteSerial();
    case opReadCurrent:
        return PollCurrent();
    case opWriteCurrent:
        return WriteCurrent();
    case opReadState:
        return ReadIndexes();
    case opReadTech:
        return ReadTech();
    case opReadArchive:
    {
        const int nResult = ReadWholeArchive(m_Image.m_bArchiveRead ? 0 : 1);
        if (nResult)
            m_Host.ArchiveReadDone();
        return nResult;
    }
    case opRemoteModemInit:
        return InitRemoteModem();
    default:
        return 0;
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
