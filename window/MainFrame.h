#pragma once
// The main window. It owns the session (CSession), the program's one connection to a
// corrector, and hears what it says as its ISessionEvents: the session runs its
// operations on a worker thread, and the window hands everything it shows over to the UI
// thread. The commands that open dialogs and files are CSessionCommands'.
//
// Split by concern:
//   MainFrame.cpp          creation, bars, placement, closing
//   MainFrameMenus.cpp     menus, toolbar, the command rules applied to them
//   MainFrameCommands.cpp  what each command does, help, files from the command line
//   MainFrameHistory.cpp   the history: readings kept in it, reports and plots from it
//   MainFrameHost.cpp      ISessionEvents: timers, lamps, message boxes, the menu
//                          hand-over, pages, monitor lines and the dialogs the commands open

#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MessageHost.h"
#include "session/Session.h"
#include "window/CommandRules.h"
#include "window/FrameDialogs.h"
#include "window/FrameTimers.h"
#include "window/SessionCommands.h"

class IProfile;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class CArchivePlotView;
class CIoMonitorDlg;
class CLinkStateBar;
class CNodeInfoBar;
class CReportView;
class CUiPost;

class CMainFrame : public QMainWindow, public IMessageHost, public ISessionEvents, public IFrameDialogs
{
    Q_OBJECT
public:
    explicit CMainFrame(IProfile& profile, QWidget* pParent = nullptr);
    ~CMainFrame() override;

    // Builds the bars and menus, loads the settings and binds the transport, creates the
    // monitor. Then ActivateFrame restores the placement, makes the window ready and shows it.
    void Create();
    void ActivateFrame();

    // A file named on the command line: opened as "Открыть..." opens it.
    void OpenFile(const std::string& strPath);

    // --- the session and the commands over it (dialogs, scripts and tests) -----------
    CSession& Session() { return *m_pSession; }
    CSessionCommands& Commands() { return *m_pCommands; }
    IProfile& Profile() { return m_Profile; }
    // Every command's action by id (also 32805, which no menu shows); null if unknown.
    QAction* Command(int nId) const;
    // "Остановить процесс": the tech-mode dialog offers it while its operation runs.
    QAction* StopAction() const;
    // Runs command nId as the menu would; nothing when its rule disables it now.
    void RunCommand(int nId);

    // --- what the window shows (tests read these) ---------------------------------
    CLinkStateBar* LinkStateBar() const { return m_wndLinkStateBar; }
    CNodeInfoBar* NodeInfoBar() const { return m_wndNodeInfoBar; }
    CReportView* ReportView() const { return m_pView; }
    CIoMonitorDlg* IoMonitor() const { return m_pIoMonitor; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QToolBar* NodeInfoToolBar() const { return m_wndNodeInfoToolBar; }

    // The link's facts for the rules, read without racing the worker.
    LinkFacts TakeFacts() const;
    // Applies the command table to every action (enabled and check states).
    void UpdateCommandStates();
    // An operation runs, or a stop, disconnect or shutdown is under way off the UI thread.
    bool IsBusy() const;
    // The link has been shut down and the window may go.
    bool IsShutDown() const { return m_bShutDown; }
    // Menu refreshes handed over by the worker so far (tests).
    int MenuRefreshCount() const { return m_nMenuRefreshes; }
    // Operations the session has ended so far (tests, scripts).
    int EndedCount() const { return m_nEnded; }
    QMenu* OpenPopup() const { return m_pOpenPopup; }
    // Help viewer command (tests point it at something harmless).
    QString m_strHelpViewer = QStringLiteral("xdg-open");
    QString HelpFilePath() const;
    bool HelpViewerRunning() const;

    // "График...": the period, then the plot of the live image's archive (or of the data
    // file opened last), and of the history when one is kept. The window opens at once;
    // reading the history runs off the UI thread.
    void OpenArchivePlot();
    // The plot windows opened so far and not closed (tests, scripts).
    QList<CArchivePlotView*> PlotViews() const;

    // Arms one of the window's timers (any thread); coalesced per timer.
    void ArmTimer(FrameTimer timer);

    // --- IMessageHost: a box on the UI thread, handed over from any other ------------
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok) override;

    // --- ISessionEvents -------------------------------------------------------------
    void Changed(SessionChange change) override;
    bool WantsLog() const override;
    void LogLine(const std::string& strText) override;
    void Notice(const std::string& strText, const std::string& strCaption, MsgIcon icon) override;
    bool Ask(const std::string& strText, const std::string& strCaption) override;
    void CancelPending() override;
    void ArchiveRead() override;
    void CurrentRead() override;
    void Ended(const Outcome& outcome) override;
    void RefreshOpenMenu() override;
    bool IsReady() const override;

    // --- IFrameDialogs --------------------------------------------------------------
    bool RunChannelSettingsDlg(ChannelSettings& settings) override;
    bool RunPollDlg(PollSettings& poll) override;
    bool RunRemoteModemDlg(std::string& strRemoteInit) override;
    bool RunProgramParamsDlg(ProgramParams& params) override;
    bool RunWriteCurrentDlg(CurrentValues& values) override;
    DeviceSettingsResult RunDeviceSettingsDlg(CorrectorImage& workImage, bool bViewOnly) override;
    bool RunArchiveReportDlg(ArchiveReportDlgData& data) override;
    bool RunFileDlg(FileDlgData& data) override;
    bool RunNodeBaseDlg(CNodeList& list) override;

signals:
    // The link is shut down (the window is about to close).
    void LinkShutDown();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    QMenu* createPopupMenu() override { return nullptr; } // bars toggle through "Вид" only

private:
    // MainFrame.cpp
    void CreateBars();
    void CreateIoMonitor();
    void SetLinkStateText(int nId, const QString& strText);
    void ShowChannelFields();
    void StorePlacement();
    void FlushPlacement(); // a placement still waiting for its timer, stored now
    void PlaceNodeInfoBar();
    void StartShutdown();
    // Runs job on a helper thread (the UI thread never waits for the link); then() runs
    // on the UI thread afterwards. False when another such job is still running.
    bool RunOffUiThread(std::function<void()> job, std::function<void()> then);

    // MainFrameMenus.cpp
    void CreateMenus();
    void CreateToolBar();
    QAction* MakeAction(int nId);
    void OnPopupShown(QMenu* pMenu, bool bTopLevel);
    void OnPopupHidden(QMenu* pMenu);

    // MainFrameCommands.cpp
    void OnCommand(int nId);
    void OnConnect(bool bChooseFirst);
    void OnStop();
    void OnDisconnect();
    void ToggleBar(QWidget* pBar, const char* pszValue);
    void ToggleMonitor();
    void OnHelp();
    void EndHelpViewer();
    void OnAbout();

    // MainFrameHistory.cpp
    // "Архивный отчет..." while a history is kept: the period may reach past the rings,
    // and the daily and monthly pages come from the history, read off the UI thread.
    void OpenHistoryReport();
    // then(extents, history) on the UI thread: the image's extents widened by the dates the
    // history holds, and the history's location (empty when none is kept or it failed).
    void WithHistoryExtents(const std::shared_ptr<const CorrectorImage>& pImage,
                            const std::function<void(const ArchiveExtent*, const std::string&)>& then);
    void RunPlotDialog(const std::shared_ptr<const CorrectorImage>& pImage, const ArchiveExtent* aExtents,
                       const std::string& strHistory);

    // MainFrameHost.cpp
    void OnLinkTimer(FrameTimer timer);
    // Shows the page file at this full path in the report view (any thread).
    void NavigateReport(const std::string& strPath);
    // A line of the exchange monitor (any thread).
    void LogAppend(const std::string& strText);
    void SetLamp(int nWhich, bool bLit);
    void RefreshOpenMenuOnUi();
    void OnTechMode(bool bDateOnly);
    struct PendingCall;
    int HandOver(const std::shared_ptr<PendingCall>& pCall);
    void RunPendingCall(const std::shared_ptr<PendingCall>& pCall);

    IProfile& m_Profile;
    std::atomic<bool> m_bWindowReady{false};
    std::atomic<bool> m_bHasMonitor{false};
    CIoMonitorDlg* m_pIoMonitor = nullptr;
    QPointer<QProcess> m_pHelpViewer;
    QMenu* m_pOpenPopup = nullptr;
    bool m_bInMenuBar = false;
    int m_nMenuRefreshes = 0;
    std::atomic<int> m_nEnded{0};

    QStatusBar* m_wndStatusBar = nullptr;
    QLabel* m_pReadyLabel = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndNodeInfoToolBar = nullptr;
    CNodeInfoBar* m_wndNodeInfoBar = nullptr;
    bool m_bNodeInfoBroken = false; // the node information bar is on a row of its own
    CLinkStateBar* m_wndLinkStateBar = nullptr;
    CReportView* m_pView = nullptr;
    std::map<int, QAction*> m_Actions;
    QTimer m_IdleTimer;      // the rules while idle, for the toolbar
    QTimer m_PlacementTimer; // a move or resize stores the placement once it has ended
    QTimer m_ReceiveLampOff; // timer 60
    QTimer m_SendLampOff;    // timer 61

    CUiPost* m_pUiPost = nullptr;
    std::mutex m_PageLock;
    std::string m_strPendingPage; // the page file NavigateReport asked for last

    // Calls of the worker waiting for the UI thread (message boxes, the menu hand-over).
    std::mutex m_CallLock;
    std::condition_variable m_CallDone;
    std::deque<std::shared_ptr<PendingCall>> m_PendingCalls;

    // The helper thread of stops, disconnects and the shutdown.
    std::thread m_Helper;
    std::atomic<bool> m_bHelperBusy{false};
    bool m_bClosing = false;
    bool m_bShutdownQueued = false;
    std::atomic<bool> m_bShutDown{false};

    // Merges of archive readings into the history, one at a time, so that neither the
    // worker (a stop must end it at once) nor the UI thread waits for the history's server.
    QThreadPool m_HistoryPool;

    // Last: the session's worker tells the members above what happens until the
    // destructor has ended it.
    std::unique_ptr<CSessionCommands> m_pCommands;
    std::unique_ptr<CSession> m_pSession;
};
