// What the commands of the main window do.

#include <QAction>
#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/FileUtil.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "window/AboutDlg.h"
#include "window/FrameTexts.h"
#include "window/IoMonitorDlg.h"
#include "window/MainFrame.h"
#include "window/ReportView.h"

using namespace frame_id;
using namespace frame_text;

void CMainFrame::RunCommand(int nId)
{
    UpdateCommandStates();
    QAction* pAction = Command(nId);
    if (pAction && !pAction->isEnabled())
        return;
    OnCommand(nId);
}

void CMainFrame::OnCommand(int nId)
{
    // A rule may have changed since the item was drawn (a worker ended, a stop began):
    // look again before anything starts.
    const CommandDef* pDef = FindCommand(nId);
    if (pDef && pDef->rule != CommandRule::FrameCheck && !RuleAllows(pDef->rule, TakeFacts()))
    {
        UpdateCommandStates();
        return;
    }
    switch (nId)
    {
    case kOpen:
        m_pCommands->OpenReportFile();
        break;
    case kSave:
        m_pCommands->SaveLiveReportFile();
        break;
    case kPrint:
        m_pView->Print();
        break;
    case kPageSetup:
        m_pView->PageSetup();
        break;
    case kPrintPreview:
        m_pView->PrintPreview();
        break;
    case kExit:
        close();
        break;
    case kViewToolbar:
        ToggleBar(m_wndToolBar, kShowToolbar);
        break;
    case kViewStatusBar:
        ToggleBar(m_wndStatusBar, kShowStatusBar);
        break;
    case kViewNodeInfo:
        ToggleBar(m_wndNodeInfoToolBar, kShowNodeInfoBar);
        break;
    case kViewMonitor:
        ToggleMonitor();
        break;
    case kNodeBase:
        if (m_pCommands->ChooseDevice())
            m_pSession->Start(opConnect);
        break;
    case kConnect:
        OnConnect(!m_pSession->Snapshot().bDeviceSelected);
        break;
    case kDisconnect:
        OnDisconnect();
        break;
    case kStop:
        OnStop();
        break;
    case kArchiveReport:
        if (m_pSession->Snapshot().params.strHistory.empty())
            m_pCommands->RunLiveArchiveReport(false);
        else
            OpenHistoryReport();
        break;
    case kArchivePlot:
        OpenArchivePlot();
        break;
    case kDeviceSettings:
        m_pCommands->EditLiveDeviceSettings(false);
        break;
    case kReadCurrent:
        m_pCommands->EditPolling();
        break;
    case kWriteCurrent:
        m_pCommands->EditCurrentValues();
        break;
    case kReadState:
        m_pSession->Start(opReadState);
        break;
    case kSetClock:
        OnTechMode(true);
        break;
    case kReset:
    {
        SessionSettings settings = m_pSession->Settings();
        settings.bShowResetAdvice = true;
        m_pSession->Configure(settings);
        m_pSession->Start(opReset);
        break;
    }
    case kReadArchive:
        m_pSession->Start(opReadArchive);
        break;
    case kChannel:
        if (m_pCommands->EditChannelSettings())
            ShowChannelFields();
        break;
    case kFontLargest:
    case kFontLarge:
    case kFontMedium:
    case kFontSmall:
    case kFontSmallest:
        m_pView->SetFontSize(kFontSmallest - nId);
        break;
    case kParams:
        m_pCommands->EditProgramParams();
        break;
    case kTechMode:
        OnTechMode(false);
        break;
    case kRemoteModem:
        m_pCommands->EditRemoteModem();
        break;
    case kHelp:
        OnHelp();
        break;
    case kAbout:
        OnAbout();
        break;
    default:
        break;
    }
    UpdateCommandStates();
}

void CMainFrame::OnConnect(bool bChooseFirst)
{
    if (bChooseFirst && !m_pCommands->ChooseDevice())
        return;
    m_pSession->Start(opConnect);
}

void CMainFrame::OnStop()
{
    // Stopping may close the channel (a modem hangs up for seconds): off the UI thread.
    RunOffUiThread([this] { m_pSession->Stop(); }, {});
}

void CMainFrame::OnDisconnect()
{
    RunOffUiThread([this] { m_pSession->Disconnect(); }, {});
}

void CMainFrame::ToggleBar(QWidget* pBar, const char* pszValue)
{
    if (!pBar)
        return;
    const bool bShow = pBar->isHidden();
    pBar->setVisible(bShow);
    Profile().WriteInt(kViewSection, pszValue, bShow ? kVisibleStyle : 0);
}

void CMainFrame::ToggleMonitor()
{
    if (!m_pIoMonitor)
        return;
    m_pIoMonitor->SetShown(m_pIoMonitor->isHidden());
}

void CMainFrame::OnAbout()
{
    CAboutDlg dlg(this);
    dlg.exec();
}

// --- help -----------------------------------------------------------------------------

QString CMainFrame::HelpFilePath() const
{
    // The executable's name with the help file's extension, in lower case, beside it.
    // Only the name is lowered: the directory's own spelling matters here.
    char szExe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    QString strName = n > 0 ? QFileInfo(QString::fromLocal8Bit(szExe, static_cast<int>(n))).completeBaseName()
                            : QStringLiteral("kvelmar");
    return QString::fromStdString(g_strProgramDir) + QLatin1Char('/') + strName.toLower() + QStringLiteral(".chm");
}

bool CMainFrame::HelpViewerRunning() const
{
    return m_pHelpViewer && m_pHelpViewer->state() != QProcess::NotRunning;
}

void CMainFrame::OnHelp()
{
    if (HelpViewerRunning())
        return; // the viewer is open already
    const QString strFile = HelpFilePath();
    if (access(strFile.toLocal8Bit().constData(), R_OK) != 0)
    {
        ShowSystemError(*this, errno);
        return;
    }
    if (m_pHelpViewer)
        m_pHelpViewer->deleteLater();
    m_pHelpViewer = new QProcess(this);
    connect(m_pHelpViewer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ShowSystemError(*this, ENOENT);
    });
    // The file is one argument of the viewer, never a command line to be parsed.
    m_pHelpViewer->start(m_strHelpViewer, {strFile});
}

void CMainFrame::EndHelpViewer()
{
    if (!HelpViewerRunning())
        return;
    m_pHelpViewer->terminate();
    // The viewer is a child of this window; it is reaped when it ends.
}

// --- files ------------------------------------------------------------------------------

void CMainFrame::OpenFile(const std::string& strPath)
{
    // As "Открыть..." does once a file is chosen: a data file gets an image of its own
    // and its report; any other file is shown as a page.
    const QString strSuffix = QFileInfo(QString::fromStdString(strPath)).suffix();
    if (strSuffix.compare(QStringLiteral("tbf"), Qt::CaseInsensitive) == 0)
        m_pCommands->OpenDataFile(strPath);
    else
        m_pCommands->OpenPageFile(strPath);
    setWindowTitle(QString::fromUtf8(kCaption));
}
