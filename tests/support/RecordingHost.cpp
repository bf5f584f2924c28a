/*
 * Records what the link shows through the host interface and answers it from scripts. All recorded
 * state sits behind m_Lock, because the worker and the transport call in from other threads. A
 * message box takes its answer from the PushAnswer queue, or IDOK or IDYES by default. When
 * m_bBlockCalls is set, WaitIfBlocking then holds the caller until a test answers through
 * AnswerPending or ends every waiting call with CancelPendingMessages. WaitPending lets a test
 * wait until a call is blocked before it answers.
 */
#include "tests/support/RecordingHost.h"

#include <chrono>

#include "device/DeviceRecords.h"
#include "platform/DataPaths.h"

int CRecordingHost::MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                               MsgButtons buttons)
{
    RecordedMessage msg{strText, strCaption, icon, buttons};
    int nAnswer = buttons == MsgButtons::YesNo ? IDYES : IDOK;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Messages.push_back(msg);
        if (!m_Answers.empty())
        {
            nAnswer = m_Answers.front();
            m_Answers.pop_front();
        }
    }
    // The callback runs outside the lock, so it may call Messages() or other locking members
    // without deadlocking on the non-recursive mutex.
    if (m_fnOnMessage)
        m_fnOnMessage(msg);
    // When calls block, the scripted answer is dropped and the caller gets the pending answer or
    // IDCANCEL instead.
    return WaitIfBlocking(nAnswer);
}

int CRecordingHost::WaitIfBlocking(int nDefault)
{
    if (!m_bBlockCalls)
        return nDefault;
    std::unique_lock<std::mutex> lock(m_Lock);
    // The cancel count is snapshotted, so a cancel ends only the calls already waiting. For
    // example, with the count at 2 on entry, one cancel makes it 3 and this call returns IDCANCEL.
    // A call entering afterwards sees 3 and waits anew.
    const int nCancels = m_nCancels;
    ++m_nWaiting;
    // Wakes WaitPending, which waits for m_nWaiting to rise above zero.
    m_Pending.notify_all();
    m_Pending.wait(lock, [&] { return !m_PendingAnswers.empty() || m_nCancels != nCancels; });
    --m_nWaiting;
    // A cancel wins over any answer already queued for the call.
    if (m_nCancels != nCancels)
        return IDCANCEL;
    // Pending answers are taken in order, one per waiting call. An answer pushed with no call
    // waiting stays for the next one.
    const int nAnswer = m_PendingAnswers.front();
    m_PendingAnswers.pop_front();
    return nAnswer;
}

void CRecordingHost::AnswerPending(int nAnswer)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_PendingAnswers.push_back(nAnswer);
    }
    m_Pending.notify_all();
}

bool CRecordingHost::WaitPending(int nTimeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Pending.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_nWaiting > 0; });
}

int CRecordingHost::Cancels() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nCancels;
}

void CRecordingHost::ArmTimer(TimerId timer)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Timers.push_back(timer);
    }
    if (m_fnOnTimer)
        m_fnOnTimer(timer);
}

void CRecordingHost::RefreshOpenMenu()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_nMenuRefreshes;
    }
    // The menu hand-over blocks like a message box, and its answer is ignored.
    WaitIfBlocking(IDOK);
}

void CRecordingHost::NavigateReport(const std::string& strPath)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Navigations.push_back(strPath);
}

void CRecordingHost::CurrentRead()
{
    // The owner builds the page and shows it from the page file: recorded as that showing.
    NavigateReport(PageFilePath());
}

void CRecordingHost::LogAppend(const std::string& strText)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Log.push_back(strText);
}

void CRecordingHost::CancelPendingMessages()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_nCancels;
    }
    m_Pending.notify_all();
}

bool CRecordingHost::RunChannelSettingsDlg(ChannelSettings& settings)
{
    // With no script set, the dialog counts as cancelled.
    return m_fnChannelDlg && m_fnChannelDlg(settings);
}

bool CRecordingHost::RunPollDlg(PollSettings& poll)
{
    return m_fnPollDlg && m_fnPollDlg(poll);
}

bool CRecordingHost::RunRemoteModemDlg(std::string& strRemoteInit)
{
    return m_fnRemoteModemDlg && m_fnRemoteModemDlg(strRemoteInit);
}

bool CRecordingHost::RunProgramParamsDlg(ProgramParams& params)
{
    return m_fnProgramParamsDlg && m_fnProgramParamsDlg(params);
}

bool CRecordingHost::RunWriteCurrentDlg(CurrentValues& values)
{
    return m_fnWriteCurrentDlg && m_fnWriteCurrentDlg(values);
}

DeviceSettingsResult CRecordingHost::RunDeviceSettingsDlg(CorrectorImage& workImage, bool bViewOnly)
{
    // With no script set, the settings dialog reports Closed.
    return m_fnDeviceSettingsDlg ? m_fnDeviceSettingsDlg(workImage, bViewOnly) : DeviceSettingsResult::Closed;
}

void CRecordingHost::PushAnswer(int nAnswer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Answers.push_back(nAnswer);
}

std::vector<RecordedMessage> CRecordingHost::Messages() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Messages;
}

std::vector<TimerId> CRecordingHost::Timers() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Timers;
}

std::vector<std::string> CRecordingHost::Log() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Log;
}

std::string CRecordingHost::LogJoined() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::string strAll;
    for (const auto& s : m_Log)
        strAll += s;
    // Entries are joined without separators.
    return strAll;
}

std::vector<std::string> CRecordingHost::Navigations() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Navigations;
}

int CRecordingHost::MenuRefreshes() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nMenuRefreshes;
}

void CRecordingHost::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Messages.clear();
    m_Timers.clear();
    m_Log.clear();
    m_Navigations.clear();
    // The answer queues, pending answers and cancel count are left as they are, so scripts survive
    // a Clear.
    m_nMenuRefreshes = 0;
}
