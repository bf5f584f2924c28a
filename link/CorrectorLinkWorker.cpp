#include "link/CorrectorLink.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"

namespace {

constexpr int kMenuHandOverDelayMs = 500;
constexpr int kStartSettleMs = 25;
constexpr int kStopPollMs = 10;
constexpr int kGentleStopMs = 300;

} // namespace

// --- starting and stopping the worker ------------------------------------------

int CCorrectorLink::Connect()
{
    return StartOp(opConnect);
}

int CCorrectorLink::StartOp(int nOperation)
{
    return HandOver(nOperation, false);
}

int CCorrectorLink::StartOp(int nOperation, std::function<void()> prepare)
{
    return HandOver(nOperation, false, std::move(prepare));
}

int CCorrectorLink::StartMenuStateRead(std::function<void()> prepare)
{
    return HandOver(opReadState, true, std::move(prepare));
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

int CCorrectorLink::HandOver(int nOperation, bool bMenu, std::function<void()> prepare)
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
        // A start that replaces one not yet begun keeps that one's step too: what it
        // changes was asked for all the same.
        if (prepare && m_NextPrepare)
            m_NextPrepare = [first = std::move(m_NextPrepare), then = std::move(prepare)] {
                first();
                then();
            };
        else if (prepare)
            m_NextPrepare = std::move(prepare);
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
        std::function<void()> prepare = std::move(m_NextPrepare);
        m_NextPrepare = nullptr;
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
        if (prepare)
            prepare();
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
