// The host side of the link: what the link asks of the window, from the UI thread or
// from its worker. Nothing here touches a widget off the UI thread: the worker's calls
// are handed over through CUiPost, and a call that needs an answer (a message box,
// the menu hand-over) waits for it unless a stop releases it.
//
// The dialogs the link opens are wired in here, one function each.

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

void CMainFrame::ArmTimer(TimerId timer)
{
    m_pUiPost->Arm(timer);
}

void CMainFrame::OnLinkTimer(TimerId timer)
{
    switch (timer)
    {
    case TimerId::BusyLamp:
        m_wndLinkStateBar->SetLamp(kBusyLamp, IsRunning() ? LampIcon::Busy : LampIcon::Idle);
        m_wndLinkStateBar->Layout();
        UpdateCommandStates();
        break;
    case TimerId::Status:
        SetLinkStateText(kStatusField, QString::fromStdString(GetStatus()));
        break;
    case TimerId::NodeCaption:
        m_wndNodeInfoBar->SetText(kNodeField, QString::fromStdString(GetNodeCaption()));
        break;
    case TimerId::DeviceCaption:
        m_wndNodeInfoBar->SetText(kDeviceField, QString::fromStdString(GetDeviceCaption()));
        break;
    case TimerId::Progress:
        SetLinkStateText(kProgressField, QString::fromStdString(GetProgress()));
        break;
    case TimerId::Phase:
        SetLinkStateText(kPhaseField, QString::fromStdString(GetPhase()));
        break;
    case TimerId::ReceiveLamp:
        SetLamp(1, true);
        m_ReceiveLampOff.start();
        break;
    case TimerId::SendLamp:
        SetLamp(2, true);
        m_SendLampOff.start();
        break;
    case TimerId::ReceiveLampOff:
        SetLamp(1, false);
        break;
    case TimerId::SendLampOff:
        SetLamp(2, false);
        break;
    case TimerId::ShowPage:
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
    case TimerId::MonitorLines:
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
    m_pUiPost->Arm(TimerId::ShowPage);
}

void CMainFrame::LogAppend(const std::string& strText)
{
    if (m_bHasMonitor && m_pIoMonitor->QueueText(strText))
        m_pUiPost->Arm(TimerId::MonitorLines);
}

bool CMainFrame::HasMonitor() const
{
    return m_bHasMonitor;
}

bool CMainFrame::IsWindowReady() const
{
    return m_bWindowReady;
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

void CMainFrame::CancelPendingMessages()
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

// --- the dialogs the link opens ----------------------------------------------------------
// Each answers "cancelled" until its dialog is wired in here.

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
    return CWriteCurrentDlg::Run(this, Link(), values);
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
// текущей даты/времени") or its full form (32805). It drives the link through Link()
// and its stop button is the window's own "Остановить процесс".
void CMainFrame::OnTechMode(bool bDateOnly)
{
    auto stop = [this] { OnStop(); };
    CTechModeDlg dlg(Link(), !bDateOnly, stop, this);
    dlg.exec();
}
