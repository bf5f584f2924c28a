// The menus, the toolbar and the command table applied to them.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstring>

#include "platform/qt/AccessibleStates.h"
#include "platform/qt/CtrlId.h"
#include "window/FrameTexts.h"
#include "window/IoMonitorDlg.h"
#include "window/MainFrame.h"
#include "window/ReportView.h"

using namespace frame_id;
using namespace frame_text;

namespace {

struct PopupDef
{
    const char* pszTitle;
    std::vector<int> items; // 0: separator; -1: the text size submenu
};

// The menu bar as the program has always shown it. The technological mode popup
// ("Режимы и параметры...", 32805) is not among them: its command has no menu item.
const std::vector<PopupDef>& MenuLayout()
{
    static const std::vector<PopupDef> layout = {
        {kMenuFile, {kOpen, kSave, 0, kPrint, kPageSetup, kPrintPreview, 0, kExit}},
        {kMenuView, {kViewToolbar, kViewStatusBar, kViewNodeInfo, kViewMonitor}},
        {kMenuNodes, {kNodeBase}},
        {kMenuLink, {kConnect, kDisconnect, kStop}},
        {kMenuReports,
         {kArchiveReport, kArchivePlot, 0, kDeviceSettings, 0, kReadCurrent, kWriteCurrent, 0, kReadState, kSetClock,
          kReset, 0, kReadArchive}},
        {kMenuSettings, {kChannel, -1, 0, kParams}},
        {kMenuService, {kRemoteModem}},
        {kMenuHelp, {kHelp, 0, kAbout}},
    };
    return layout;
}

QKeySequence ShortcutOf(int nId)
{
    switch (nId)
    {
    case kOpen:
        return QKeySequence(Qt::CTRL | Qt::Key_O);
    case kSave:
        return QKeySequence(Qt::CTRL | Qt::Key_S);
    case kPrint:
        return QKeySequence(Qt::CTRL | Qt::Key_P);
    case kRemoteModem:
        return QKeySequence(Qt::CTRL | Qt::Key_M);
    case kHelp:
        return QKeySequence(Qt::Key_F1);
    case kChannel:
        return QKeySequence(Qt::Key_F5);
    case kNodeBase:
        return QKeySequence(Qt::Key_F8);
    default:
        return {};
    }
}

struct ToolDef
{
    int nId; // 0: separator
    const char* pszText;
    const char* pszImage;
};

// One toolbar position per line.
// clang-format off
const ToolDef kTools[] = {
    {kOpen, kToolOpen, "open"},
    {kSave, kToolSave, "save"},
    {kPrint, kToolPrint, "print"},
    {0, nullptr, nullptr},
    {kNodeBase, kToolNodes, "nodes"},
    {0, nullptr, nullptr},
    {kConnect, kToolConnect, "connect"},
    {kDisconnect, kToolDisconnect, "disconnect"},
    {kStop, kToolStop, "stop"},
    {0, nullptr, nullptr},
    {kAbout, kToolAbout, "about"},
};
// clang-format on

} // namespace

QAction* CMainFrame::MakeAction(int nId)
{
    auto it = m_Actions.find(nId);
    if (it != m_Actions.end())
        return it->second;
    const CommandDef* pDef = FindCommand(nId);
    auto* pAction = new QAction(QString::fromUtf8(pDef ? pDef->pszMenuText : ""), this);
    pAction->setObjectName(CtrlObjectName(nId));
    pAction->setData(nId);
    if (pDef)
    {
        pAction->setStatusTip(QString::fromUtf8(pDef->pszPrompt));
        pAction->setToolTip(QString::fromUtf8(pDef->pszPrompt));
        pAction->setCheckable(pDef->rule == CommandRule::FrameCheck);
    }
    // A key the menu text does not name ("Help..." has F1) works all the same but is not
    // shown beside the item: the window holds it, and the item shows its text as it is.
    const QKeySequence key = ShortcutOf(nId);
    if (!key.isEmpty() && pDef && !std::strchr(pDef->pszMenuText, '\t'))
    {
        auto* pKey = new QShortcut(key, this);
        pKey->setContext(Qt::ApplicationShortcut);
        connect(pKey, &QShortcut::activated, pAction, &QAction::trigger);
    }
    else
    {
        pAction->setShortcut(key);
        pAction->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(pAction, &QAction::triggered, this, [this, nId] { OnCommand(nId); });
    AnnounceActionStates(pAction);
    m_Actions[nId] = pAction;
    return pAction;
}

void CMainFrame::CreateMenus()
{
    QMenuBar* pBar = menuBar();
    for (const PopupDef& popup : MenuLayout())
    {
        QMenu* pMenu = pBar->addMenu(QString::fromUtf8(popup.pszTitle));
        for (int nId : popup.items)
        {
            if (nId == 0)
            {
                pMenu->addSeparator();
            }
            else if (nId == -1)
            {
                QMenu* pSizes = pMenu->addMenu(QString::fromUtf8(kMenuFontSize));
                for (int nSize : {kFontLargest, kFontLarge, kFontMedium, kFontSmall, kFontSmallest})
                    pSizes->addAction(MakeAction(nSize));
                connect(pSizes, &QMenu::aboutToShow, this, [this, pSizes] { OnPopupShown(pSizes, false); });
                connect(pSizes, &QMenu::aboutToHide, this, [this, pSizes] { OnPopupHidden(pSizes); });
            }
            else
            {
                pMenu->addAction(MakeAction(nId));
            }
        }
        connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] { OnPopupShown(pMenu, true); });
        connect(pMenu, &QMenu::aboutToHide, this, [this, pMenu] { OnPopupHidden(pMenu); });
    }
    // The technological mode command keeps its action and rule without a menu item.
    addAction(MakeAction(kTechMode));
    for (const CommandDef& def : CommandTable())
        MakeAction(def.nId);
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_wndToolBar->setIconSize(QSize(16, 16));
    for (const ToolDef& tool : kTools)
    {
        if (!tool.nId)
        {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* pAction = MakeAction(tool.nId);
        QIcon icon;
        const QString strBase = QStringLiteral(":/kvelmar/tool_%1").arg(QLatin1String(tool.pszImage));
        icon.addFile(strBase + QStringLiteral(".svg"), QSize(), QIcon::Normal);
        icon.addFile(strBase + QStringLiteral("_hot.svg"), QSize(), QIcon::Active);
        pAction->setIcon(icon);
        pAction->setIconText(QString::fromUtf8(tool.pszText));
        m_wndToolBar->addAction(pAction);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

QAction* CMainFrame::Command(int nId) const
{
    auto it = m_Actions.find(nId);
    return it == m_Actions.end() ? nullptr : it->second;
}

QAction* CMainFrame::StopAction() const
{
    return Command(kStop);
}

void CMainFrame::OnPopupShown(QMenu* pMenu, bool bTopLevel)
{
    // Entering the menu bar while connected and idle re-reads the device state, so the
    // popup offers what the device allows now; the worker refreshes the open popup.
    if (bTopLevel && !m_bInMenuBar)
    {
        m_bInMenuBar = true;
        if (m_pSession->Snapshot().bDeviceConnected && !IsBusy() && m_pSession->Snapshot().params.bCheckDevStatus)
            m_pSession->StartMenuStateRead();
    }
    UpdateCommandStates();
    m_pOpenPopup = pMenu;
}

void CMainFrame::OnPopupHidden(QMenu* pMenu)
{
    if (m_pOpenPopup == pMenu)
        m_pOpenPopup = nullptr;
    // Moving from one popup to the next hides one and shows the other at once; the bar
    // is left when no popup is open a moment later. An item of the bar still lit after
    // Escape does not count: the next popup opened is a new visit and reads again.
    QTimer::singleShot(0, this, [this] {
        if (!m_pOpenPopup)
            m_bInMenuBar = false;
    });
}

void CMainFrame::UpdateCommandStates()
{
    if (m_Actions.empty())
        return;
    const LinkFacts facts = TakeFacts();
    for (const auto& [nId, pAction] : m_Actions)
    {
        const CommandDef* pDef = FindCommand(nId);
        if (!pDef)
            continue;
        if (pDef->rule != CommandRule::FrameCheck)
        {
            pAction->setEnabled(RuleAllows(pDef->rule, facts));
            continue;
        }
        bool bChecked = false;
        switch (nId)
        {
        case kViewToolbar:
            bChecked = m_wndToolBar && !m_wndToolBar->isHidden();
            break;
        case kViewStatusBar:
            bChecked = m_wndStatusBar && !m_wndStatusBar->isHidden();
            break;
        case kViewNodeInfo:
            bChecked = m_wndNodeInfoToolBar && !m_wndNodeInfoToolBar->isHidden();
            break;
        case kViewMonitor:
            bChecked = m_pIoMonitor && !m_pIoMonitor->isHidden();
            break;
        default: // text sizes 32808 (largest, 4) .. 32812 (smallest, 0)
            bChecked = m_pView && m_pView->FontSize() == kFontSmallest - nId;
            break;
        }
        pAction->setChecked(bChecked);
    }
}

LinkFacts CMainFrame::TakeFacts() const
{
    LinkFacts facts;
    const SessionState state = m_pSession->Snapshot();
    facts.bConnected = state.bDeviceConnected;
    facts.bRunning = state.bRunning || m_bHelperBusy;
    facts.bDeviceChosen = state.bDeviceSelected;
    facts.bReadAtConnect = state.bConnectDone;
    // The image is the worker's: read a whole copy taken under its lock.
    const CorrectorImage image = m_pSession->CopyImage();
    facts.bAccessOpen = (image.m_Indexes.State & 1) != 0;
    facts.bArchivePresent = image.m_Extents[0].NonEmpty || image.m_Extents[1].NonEmpty || image.m_Extents[2].NonEmpty;
    facts.bArchiveRead = image.m_bArchiveRead != 0;
    facts.bFileImage = m_pCommands->FileImage() != nullptr;
    return facts;
}
