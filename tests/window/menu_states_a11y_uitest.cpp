// A screen reader follows the menus: when a command becomes available or unavailable,
// or a view item is checked, the accessibility layer hears of it for the menu item, not
// only the toolbar button. Runs with the accessibility layer on (a private D-Bus session
// with the AT-SPI bus, tests/support/a11y-session.sh); the events are caught in process.

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>

#include <vector>

#include "tests/support/qt/MessageRecorder.h"
#include "tests/window/FrameFixture.h"
#include "window/FrameTexts.h"

namespace {

struct Heard
{
    QObject* pObject;
    bool bDisabledChanged;
    bool bCheckedChanged;
    bool bDisabledNow; // the state the item reports when the event is sent
    bool bCheckedNow;
    bool bMenuItem;
};

std::vector<Heard> g_Heard;

void Listen(QAccessibleEvent* pEvent)
{
    if (pEvent->type() != QAccessible::StateChanged)
        return;
    const auto* pChange = static_cast<QAccessibleStateChangeEvent*>(pEvent);
    QAccessibleInterface* pItem = pEvent->accessibleInterface();
    if (!pItem)
        return;
    g_Heard.push_back({pEvent->object(), bool(pChange->changedStates().disabled),
                       bool(pChange->changedStates().checked), bool(pItem->state().disabled),
                       bool(pItem->state().checked), pItem->role() == QAccessible::MenuItem});
}

// The last event about a menu item of this action.
const Heard* LastAbout(QAction* pAction)
{
    for (auto it = g_Heard.rbegin(); it != g_Heard.rend(); ++it)
        if (it->pObject == pAction && it->bMenuItem)
            return &*it;
    return nullptr;
}

} // namespace

class CMenuStatesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QAccessible::installUpdateHandler(Listen);
        // The bridge to the AT-SPI bus switches itself on once it has found the bus.
        QVERIFY2(QTest::qWaitFor([] { return QAccessible::isActive(); }, 30000),
                 "the accessibility layer stayed off: is at-spi2-core installed?");
    }

    void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }

    // Reading the whole archive disables the commands while it runs and enables them, the
    // reports too, when it ends: the menu items say so each time, and what they say is the
    // state on screen.
    void ItemsAnnounceEnabledAfterAnOperation()
    {
        CSimProcess sim;
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        CMessageRecorder messages;
        QVERIFY(ConnectToSim(*pFrame, sim));
        QAction* pReport = pFrame->Command(frame_id::kArchiveReport);
        QAction* pRead = pFrame->Command(frame_id::kReadArchive);
        QVERIFY(pReport && pRead);
        // The reports menu is open while it runs, as the operator had it.
        QMenu* pMenu = nullptr;
        for (QObject* pObject : pReport->associatedObjects())
            pMenu = pMenu ? pMenu : qobject_cast<QMenu*>(pObject);
        QVERIFY(pMenu);
        pMenu->popup(QPoint(10, 10));
        // Opening it reads the device's state first.
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy() && pRead->isEnabled(); }));

        g_Heard.clear();
        pFrame->RunCommand(frame_id::kReadArchive);
        QVERIFY(WaitUntil([&] { return pFrame->IsBusy() || pFrame->Session().CopyImage().m_bArchiveRead; }));
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy() && pReport->isEnabled() && pRead->isEnabled(); }));
        QVERIFY(pFrame->Session().CopyImage().m_bArchiveRead);
        for (QAction* pAction : {pReport, pRead})
        {
            const Heard* pLast = LastAbout(pAction);
            QVERIFY2(pLast, qPrintable(pAction->text()));
            QVERIFY(pLast->bDisabledChanged);
            QVERIFY2(!pLast->bDisabledNow, qPrintable(pAction->text()));
        }
        // The reading's own item was heard disabled while it ran (the report's was
        // disabled before: there was no archive yet).
        bool bHeardOff = false;
        for (const Heard& heard : g_Heard)
            bHeardOff = bHeardOff || (heard.pObject == pRead && heard.bMenuItem && heard.bDisabledNow);
        QVERIFY(bHeardOff);
        pMenu->hide();

        // A view item checked and unchecked: heard both times.
        QAction* pToolbar = pFrame->Command(frame_id::kViewToolbar);
        QVERIFY(pToolbar && pToolbar->isChecked());
        g_Heard.clear();
        pFrame->RunCommand(frame_id::kViewToolbar);
        QVERIFY(WaitUntil([&] { return !pToolbar->isChecked(); }));
        const Heard* pOff = LastAbout(pToolbar);
        QVERIFY(pOff && pOff->bCheckedChanged && !pOff->bCheckedNow);
        pFrame->RunCommand(frame_id::kViewToolbar);
        QVERIFY(WaitUntil([&] { return pToolbar->isChecked(); }));
        const Heard* pOn = LastAbout(pToolbar);
        QVERIFY(pOn && pOn->bCheckedChanged && pOn->bCheckedNow);
    }
};

QTEST_MAIN(CMenuStatesTest)
#include "menu_states_a11y_uitest.moc"
