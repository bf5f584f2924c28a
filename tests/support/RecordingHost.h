#pragma once
// A host that records everything the link says and answers message boxes and
// dialogs from a script. Thread-safe: the worker and the transport call it too.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/LinkHost.h"
#include "tests/support/RecordedMessage.h"

class CRecordingHost : public ILinkHost
{
public:
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok) override;
    void ArmTimer(TimerId timer) override;
    void RefreshOpenMenu() override;
    void NavigateReport(const std::string& strPath);
    void CurrentRead() override;
    void LogAppend(const std::string& strText) override;
    bool HasMonitor() const override { return m_bHasMonitor; }
    bool IsWindowReady() const override { return m_bWindowReady; }
    void CancelPendingMessages() override;

    bool RunChannelSettingsDlg(ChannelSettings& settings);
    bool RunPollDlg(PollSettings& poll);
    bool RunRemoteModemDlg(std::string& strRemoteInit);
    bool RunProgramParamsDlg(ProgramParams& params);
    bool RunWriteCurrentDlg(CurrentValues& values);
    DeviceSettingsResult RunDeviceSettingsDlg(CorrectorImage& workImage, bool bViewOnly);
    // Report, file and node base dialogs: a host without them answers "cancelled".
    virtual bool RunArchiveReportDlg(ArchiveReportDlgData&) { return false; }
    virtual bool RunFileDlg(FileDlgData&) { return false; }
    virtual bool RunNodeBaseDlg(CNodeList&) { return false; }

    // Answers for message boxes, taken in order; IDOK (or IDYES for Yes/No) when empty.
    void PushAnswer(int nAnswer);
    // Dialog scripts: return false to cancel. Unset = cancel.
    std::function<bool(ChannelSettings&)> m_fnChannelDlg;
    std::function<bool(PollSettings&)> m_fnPollDlg;
    std::function<bool(std::string&)> m_fnRemoteModemDlg;
    std::function<bool(ProgramParams&)> m_fnProgramParamsDlg;
    std::function<bool(CurrentValues&)> m_fnWriteCurrentDlg;
    std::function<DeviceSettingsResult(CorrectorImage&, bool)> m_fnDeviceSettingsDlg;
    // Called on every message box before it returns (for example to stop the link).
    std::function<void(const RecordedMessage&)> m_fnOnMessage;
    // Called on every ArmTimer, outside the host's lock (for example to sample a text).
    std::function<void(TimerId)> m_fnOnTimer;

    // Like a real window: message boxes and the menu hand-over wait for the UI thread
    // until AnswerPending() or CancelPendingMessages() (which answers IDCANCEL).
    std::atomic<bool> m_bBlockCalls{false};
    void AnswerPending(int nAnswer);
    bool WaitPending(int nTimeoutMs) const; // true once a call is waiting
    int Cancels() const;

    std::vector<RecordedMessage> Messages() const;
    std::vector<TimerId> Timers() const;
    std::vector<std::string> Log() const;
    std::string LogJoined() const;
    std::vector<std::string> Navigations() const;
    int MenuRefreshes() const;
    void Clear();

    std::atomic<bool> m_bHasMonitor{true}; // atomic: a test may close the window under a worker
    std::atomic<bool> m_bWindowReady{true};

private:
    mutable std::mutex m_Lock;
    std::deque<int> m_Answers;
    std::vector<RecordedMessage> m_Messages;
    std::vector<TimerId> m_Timers;
    std::vector<std::string> m_Log;
    std::vector<std::string> m_Navigations;
    int m_nMenuRefreshes = 0;

    int WaitIfBlocking(int nDefault); // a blocking call: waits for an answer or a cancel
    mutable std::condition_variable m_Pending;
    int m_nWaiting = 0;
    std::deque<int> m_PendingAnswers;
    int m_nCancels = 0;
};
