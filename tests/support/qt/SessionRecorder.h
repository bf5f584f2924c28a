#pragma once
// The owner of a session in a test: what the session says goes to a CRecordingHost (its
// changes as the timers the link arms, notices and questions as message boxes, log lines),
// and the dialogs the window's commands open answer from the host's scripts. So a test
// that drove the link through a recording host drives a session and the window's
// commands (CSessionCommands) the same way.

#include <atomic>
#include <functional>

#include "platform/Profile.h"
#include "session/Session.h"
#include "tests/support/RecordingHost.h"
#include "window/FrameDialogs.h"
#include "window/SessionCommands.h"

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
    // The page of the values read: built and shown by fnCurrentRead when set (the
    // window's commands), else recorded by the host as shown.
    void CurrentRead() override
    {
        if (m_fnCurrentRead)
            m_fnCurrentRead();
        else
            m_Host.CurrentRead();
    }
    std::function<void()> m_fnCurrentRead;
    void Ended(const Outcome&) override { ++m_nEnded; }
    // Operations ended so far.
    int EndedCount() const { return m_nEnded; }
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
    std::atomic<int> m_nEnded{0};
};

// A session over a recording host and the window's commands over both, for a fixture.
class CRecordedSession
{
public:
    CRecordedSession(CRecordingHost& host, IProfile& profile)
        : m_Events(host), m_Commands(m_Session, m_Events, m_Events, profile,
                                     [&host](const std::string& strPath) { host.NavigateReport(strPath); }),
          m_Session(m_Events, profile)
    {
        m_Events.m_fnCurrentRead = [this] { m_Commands.ShowCurrentValues(); };
    }

    // The operation ended last, or -1 when none ended since nEndedBefore.
    int OperationEndedSince(int nEndedBefore) const
    {
        return m_Events.EndedCount() > nEndedBefore ? m_Session.Snapshot().nOperation : -1;
    }

    CSessionRecorder m_Events;
    // The commands are made first and go last: the session's worker (a poll's page)
    // reaches them until the session has ended it.
    CSessionCommands m_Commands;
    CSession m_Session;
};
