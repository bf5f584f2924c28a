// The window's side of the session: what the session says, from the UI thread or from its
// worker. Nothing here touches a widget off the UI thread: the worker's calls are handed
// over through CUiPost, and a call that needs an answer (a message box, the menu
// hand-over) waits for it unless a stop releases it.
//
// The dialogs the commands open are wired in here, one function each.

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QThread>

#include "platform/qt/QtMessageBox.h"
#include "window/FrameTexts.h"
#include "window/IoMonitorDlg.h"
#include "window/LinkStateBar.h"
#include "window/MainFrame.h"
#include "window/NodeInfoBar.h"
#include "window/ReportView.h"
#include "window/UiPost.h"
#include "window/device/DeviceSettingsDlg.h"
#include "window/device/TechModeDlg.h"
#include "window/device/WriteCurrentDlg.h"
#include "window/nodes/NodeBaseDlg.h"
#include "window/reports/ArchiveReportDlg.h"
#include "window/reports/ReportFileDlg.h"
#include "window/settings/ChannelSettingsDlg.h"
#include "window/settings/CurrentPollDlg.h"
#include "window/settings/ParamsDlg.h"
#include "window/settings/RemoteModemDlg.h"

using namespace frame_id;

struct CMainFrame::PendingCall
{
    enum class Kind
    {
        Message,
        MenuRefresh,
    };
    Kind kind = Kind::Message;
    std::string strText;
    std::string strCaption;
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::Ok;
    // Guarded by m_CallLock.
    bool bDone = false;
    bool bShowing = false;
    int nAnswer = IDCANCEL;
};

// --- timers ------------------------------------------------------------------------

void CMainFrame::ArmTimer(FrameTimer timer)
{
    m_pUiPost->Arm(timer);
}

void CMainFrame::Changed(SessionChange change)
{
    switch (change)
    {
    case SessionChange::Busy:
        ArmTimer(FrameTimer::BusyLamp);
        break;
    case SessionChange::Status:
        ArmTimer(FrameTimer::Status);
        break;
    case SessionChange::NodeCaption:
        ArmTimer(FrameTimer::NodeCaption);
        break;
    case SessionChange::DeviceCaption:
        ArmTimer(FrameTimer::DeviceCaption);
        break;
    case SessionChange::Progress:
        ArmTimer(FrameTimer::Progress);
        break;
    case SessionChange::Phase:
        ArmTimer(FrameTimer::Phase);
        break;
    case SessionChange::Received:
        ArmTimer(FrameTimer::ReceiveLamp);
        break;
    case SessionChange::Sent:
        ArmTimer(FrameTimer::SendLamp);
        break;
    }
}

void CMainFrame::OnLinkTimer(FrameTimer timer)
{
    if (!m_pSession)
        return; // the window is going
    switch (timer)
    {
    case FrameTimer::BusyLamp:
        m_wndLinkStateBar->SetLamp(kBusyLamp, m_pSession->Snapshot().bRunning ? LampIcon::Busy : LampIcon::Idle);
        m_wndLinkStateBar->Layout();
        UpdateCommandStates();
        break;
    case FrameTimer::Status:
        SetLinkStateText(kStatusField, QString::fromStdString(m_pSession->Snapshot().strStatus));
        break;
    case FrameTimer::NodeCaption:
        m_wndNodeInfoBar->SetText(kNodeField, QString::fromStdString(m_pSession->Snapshot().strNodeCaption));
        break;
    case FrameTimer::DeviceCaption:
        m_wndNodeInfoBar->SetText(kDeviceField, QString::fromStdString(m_pSession->Snapshot().strDeviceCaption));
        break;
    case FrameTimer::Progress:
        SetLinkStateText(kProgressField, QString::fromStdString(m_pSession->Snapshot().strProgress));
        break;
    case FrameTimer::Phase:
        SetLinkStateText(kPhaseField, QString::fromStdString(m_pSession->Snapshot().strPhase));
        break;
    case FrameTimer::ReceiveLamp:
        SetLamp(1, true);
        m_ReceiveLampOff.start();
        break;
    case FrameTimer::SendLamp:
        SetLamp(2, true);
        m_SendLampOff.start();
        break;
    case FrameTimer::ReceiveLampOff:
        SetLamp(1, false);
        break;
    case FrameTimer::SendLampOff:
        SetLamp(2, false);
        break;
    case FrameTimer::ShowPage:
    {
        std::string strPath;
        {
            std::lock_guard<std::mutex> lock(m_PageLock);
            strPath.swap(m_strPendingPage);
        }
        if (!strPath.empty())
            m_pView->Navigate(strPath);
        break;
    }
    case FrameTimer::MonitorLines:
        if (m_pIoMonitor)
            m_pIoMonitor->FlushQueued();
        break;
    default:
        break;
    }
}

void CMainFrame::SetLamp(int nWhich, bool bLit)
{
    const int nId = nWhich == 1 ? kReceiveLamp : nWhich == 2 ? kSendLamp : 0;
    if (!nId)
        return;
    if (!m_wndLinkStateBar || !m_wndLinkStateBar->SetLamp(nId, bLit ? LampIcon::Lit : LampIcon::Dark))
    {
        ShowMessageBox(this, frame_text::kLampMissing, frame_text::kCaptionError, MsgIcon::Error);
        return;
    }
    m_wndLinkStateBar->Layout();
}

// --- pages and monitor lines ---------------------------------------------------------

void CMainFrame::NavigateReport(const std::string& strPath)
{
    if (QThread::currentThread() == thread())
    {
        m_pView->Navigate(strPath);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_PageLock);
        m_strPendingPage = strPath;
    }
    m_pUiPost->Arm(FrameTimer::ShowPage);
}

void CMainFrame::LogAppend(const std::string& strText)
{
    if (m_bHasMonitor && m_pIoMonitor->QueueText(strText))
        m_pUiPost->Arm(FrameTimer::MonitorLines);
}

bool CMainFrame::WantsLog() const
{
    return m_bHasMonitor;
}

void CMainFrame::LogLine(const std::string& strText)
{
    LogAppend(strText);
}

bool CMainFrame::IsReady() const
{
    return m_bWindowReady;
}

void CMainFrame::CurrentRead()
{
    // On the worker: the page of the values just read; the page file has one writer at a
    // time, whichever thread shows a page.
    m_pCommands->ShowCurrentValues();
}

// --- calls that wait for the UI thread -------------------------------------------------

int CMainFrame::HandOver(const std::shared_ptr<PendingCall>& pCall)
{
    {
        std::lock_guard<std::mutex> lock(m_CallLock);
        m_PendingCalls.push_back(pCall);
    }
    m_pUiPost->Post([this, pCall] { RunPendingCall(pCall); });
    std::unique_lock<std::mutex> lock(m_CallLock);
    m_CallDone.wait(lock, [&] { return pCall->bDone; });
    return pCall->nAnswer;
}

void CMainFrame::RunPendingCall(const std::shared_ptr<PendingCall>& pCall)
{
    {
        std::lock_guard<std::mutex> lock(m_CallLock);
        if (pCall->bDone)
            return; // released by a stop before its turn came
        pCall->bShowing = true;
    }
    int nAnswer = IDOK;
    if (pCall->kind == PendingCall::Kind::Message)
        nAnswer = ShowMessageBox(this, pCall->strText, pCall->strCaption, pCall->icon, pCall->buttons);
    else
        RefreshOpenMenuOnUi();
    {
        std::lock_guard<std::mutex> lock(m_CallLock);
        if (!pCall->bDone)
        {
            pCall->bDone = true;
            pCall->nAnswer = nAnswer;
        }
        pCall->bShowing = false;
        std::erase(m_PendingCalls, pCall);
    }
    m_CallDone.notify_all();
}

int CMainFrame::MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon, MsgButtons buttons)
{
    if (QThread::currentThread() == thread())
        return ShowMessageBox(this, strText, strCaption, icon, buttons);
    auto pCall = std::make_shared<PendingCall>();
    pCall->strText = strText;
    pCall->strCaption = strCaption;
    pCall->icon = icon;
    pCall->buttons = buttons;
    return HandOver(pCall);
}

void CMainFrame::Ended(const Outcome& outcome)
{
    (void)outcome; // the window shows the status the session set
    ++m_nEnded;
}

void CMainFrame::Notice(const std::string& strText, const std::string& strCaption, MsgIcon icon)
{
    MessageBox(strText, strCaption, icon, MsgButtons::Ok);
}

bool CMainFrame::Ask(const std::string& strText, const std::string& strCaption)
{
    return MessageBox(strText, strCaption, MsgIcon::Question, MsgButtons::YesNo) == IDYES;
}

void CMainFrame::RefreshOpenMenu()
{
    if (QThread::currentThread() == thread())
    {
        RefreshOpenMenuOnUi();
        return;
    }
    auto pCall = std::make_shared<PendingCall>();
    pCall->kind = PendingCall::Kind::MenuRefresh;
    HandOver(pCall);
}

void CMainFrame::CancelPending()
{
    bool bBoxShowing = false;
    {
        std::lock_guard<std::mutex> lock(m_CallLock);
        for (const auto& pCall : m_PendingCalls)
        {
            if (pCall->bDone)
                continue;
            pCall->bDone = true;
            pCall->nAnswer = IDCANCEL;
            bBoxShowing = bBoxShowing || (pCall->bShowing && pCall->kind == PendingCall::Kind::Message);
        }
        m_PendingCalls.clear();
    }
    m_CallDone.notify_all();
    if (bBoxShowing)
    {
        // The worker has gone on; the box it asked for has no one left to answer.
        m_pUiPost->Post([] {
            if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                pBox->reject();
        });
    }
}

void CMainFrame::RefreshOpenMenuOnUi()
{
    ++m_nMenuRefreshes;
    if (!m_pOpenPopup)
        return;
    // The open popup shows the rules of the state just read, without being reopened.
    UpdateCommandStates();
    m_pOpenPopup->update();
}

// --- the dialogs the commands open --------------------------------------------------------

bool CMainFrame::RunChannelSettingsDlg(ChannelSettings& settings)
{
    return CChannelSettingsDlg::Run(this, settings);
}

bool CMainFrame::RunPollDlg(PollSettings& poll)
{
    return CCurrentPollDlg::Run(this, poll);
}

bool CMainFrame::RunRemoteModemDlg(std::string& strRemoteInit)
{
    return CRemoteModemDlg::Run(this, strRemoteInit);
}

bool CMainFrame::RunProgramParamsDlg(ProgramParams& params)
{
    return CParamsDlg::Run(this, params);
}

bool CMainFrame::RunWriteCurrentDlg(CurrentValues& values)
{
    return CWriteCurrentDlg::Run(this, *m_pSession, values);
}

DeviceSettingsResult CMainFrame::RunDeviceSettingsDlg(CorrectorImage& workImage, bool bViewOnly)
{
    return CDeviceSettingsDlg::Run(this, workImage, bViewOnly);
}

bool CMainFrame::RunArchiveReportDlg(ArchiveReportDlgData& data)
{
    return CArchiveReportDlg::Run(this, data);
}

bool CMainFrame::RunFileDlg(FileDlgData& data)
{
    return CReportFileDlg::Run(this, data);
}

bool CMainFrame::RunNodeBaseDlg(CNodeList& list)
{
    return CNodeBaseDlg::Run(this, list);
}

// The technological mode dialog: its date/time form (32818, captioned "Установка
// текущей даты/времени") or its full form (32805). It drives the session and its stop
// button is the window's own "Остановить процесс".
void CMainFrame::OnTechMode(bool bDateOnly)
{
    auto stop = [this] { OnStop(); };
    CTechModeDlg dlg(*m_pSession, !bDateOnly, stop, this);
    dlg.exec();
}
