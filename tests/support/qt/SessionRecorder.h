#pragma once
// The owner of a session in a test: what the session says goes to a CRecordingHost (its
// changes as the timers the link arms, notices and questions as message boxes, log lines),
// and the dialogs the window's commands open answer from the host's scripts. So a test
// that drove the link through a recording host drives a session and the window's
// commands (CSessionCommands) the same way.

#include "session/Session.h"
#include "tests/support/RecordingHost.h"
#include "window/FrameDialogs.h"

class CSessionRecorder : public ISessionEvents, public IFrameDialogs, public IMessageHost
{
public:
    explicit CSessionRecorder(CRecordingHost& host) : m_Host(host) {}

    // --- ISessionEvents ---------------------------------------------------------------
    void Changed(SessionChange change) override
    {
        switch (change)
        {
        case SessionChange::Busy:
            m_Host.ArmTimer(TimerId::BusyLamp);
            break;
        case SessionChange::Status:
            m_Host.ArmTimer(TimerId::Status);
            break;
        case SessionChange::NodeCaption:
            m_Host.ArmTimer(TimerId::NodeCaption);
            break;
        case SessionChange::DeviceCaption:
            m_Host.ArmTimer(TimerId::DeviceCaption);
            break;
        case SessionChange::Progress:
            m_Host.ArmTimer(TimerId::Progress);
            break;
        case SessionChange::Phase:
            m_Host.ArmTimer(TimerId::Phase);
            break;
        case SessionChange::Received:
            m_Host.ArmTimer(TimerId::ReceiveLamp);
            break;
        case SessionChange::Sent:
            m_Host.ArmTimer(TimerId::SendLamp);
            break;
        }
    }
    bool WantsLog() const override { return m_Host.HasMonitor(); }
    void LogLine(const std::string& strText) override { m_Host.LogAppend(strText); }
    void Notice(const std::string& strText, const std::string& strCaption, MsgIcon icon) override
    {
        m_Host.MessageBox(strText, strCaption, icon, MsgButtons::Ok);
    }
    bool Ask(const std::string& strText, const std::string& strCaption) override
    {
        return m_Host.MessageBox(strText, strCaption, MsgIcon::Question, MsgButtons::YesNo) == IDYES;
    }
    void CancelPending() override { m_Host.CancelPendingMessages(); }
    void RefreshOpenMenu() override { m_Host.RefreshOpenMenu(); }
    bool IsReady() const override { return m_Host.IsWindowReady(); }

    // --- IMessageHost -------------------------------------------------------------------
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok) override
    {
        return m_Host.MessageBox(strText, strCaption, icon, buttons);
    }

    // --- IFrameDialogs --------------------------------------------------------------------
    bool RunChannelSettingsDlg(ChannelSettings& settings) override { return m_Host.RunChannelSettingsDlg(settings); }
    bool RunPollDlg(PollSettings& poll) override { return m_Host.RunPollDlg(poll); }
    bool RunRemoteModemDlg(std::string& strRemoteInit) override { return m_Host.RunRemoteModemDlg(strRemoteInit); }
    bool RunProgramParamsDlg(ProgramParams& params) override { return m_Host.RunProgramParamsDlg(params); }
    bool RunWriteCurrentDlg(CurrentValues& values) override { return m_Host.RunWriteCurrentDlg(values); }
    DeviceSettingsResult RunDeviceSettingsDlg(CorrectorImage& workImage, bool bViewOnly) override
    {
        return m_Host.RunDeviceSettingsDlg(workImage, bViewOnly);
    }
    bool RunArchiveReportDlg(ArchiveReportDlgData& data) override { return m_Host.RunArchiveReportDlg(data); }
    bool RunFileDlg(FileDlgData& data) override { return m_Host.RunFileDlg(data); }
    bool RunNodeBaseDlg(CNodeList& list) override { return m_Host.RunNodeBaseDlg(list); }

private:
    CRecordingHost& m_Host;
};
