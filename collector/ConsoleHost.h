#pragma once
// The link's host on a console: messages go to standard error, nobody is asked
// anything (a Yes/No question is answered No, every dialog is cancelled), the
// report view does not exist.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "collector/JournalLevel.h"
#include "link/LinkHost.h"

class CCorrectorLink;

class CConsoleHost : public ILinkHost
{
public:
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok) override;
    void ArmTimer(TimerId timer) override;
    void RefreshOpenMenu() override {}
    void NavigateReport(const std::string& strPath) override { (void)strPath; }
    void LogAppend(const std::string& strText) override { (void)strText; }
    bool HasMonitor() const override { return false; }
    bool IsWindowReady() const override { return true; }
    void CancelPendingMessages() override {}

    bool RunChannelSettingsDlg(ChannelSettings&) override { return false; }
    bool RunPollDlg(PollSettings&) override { return false; }
    bool RunRemoteModemDlg(std::string&) override { return false; }
    bool RunProgramParamsDlg(ProgramParams&) override { return false; }
    bool RunWriteCurrentDlg(CurrentValues&) override { return false; }
    DeviceSettingsResult RunDeviceSettingsDlg(CorrectorImage&, bool) override { return DeviceSettingsResult::Closed; }

    // Status, phase and progress changes are printed when verbose.
    void Attach(const CCorrectorLink* pLink, bool bVerbose);
    // The text of the last error or notice shown, for the final error line.
    std::string LastMessage() const;
    void ClearLastMessage();
    // Put before every printed line: which device speaks when several are read at once.
    void SetPrefix(const std::string& strPrefix);
    // Messages are printed as they come (the default), or only kept for LastMessage when
    // the caller prints the outcome itself.
    void SetEchoMessages(bool bEcho);
    // Called on the link's worker with the phase and the progress line whenever either
    // changes, verbose or not.
    using ProgressFn = std::function<void(const std::string& strPhase, const std::string& strProgress)>;
    void SetProgressSink(ProgressFn onProgress);

private:
    // At information priority unless told (JournalLevel.h).
    void Print(const std::string& strLine, JournalLevel level = JournalLevel::Info);

    mutable std::mutex m_Lock;
    std::string m_strLastMessage;
    std::string m_strPrefix;
    const CCorrectorLink* m_pLink = nullptr;
    bool m_bVerbose = false;
    bool m_bEcho = true;
    ProgressFn m_OnProgress;
};
