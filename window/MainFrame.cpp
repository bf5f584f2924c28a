#include "window/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "platform/qt/QtMessageBox.h"
#include "window/FrameTexts.h"
#include "window/IoMonitorDlg.h"
#include "window/LinkStateBar.h"
#include "window/LockKeyPanes.h"
#include "window/NodeInfoBar.h"
#include "window/ReportView.h"
#include "window/UiPost.h"

using namespace frame_text;

namespace {

constexpr int kIdleRulesMs = 200;
constexpr int kLampLitMs = 50;
// Dragging a window moves it many times a second; its placement is written (and the
// settings file synced) once it has rested this long.
constexpr int kPlacementSettleMs = 500;

} // namespace

CMainFrame::CMainFrame(IProfile& profile, QWidget* pParent) : QMainWindow(pParent), m_Profile(profile)
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/kvelmar/kvelmar.svg")));
    m_pUiPost = new CUiPost([this](FrameTimer timer) { OnLinkTimer(timer); }, this);
    m_pSession = std::make_unique<CSession>(*this, profile);
    m_pCommands = std::make_unique<CSessionCommands>(*m_pSession, *this, *this, profile,
                                                     [this](const std::string& strPath) { NavigateReport(strPath); });
    m_HistoryPool.setMaxThreadCount(1);

    m_IdleTimer.setInterval(kIdleRulesMs);
    connect(&m_IdleTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    m_PlacementTimer.setSingleShot(true);
    m_PlacementTimer.setInterval(kPlacementSettleMs);
    connect(&m_PlacementTimer, &QTimer::timeout, this, &CMainFrame::StorePlacement);
    for (QTimer* pTimer : {&m_ReceiveLampOff, &m_SendLampOff})
    {
        pTimer->setSingleShot(true);
        pTimer->setInterval(kLampLitMs);
    }
    connect(&m_ReceiveLampOff, &QTimer::timeout, this, [this] { OnLinkTimer(FrameTimer::ReceiveLampOff); });
    connect(&m_SendLampOff, &QTimer::timeout, this, [this] { OnLinkTimer(FrameTimer::SendLampOff); });
}

CMainFrame::~CMainFrame()
{
    // A frame that was never closed (tests, a failed start) still stops its link here;
    // the UI thread may wait now, there is no window left to freeze.
    FlushPlacement();
    m_bWindowReady = false;
    if (m_Helper.joinable())
        m_Helper.join();
    // The session's worker is ended first: it reaches the commands and the members
    // below to its end.
    m_pSession.reset();
    m_pCommands.reset();
    m_bShutDown = true;
    m_HistoryPool.waitForDone(); // its merges report to the monitor
    EndHelpViewer();
    m_bHasMonitor = false;
    // Children go while the frame is whole: their last signals may still reach it.
    m_PlacementTimer.stop();
    m_IdleTimer.stop();
    delete m_pIoMonitor;
    m_pIoMonitor = nullptr;
    delete menuBar();
    delete centralWidget();
    m_Actions.clear();
}

void CMainFrame::Create()
{
    CreateMenus();
    CreateToolBar();
    CreateBars();
    m_pSession->LoadSettings(); // channel and program settings, then the transport library

    const bool bToolbar = Profile().GetInt(kViewSection, kShowToolbar, 1) != 0;
    const bool bStatus = Profile().GetInt(kViewSection, kShowStatusBar, 1) != 0;
    const bool bNodeInfo = Profile().GetInt(kViewSection, kShowNodeInfoBar, 1) != 0;
    m_wndToolBar->setVisible(bToolbar);
    m_wndStatusBar->setVisible(bStatus);
    m_wndNodeInfoToolBar->setVisible(bNodeInfo);

    ShowChannelFields();
    CreateIoMonitor();
    m_pView->InitialUpdate();
    UpdateCommandStates();
    m_IdleTimer.start();
}

void CMainFrame::CreateBars()
{
    m_wndNodeInfoToolBar = new QToolBar(this);
    m_wndNodeInfoToolBar->setObjectName(QStringLiteral("NodeInfoBar"));
    m_wndNodeInfoBar = new CNodeInfoBar(m_wndNodeInfoToolBar);
    m_wndNodeInfoToolBar->addWidget(m_wndNodeInfoBar);
    addToolBar(Qt::TopToolBarArea, m_wndNodeInfoToolBar);

    m_wndStatusBar = new QStatusBar(this);
    m_pReadyLabel = new QLabel(QString::fromUtf8(kReady), m_wndStatusBar);
    m_wndStatusBar->addWidget(m_pReadyLabel, 1);
    new CLockKeyPanes(m_wndStatusBar);
    setStatusBar(m_wndStatusBar);

    // The report view fills the window; the link state bar lies under it, above the
    // status bar.
    auto* pCentral = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pCentral);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pView = new CReportView(Profile(), pCentral);
    m_wndLinkStateBar = new CLinkStateBar(pCentral);
    pLayout->addWidget(m_pView, 1);
    pLayout->addWidget(m_wndLinkStateBar);
    setCentralWidget(pCentral);
}

void CMainFrame::CreateIoMonitor()
{
    m_pIoMonitor = new CIoMonitorDlg(Profile(), this);
    m_pIoMonitor->InitDialog();
    m_bHasMonitor = true;
}

void CMainFrame::ShowChannelFields()
{
    const ChannelSettings channel = m_pSession->Settings().channel;
    SetLinkStateText(frame_id::kPortField,
                     QString::fromUtf8(kPortFormat).replace(QLatin1String("%d"), QString::number(channel.nCommNum)));
    SetLinkStateText(frame_id::kBaudField, QString::number(channel.nBaudRate));
}

void CMainFrame::SetLinkStateText(int nId, const QString& strText)
{
    if (m_wndLinkStateBar)
        m_wndLinkStateBar->SetText(nId, strText);
}

void CMainFrame::ActivateFrame()
{
    const QByteArray placement =
        QByteArray::fromBase64(QByteArray::fromStdString(Profile().GetString(kScreenSection, kPosition, "")));
    bool bPlaced = !placement.isEmpty() && restoreGeometry(placement);
    if (!bPlaced)
        resize(QSize(800, 560).boundedTo(
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(800, 560)));
    m_bWindowReady = true;
    m_wndLinkStateBar->SetReady(true);
    if (windowState() & Qt::WindowMaximized)
        showMaximized();
    else
        show();
    m_wndLinkStateBar->Layout();
    setWindowTitle(QString::fromUtf8(kCaption));
    StorePlacement(); // showing sized the window: that is a size change too
}

void CMainFrame::StorePlacement()
{
    if (!m_bWindowReady || !isVisible())
        return;
    Profile().WriteString(kScreenSection, kPosition, saveGeometry().toBase64().toStdString());
}

void CMainFrame::FlushPlacement()
{
    if (!m_PlacementTimer.isActive())
        return;
    m_PlacementTimer.stop();
    StorePlacement();
}

void CMainFrame::moveEvent(QMoveEvent* pEvent)
{
    QMainWindow::moveEvent(pEvent);
    m_PlacementTimer.start();
}

void CMainFrame::resizeEvent(QResizeEvent* pEvent)
{
    QMainWindow::resizeEvent(pEvent);
    m_PlacementTimer.start();
    if (m_wndLinkStateBar)
        m_wndLinkStateBar->Layout();
    PlaceNodeInfoBar();
}

void CMainFrame::PlaceNodeInfoBar()
{
    // Beside the toolbar while both fit, on a row of its own when they do not.
    if (!m_wndToolBar || !m_wndNodeInfoToolBar)
        return;
    const int nNeeded = m_wndToolBar->sizeHint().width() + m_wndNodeInfoBar->minimumSizeHint().width() + 48;
    const bool bBreak = width() < nNeeded;
    if (bBreak == m_bNodeInfoBroken)
        return;
    m_bNodeInfoBroken = bBreak;
    if (bBreak)
        insertToolBarBreak(m_wndNodeInfoToolBar);
    else
        removeToolBarBreak(m_wndNodeInfoToolBar);
}

void CMainFrame::changeEvent(QEvent* pEvent)
{
    QMainWindow::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange)
        StorePlacement();
}

// --- closing ------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* pEvent)
{
    if (m_bShutDown)
    {
        RemovePageFiles();
        pEvent->accept();
        return;
    }
    // The window stays until the link is down; the waits of stopping the worker and
    // closing the channel (a modem hangs up for seconds) run off the UI thread.
    pEvent->ignore();
    if (m_bClosing)
        return;
    m_bClosing = true;
    FlushPlacement();
    EndHelpViewer();
    StartShutdown();
}

void CMainFrame::StartShutdown()
{
    if (m_bHelperBusy)
    {
        m_bShutdownQueued = true; // taken up when the running stop or disconnect ends
        return;
    }
    m_bWindowReady = false; // the link passes no more texts on
    m_wndLinkStateBar->SetReady(false);
    RunOffUiThread([this] { m_pSession->Disconnect(); },
                   [this] {
                       m_bShutDown = true;
                       emit LinkShutDown();
                       close();
                   });
}

bool CMainFrame::RunOffUiThread(std::function<void()> job, std::function<void()> then)
{
    if (m_bHelperBusy)
        return false;
    if (m_Helper.joinable())
        m_Helper.join(); // ended already: it cleared the flag as its last step on this thread
    m_bHelperBusy = true;
    UpdateCommandStates();
    m_Helper = std::thread([this, job = std::move(job), then = std::move(then)] {
        job();
        m_pUiPost->Post([this, then] {
            if (m_Helper.joinable())
                m_Helper.join();
            m_bHelperBusy = false;
            if (then)
                then();
            if (m_bShutdownQueued && !m_bShutDown)
            {
                m_bShutdownQueued = false;
                StartShutdown();
            }
            UpdateCommandStates();
        });
    });
    return true;
}

bool CMainFrame::IsBusy() const
{
    return m_pSession->Snapshot().bRunning || m_bHelperBusy;
}
