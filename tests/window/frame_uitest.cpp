// The main window on the offscreen platform: first start, menus and rules, bars and
// their stored values, timers and lamps, text sizes, placement, files, about box,
// help viewer, and the menu refresh of a state read against corrector-sim.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <thread>

#include "platform/Cp1251.h"
#include "platform/DataPaths.h"
#include "platform/qt/CtrlId.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/MessageRecorder.h"
#include "tests/window/FrameFixture.h"
#include "window/AboutDlg.h"
#include "window/CommandRules.h"
#include "window/FrameTexts.h"
#include "window/IoMonitorDlg.h"
#include "window/LinkStateBar.h"
#include "window/LockKeyPanes.h"
#include "window/NodeInfoBar.h"
#include "window/ReportView.h"
#include "window/UiPost.h"

using namespace frame_id;

Q_DECLARE_METATYPE(LinkFacts)

namespace {

LinkFacts Facts(const char* pszFlags)
{
    // c connected, r running, a access open, d read at connect, p archive present, w archive read,
    // f a data file opened
    const std::string strFlags = pszFlags;
    LinkFacts f;
    f.bConnected = strFlags.find('c') != std::string::npos;
    f.bRunning = strFlags.find('r') != std::string::npos;
    f.bAccessOpen = strFlags.find('a') != std::string::npos;
    f.bReadAtConnect = strFlags.find('d') != std::string::npos;
    f.bArchivePresent = strFlags.find('p') != std::string::npos;
    f.bArchiveRead = strFlags.find('w') != std::string::npos;
    f.bFileImage = strFlags.find('f') != std::string::npos;
    return f;
}

} // namespace

// Counts the writes of the window's placement.
struct CCountingProfile : CMemoryProfile
{
    bool WriteString(const std::string& strSection, const std::string& strName, const std::string& strValue) override
    {
        if (strSection == "Settings/Screen" && strName == "Position")
            ++m_nPlacements;
        return CMemoryProfile::WriteString(strSection, strName, strValue);
    }
    int m_nPlacements = 0;
};

// The text and key a menu item is drawn with.
class CFrameTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitProgramDir(); }

    void FirstStartWithEmptySettings()
    {
        CMessageRecorder recorder;
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        QCOMPARE(pFrame->windowTitle(), QStringLiteral("Терван"));
        QVERIFY(!pFrame->ToolBar()->isHidden());
        QVERIFY(!pFrame->statusBar()->isHidden());
        QVERIFY(!pFrame->NodeInfoToolBar()->isHidden());
        QVERIFY(pFrame->IoMonitor() && pFrame->IoMonitor()->isHidden());
        QCOMPARE(pFrame->LinkStateBar()->Text(kPortField), QStringLiteral("COM 1"));
        QCOMPARE(pFrame->LinkStateBar()->Text(kBaudField), QStringLiteral("9600"));
        QCOMPARE(pFrame->LinkStateBar()->Lamp(kBusyLamp), LampIcon::Idle);
        QCOMPARE(pFrame->LinkStateBar()->Lamp(kSendLamp), LampIcon::Dark);
        QVERIFY(pFrame->ReportView()->toPlainText().isEmpty());
        QVERIFY(pFrame->statusBar()->findChild<QLabel*>()->text() == QStringLiteral("Готово"));
        // "Мелкий" is the starting text size.
        QVERIFY(pFrame->Command(kFontSmall)->isChecked());
        QVERIFY(!pFrame->Command(kFontMedium)->isChecked());
        QVERIFY(recorder.Messages().empty()); // the transport loaded
    }

    void MenusHoldEveryCommandWithItsTextsAndKeys()
    {
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        QStringList titles;
        for (QAction* pPopup : pFrame->menuBar()->actions())
            titles << pPopup->text();
        QCOMPARE(titles, (QStringList{"Файл", "Вид", "Узлы учета", "Соединение", "Отчеты и действия",
                                      "Настройки программы", "Сервис", "&Help"}));
        QMenu* pFile = pFrame->menuBar()->actions().at(0)->menu();
        QCOMPARE(pFile->actions().at(0)->text(), QStringLiteral("&Открыть...\tCtrl+O"));
        QCOMPARE(pFile->actions().at(2)->isSeparator(), true);
        const std::pair<int, QKeySequence> keys[] = {
            {kOpen, QKeySequence("Ctrl+O")},        {kSave, QKeySequence("Ctrl+S")}, {kPrint, QKeySequence("Ctrl+P")},
            {kRemoteModem, QKeySequence("Ctrl+M")}, {kChannel, QKeySequence("F5")},  {kNodeBase, QKeySequence("F8")},
        };
        for (const auto& [nId, key] : keys)
            QCOMPARE(pFrame->Command(nId)->shortcut(), key);
        // "Help..." names no key: the item shows its text alone, and F1 still opens the help.
        // A menu item shows its text and, after a tab, its action's shortcut.
        QMenu* pHelp = pFrame->menuBar()->actions().at(7)->menu();
        QVERIFY(pHelp->actions().contains(pFrame->Command(kHelp)));
        QCOMPARE(pFrame->Command(kHelp)->text(), QStringLiteral("Help..."));
        QVERIFY(pFrame->Command(kHelp)->shortcut().isEmpty());
        CMessageRecorder recorder;
        std::remove(pFrame->HelpFilePath().toStdString().c_str());
        pFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(pFrame.get()));
        QTest::keyClick(pFrame.get(), Qt::Key_F1);
        QCOMPARE(recorder.Messages().size(), size_t(1)); // no help file: the system's text
        // 32805 keeps its action and rule but no menu item shows it.
        QVERIFY(pFrame->Command(kTechMode));
        for (QAction* pPopup : pFrame->menuBar()->actions())
            QVERIFY(!pPopup->menu()->actions().contains(pFrame->Command(kTechMode)));
        QCOMPARE(pFrame->Command(kSetClock)->statusTip(), QStringLiteral("Установка даты..."));
        QCOMPARE(pFrame->ToolBar()->actions().size(), 11);
        QCOMPARE(pFrame->ToolBar()->actions().at(6)->iconText(), QStringLiteral("Уст.связь"));
    }

    void EnableRules_data()
    {
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QList<int>>("enabled");
        const QList<int> always = {kOpen, kSave, kExit, kParams, kHelp, kAbout};
        // At start nothing is known of a device.
        QTest::newRow("start") << "" << (always + QList<int>{kNodeBase, kConnect, kChannel, kRemoteModem});
        // Connecting: only the stop of the connection commands.
        QTest::newRow("connecting") << "r" << (always + QList<int>{kStop});
        // Connected and idle, access closed, no archive read yet.
        QTest::newRow("connected") << "cd"
                                   << (always + QList<int>{kNodeBase, kDisconnect, kDeviceSettings, kReadCurrent,
                                                           kReadState, kReadArchive});
        QTest::newRow("connected, access open, archive read")
            << "cdapw"
            << (always + QList<int>{kNodeBase, kDisconnect, kArchiveReport, kArchivePlot, kDeviceSettings, kReadCurrent,
                                    kWriteCurrent, kReadState, kSetClock, kReset, kReadArchive, kTechMode});
        // While an operation runs on a connection, disconnecting and stopping stay.
        QTest::newRow("connected, running") << "cdapwr" << (always + QList<int>{kDisconnect, kStop});
        // After a disconnect: choosing, connecting, channel and modem settings, the
        // settings view of the device read before, the archive report of its archive.
        QTest::newRow("disconnected after a read")
            << "dapw"
            << (always +
                QList<int>{kNodeBase, kConnect, kChannel, kRemoteModem, kDeviceSettings, kArchiveReport, kArchivePlot});
        QTest::newRow("archive present, not read")
            << "dap" << (always + QList<int>{kNodeBase, kConnect, kChannel, kRemoteModem, kDeviceSettings});
        // A data file's plot while nothing is connected, and while an operation runs.
        QTest::newRow("data file opened")
            << "f" << (always + QList<int>{kNodeBase, kConnect, kChannel, kRemoteModem, kArchivePlot});
        QTest::newRow("data file opened, connecting") << "fr" << (always + QList<int>{kStop, kArchivePlot});
    }

    void EnableRules()
    {
        QFETCH(QString, facts);
        QFETCH(QList<int>, enabled);
        const LinkFacts f = Facts(facts.toLatin1().constData());
        for (const CommandDef& def : CommandTable())
        {
            if (def.rule == CommandRule::FrameCheck || def.nId == kPrint || def.nId == kPageSetup ||
                def.nId == kPrintPreview)
                continue;
            QVERIFY2(RuleAllows(def.rule, f) == enabled.contains(def.nId),
                     qPrintable(QStringLiteral("command %1").arg(def.nId)));
        }
    }

    void BarTogglesStoreTheStyleBit()
    {
        CMemoryProfile profile;
        {
            auto pFrame = MakeFrame(profile);
            pFrame->RunCommand(kViewToolbar);
            QVERIFY(pFrame->ToolBar()->isHidden());
            QVERIFY(!pFrame->Command(kViewToolbar)->isChecked());
            QCOMPARE(profile.GetInt("Settings/View", "ShowToolbar", -1), 0);
            pFrame->RunCommand(kViewStatusBar);
            pFrame->RunCommand(kViewStatusBar);
            QCOMPARE(profile.GetInt("Settings/View", "ShowStatusBar", -1), 268435456);
            pFrame->RunCommand(kViewNodeInfo);
            QCOMPARE(profile.GetInt("Settings/View", "ShowNodeInfoBar", -1), 0);
        }
        profile.WriteInt("Settings/View", "ShowNodeInfoBar", 1); // written by hand
        auto pFrame = MakeFrame(profile);
        QVERIFY(pFrame->ToolBar()->isHidden()); // the hidden state survived the restart
        QVERIFY(!pFrame->NodeInfoToolBar()->isHidden());
        QVERIFY(!pFrame->statusBar()->isHidden());
    }

    void TimersCoalesceToTheLastText()
    {
        int nRuns = 0;
        CUiPost post([&](FrameTimer timer) { nRuns += timer == FrameTimer::Status; });
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i)
                post.Arm(FrameTimer::Status);
        });
        worker.join();
        post.RunPending();
        QCOMPARE(nRuns, 1);
        post.Arm(FrameTimer::Status); // armed again after it ran: runs again
        post.RunPending();
        QCOMPARE(nRuns, 2);

        // The texts the session's worker set reach the bars from its thread, the last of each.
        CSimProcess sim;
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        QVERIFY(ConnectToSim(*pFrame, sim));
        std::thread texts([&] {
            for (SessionChange change :
                 {SessionChange::Status, SessionChange::Status, SessionChange::Progress, SessionChange::Phase})
                pFrame->Changed(change);
        });
        texts.join();
        QVERIFY(WaitUntil([&] {
            return pFrame->LinkStateBar()->Text(kStatusField) == QStringLiteral("Операция успешно завершена!");
        }));
        QCOMPARE(pFrame->LinkStateBar()->Text(kProgressField), QStringLiteral("Связь установлена"));
        QCOMPARE(pFrame->LinkStateBar()->Text(kPhaseField),
                 QString::fromStdString(pFrame->Session().Snapshot().strPhase));
    }

    void LampsLightAndGoDark()
    {
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        CLinkStateBar* pBar = pFrame->LinkStateBar();
        std::thread([&] { pFrame->ArmTimer(FrameTimer::SendLamp); }).join();
        QVERIFY(WaitUntil([&] { return pBar->Lamp(kSendLamp) == LampIcon::Lit; }));
        QCOMPARE(pBar->Lamp(kReceiveLamp), LampIcon::Dark);
        QVERIFY(WaitUntil([&] { return pBar->Lamp(kSendLamp) == LampIcon::Dark; }));
        pFrame->ArmTimer(FrameTimer::ReceiveLamp);
        QVERIFY(WaitUntil([&] { return pBar->Lamp(kReceiveLamp) == LampIcon::Lit; }));
        QVERIFY(WaitUntil([&] { return pBar->Lamp(kReceiveLamp) == LampIcon::Dark; }));
        // The busy lamp follows the running flag when timer 50 fires: a poll runs, then
        // it is stopped.
        CSimProcess sim;
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        QVERIFY(ConnectToSim(*pFrame, sim));
        QVERIFY(StartPolling(*pFrame, PollSettings{1, 30}, false));
        QVERIFY(WaitUntil([&] { return Progress(*pFrame).find("Осталось") != std::string::npos; }));
        pFrame->ArmTimer(FrameTimer::BusyLamp);
        QVERIFY(WaitUntil([&] { return pBar->Lamp(kBusyLamp) == LampIcon::Busy; }));
        pFrame->RunCommand(kStop);
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        pFrame->ArmTimer(FrameTimer::BusyLamp);
        QVERIFY(WaitUntil([&] { return pBar->Lamp(kBusyLamp) == LampIcon::Idle; }));
        // The fields keep their order from the right edge, the status text stretching.
        pFrame->resize(900, 500);
        QVERIFY(WaitUntil([&] { return pBar->width() > 700; }));
        const auto* pBaud = DlgItem<QLabel>(pBar, kBaudField);
        const auto* pPort = DlgItem<QLabel>(pBar, kPortField);
        const auto* pStatus = DlgItem<QLabel>(pBar, kStatusField);
        QCOMPARE(pBaud->geometry().right(), pBar->width() - 1);
        QCOMPARE(pPort->geometry().right() + 1, pBaud->x());
        QCOMPARE(pStatus->x(), 0);
        // What the fixed fields leave (nothing, when the bar is narrower than they are).
        QCOMPARE(pStatus->geometry().right() + 1, qMax(0, DlgItem<QLabel>(pBar, kPhaseField)->x()));
        // The status text after the stop is wider than what is left at the default size:
        // the field's tooltip holds it whole.
        pFrame->resize(640, 480);
        QVERIFY(WaitUntil([&] { return pBar->width() < 700; }));
        const QString strStatus = pBar->Text(kStatusField);
        QVERIFY(pStatus->fontMetrics().horizontalAdvance(strStatus) > pStatus->contentsRect().width());
        QCOMPARE(pStatus->toolTip(), strStatus);
    }

    // On a 1024 x 768 screen the node information bar beside the toolbar shows the node
    // and the device whole.
    void NodeInfoFitsAt1024()
    {
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        NodeInfo node{};
        SetNodeFieldText(node.szName, "Котельная №2");
        SetNodeFieldText(node.szConnType, node_text::kTcp);
        DeviceInfo device{};
        SetNodeFieldText(device.szName, "Корректор ввода 1");
        SetNodeFieldText(device.szNetNumber, "1");
        SetNodeFieldText(device.szIpAddress, "127.0.0.1");
        SetNodeFieldText(device.szPort, "502");
        AimAt(*pFrame, node, device);
        pFrame->resize(1024, 768);
        QVERIFY(WaitUntil([&] { return pFrame->width() == 1024; }));
        QCoreApplication::processEvents();
        for (int nId : {kNodeField, kDeviceField})
        {
            const auto* pLabel = DlgItem<QLabel>(pFrame->NodeInfoBar(), nId);
            QVERIFY(pLabel && !pLabel->text().isEmpty());
            QVERIFY(pLabel->isVisible());
            QVERIFY2(pLabel->fontMetrics().horizontalAdvance(pLabel->text()) <= pLabel->contentsRect().width(),
                     qPrintable(pLabel->text()));
            QCOMPARE(pLabel->toolTip(), pLabel->text());
        }
    }

    void TextSizes()
    {
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        const qreal dSmall = pFrame->ReportView()->document()->defaultFont().pointSizeF();
        pFrame->RunCommand(kFontLargest);
        QCOMPARE(pFrame->ReportView()->FontSize(), 4);
        QVERIFY(pFrame->Command(kFontLargest)->isChecked());
        QVERIFY(!pFrame->Command(kFontSmall)->isChecked());
        QVERIFY(pFrame->ReportView()->document()->defaultFont().pointSizeF() > dSmall);
        QVERIFY(!profile.Has("Settings/Browser", "FontSize")); // the choice is not stored

        profile.WriteInt("Settings/Browser", "FontSize", 7);
        auto pOther = MakeFrame(profile);
        QCOMPARE(pOther->ReportView()->FontSize(), 7);
        for (int nId : {kFontLargest, kFontLarge, kFontMedium, kFontSmall, kFontSmallest})
            QVERIFY(!pOther->Command(nId)->isChecked());
    }

    void MaximisedPlacementIsRestored()
    {
        CMemoryProfile profile;
        {
            auto pFrame = MakeFrame(profile);
            pFrame->showMaximized();
            QVERIFY(WaitUntil([&] { return profile.Has("Settings/Screen", "Position") && pFrame->isMaximized(); }));
            QCoreApplication::processEvents();
        }
        auto pFrame = MakeFrame(profile);
        QVERIFY(pFrame->isMaximized());

        profile.WriteString("Settings/Screen", "Position", "damaged");
        auto pDefault = MakeFrame(profile);
        QVERIFY(!pDefault->isMaximized());
        QVERIFY(pDefault->isVisible());
    }

    // A drag moves the window many times: the placement is stored once it has ended.
    void PlacementIsStoredWhenAMoveEnds()
    {
        CCountingProfile profile;
        auto pFrame = MakeFrame(profile);
        QVERIFY(QTest::qWaitForWindowExposed(pFrame.get()));
        QVERIFY(WaitUntil([&] { return profile.Has("Settings/Screen", "Position"); }));
        profile.m_nPlacements = 0;
        for (int i = 0; i < 10; ++i)
        {
            pFrame->setGeometry(pFrame->geometry().adjusted(5, 5, 10, 10));
            QCoreApplication::processEvents();
        }
        QVERIFY(WaitUntil([&] {
            return profile.GetString("Settings/Screen", "Position", "") ==
                   pFrame->saveGeometry().toBase64().toStdString();
        }));
        QVERIFY2(profile.m_nPlacements < 10, qPrintable(QString::number(profile.m_nPlacements)));
        // A move not yet stored when the window closes is stored then.
        profile.m_Values.erase("Settings/Screen/Position");
        pFrame->move(pFrame->pos() + QPoint(7, 7));
        QCoreApplication::processEvents();
        pFrame.reset();
        QVERIFY(profile.Has("Settings/Screen", "Position"));
    }

    void OpenedFilesShowTheirPageUnderTheSameCaption()
    {
        CMessageRecorder recorder;
        CTempDir dir;
        const std::string strPath = dir.Path() + "/report.xls";
        std::ofstream(strPath, std::ios::binary) << Utf8ToCp1251("<html><body><p>Суточный отчет</p></body></html>");
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        pFrame->OpenFile(strPath);
        QVERIFY(WaitUntil([&] { return pFrame->ReportView()->toPlainText().contains(QStringLiteral("Суточный")); }));
        QCOMPARE(pFrame->windowTitle(), QStringLiteral("Терван"));
        QVERIFY(recorder.Messages().empty());

        pFrame->OpenFile(dir.Path() + "/absent.xls");
        QCOMPARE(recorder.Messages().size(), size_t(1));
        QCOMPARE(recorder.Messages()[0].strCaption, std::string("Информация"));
        QVERIFY(pFrame->ReportView()->toPlainText().contains(QStringLiteral("Суточный"))); // the page stays
    }

    void LockKeyPanesFollowTheKeyboardLeds()
    {
        CTempDir dir;
        // Caps Lock off, Num Lock on, no Scroll Lock LED at all.
        for (const auto& [pszLed, pszValue] : {std::pair{"input3::capslock", "0\n"}, {"input3::numlock", "1\n"}})
        {
            QDir().mkpath(QString::fromStdString(dir.Path() + "/" + pszLed));
            std::ofstream(dir.Path() + "/" + pszLed + "/brightness") << pszValue;
        }
        QStatusBar bar;
        CLockKeyPanes panes(&bar, QString::fromStdString(dir.Path()));
        QVERIFY(panes.Available());
        QStringList texts;
        for (QLabel* pLabel : bar.findChildren<QLabel*>())
            texts << pLabel->text();
        QCOMPARE(texts, (QStringList{"", "NUM", ""}));

        QStatusBar none;
        CLockKeyPanes absent(&none, QString::fromStdString(dir.Path() + "/nothing"));
        QVERIFY(!absent.Available());
        QVERIFY(none.findChildren<QLabel*>().isEmpty());
    }

    void AboutBox()
    {
        CAboutDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(DlgItem<QLabel>(&dlg, kAboutVersion)->text(), QStringLiteral("Version 1.5"));
        QCOMPARE(DlgItem<QLabel>(&dlg, kAboutDate)->text(), QStringLiteral("Feb  1 2006"));
    }

    void HelpViewerRunsOnceAndEndsWithTheWindow()
    {
        CMessageRecorder recorder;
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        const std::string strHelp = pFrame->HelpFilePath().toStdString();
        std::remove(strHelp.c_str());
        pFrame->RunCommand(kHelp);
        QCOMPARE(recorder.Messages().size(), size_t(1)); // no help file: the system's text
        QCOMPARE(recorder.Messages()[0].strCaption, std::string("Информация"));

        std::ofstream(strHelp) << "sleep 60\n";
        pFrame->m_strHelpViewer = QStringLiteral("/bin/sh"); // a "viewer" that stays open
        pFrame->RunCommand(kHelp);
        QVERIFY(WaitUntil([&] { return pFrame->HelpViewerRunning(); }));
        QProcess* pFirst = pFrame->findChild<QProcess*>();
        pFrame->RunCommand(kHelp);
        QCOMPARE(pFrame->findChildren<QProcess*>().size(), qsizetype(1));
        QCOMPARE(pFrame->findChild<QProcess*>(), pFirst);
        pFrame->close();
        QVERIFY(WaitUntil([&] { return !pFrame->HelpViewerRunning() && pFrame->IsShutDown(); }));
        std::remove(strHelp.c_str());
    }

    void StopAndDisconnectRunOffTheWindow()
    {
        CMessageRecorder recorder;
        CSimProcess sim;
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        QVERIFY(ConnectToSim(*pFrame, sim));
        QVERIFY(StartPolling(*pFrame, PollSettings{1, 5}, true));
        QVERIFY(WaitUntil([&] { return Progress(*pFrame).find("Осталось") != std::string::npos; }));
        pFrame->UpdateCommandStates();
        QVERIFY(pFrame->StopAction()->isEnabled());
        QVERIFY(pFrame->Command(kDisconnect)->isEnabled());

        // "Остановить процесс" returns at once; the connection stays.
        pFrame->RunCommand(kStop);
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        QVERIFY(WaitUntil([&] {
            return pFrame->LinkStateBar()->Text(kStatusField) ==
                   QStringLiteral("Операция завершена по желанию пользователя!");
        }));
        QCOMPARE(pFrame->LinkStateBar()->Text(kProgressField), QStringLiteral("Связь установлена"));
        QVERIFY(pFrame->Session().Snapshot().bDeviceConnected);
        QVERIFY(pFrame->ReportView()->toPlainText().contains(QStringLiteral("о текущих параметрах")));

        // "Разорвать связь..." closes the channel on the helper thread.
        pFrame->RunCommand(kDisconnect);
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        QVERIFY(!pFrame->Session().Snapshot().bDeviceConnected);
        QVERIFY(WaitUntil([&] {
            return pFrame->LinkStateBar()->Text(kStatusField) ==
                   QStringLiteral("Соединение разорвано пользователем...");
        }));
        pFrame->UpdateCommandStates();
        QVERIFY(pFrame->Command(kConnect)->isEnabled());
        QVERIFY(recorder.Messages().empty());
    }

    void OpenMenuFollowsTheStateRead()
    {
        CMessageRecorder recorder;
        CSimProcess sim;
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        QVERIFY(ConnectToSim(*pFrame, sim));
        pFrame->UpdateCommandStates(); // as the idle pass does
        QVERIFY(pFrame->Command(kReadState)->isEnabled());

        // Entering the menu bar while connected and idle reads the state; the popup
        // shows the read's states while it stays open.
        QMenu* pMenu = pFrame->menuBar()->actions().at(4)->menu(); // "Отчеты и действия"
        pMenu->popup(QPoint(10, 10));
        QVERIFY(pFrame->IsBusy());
        QVERIFY(!pFrame->Command(kReadState)->isEnabled());
        QVERIFY(WaitUntil([&] { return pFrame->MenuRefreshCount() == 2; }));
        QVERIFY(pMenu->isVisible());
        QCOMPARE(pFrame->OpenPopup(), pMenu);
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        QVERIFY(pFrame->Command(kReadState)->isEnabled());
        pMenu->hide();
        QVERIFY(WaitUntil([&] { return pFrame->OpenPopup() == nullptr; }));

        // Escape closes a popup opened from the bar but leaves the bar's item lit; the
        // next menu opened reads the state all the same.
        pFrame->menuBar()->setActiveAction(pFrame->menuBar()->actions().at(4));
        QVERIFY(WaitUntil([&] { return pMenu->isVisible() && !pFrame->IsBusy(); }));
        QTest::keyClick(pMenu, Qt::Key_Escape);
        QVERIFY(WaitUntil([&] { return pFrame->OpenPopup() == nullptr && !pMenu->isVisible(); }));
        QCoreApplication::processEvents();
        pMenu->popup(QPoint(10, 10));
        QVERIFY(pFrame->IsBusy());
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        pMenu->hide();
        QVERIFY(WaitUntil([&] { return pFrame->OpenPopup() == nullptr; }));

        // With check status off, opening a menu never talks to the device.
        {
            ProgramParams params = pFrame->Session().Settings().params;
            params.bCheckDevStatus = 0;
            pFrame->Session().SetParams(params);
        }
        QTest::qWait(50);
        pMenu->popup(QPoint(10, 10));
        QVERIFY(!pFrame->IsBusy());
        pMenu->hide();
        QVERIFY(recorder.Messages().empty());
    }
};

QTEST_MAIN(CFrameTest)
#include "frame_uitest.moc"
