// The exchange monitor: lines from another thread, the 1500-line limit, saving with
// the ".txt" rule in cp1251 with CR LF, failures, and its visibility across a restart.

#include <QTest>

#include <sys/stat.h>

#include <memory>
#include <thread>

#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/MessageRecorder.h"
#include "tests/window/FrameFixture.h"
#include "window/FrameTexts.h"
#include "window/IoMonitorDlg.h"

// Each slot makes its own CMemoryProfile and monitor or frame, so no stored placement, text or
// visibility carries from one slot to the next.
class CMonitorTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitProgramDir(); }

    // A drag moves the window many times: the placement is stored once it has ended,
    // and a move not yet stored when the window goes is stored then.
    void PlacementIsStoredWhenAMoveEnds()
    {
        // Counts every write to the monitor's placement section, whatever the key, so the test can
        // tell a store per move from one store after the drag.
        struct CCounting : CMemoryProfile
        {
            bool WriteString(const std::string& strSection, const std::string& strName,
                             const std::string& strValue) override
            {
                m_nPlacements += strSection == frame_text::kMonitorScreenSection;
                return CMemoryProfile::WriteString(strSection, strName, strValue);
            }
            int m_nPlacements = 0;
        } profile;
        // Reads the stored placement back; it is empty until the first store.
        const auto stored = [&] { return profile.GetString(frame_text::kMonitorScreenSection, "Position", ""); };
        auto pMonitor = std::make_unique<CIoMonitorDlg>(profile, nullptr);
        pMonitor->InitDialog();
        pMonitor->SetShown(true);
        QVERIFY(QTest::qWaitForWindowExposed(pMonitor.get()));
        for (int i = 0; i < 10; ++i)
        {
            // Each step moves the top-left corner by 5,5 and the bottom-right by 10,10, so the
            // window both moves and grows by 5 each time: ten steps, ten geometry changes.
            pMonitor->setGeometry(pMonitor->geometry().adjusted(5, 5, 10, 10));
            QCoreApplication::processEvents();
        }
        // The placement is expected in the form saveGeometry gives, base64-encoded, so an exact
        // string match means the final geometry was stored.
        QVERIFY(WaitUntil([&] { return stored() == pMonitor->saveGeometry().toBase64().toStdString(); }));
        // Fewer than ten writes for ten moves shows the moves were gathered into fewer stores.
        QVERIFY2(profile.m_nPlacements < 10, qPrintable(QString::number(profile.m_nPlacements)));
        pMonitor->move(pMonitor->pos() + QPoint(7, 7));
        QCoreApplication::processEvents();
        const std::string strMoved = pMonitor->saveGeometry().toBase64().toStdString();
        // Destroying the dialog must store the move made since the last store; the comparison
        // after this proves it.
        pMonitor.reset();
        QCOMPARE(stored(), strMoved);
    }

    void LinesFromAWorkerAreKeptUpToTheLimit()
    {
        CMemoryProfile profile;
        CIoMonitorDlg monitor(profile, nullptr);
        monitor.InitDialog();
        QVERIFY(monitor.isHidden());
        // The worker only queues text; the dialog takes it in FlushQueued on this thread, after
        // join has made sure all 2000 lines are queued.
        std::thread worker([&] {
            for (int i = 0; i < 2000; ++i)
                monitor.QueueText("Out ->: строка " + std::to_string(i) + "\r\n");
        });
        worker.join();
        monitor.FlushQueued(); // added while hidden
        const QStringList lines = monitor.LogText().split(QLatin1Char('\n'));
        // 2000 lines in, kMaxLines kept, the oldest dropped; the split gives no empty last
        // element, so the text does not end with a line break.
        QCOMPARE(lines.size(), CIoMonitorDlg::kMaxLines);
        QCOMPARE(lines.last(), QStringLiteral("Out ->: строка 1999"));
        // Two pieces with no line end between them become one line once the CR LF arrives.
        monitor.QueueText("Соединение разорвано");
        monitor.QueueText(" (код ошибки 2)\r\n");
        monitor.FlushQueued();
        QCOMPARE(monitor.LogText().split(QLatin1Char('\n')).last(),
                 QStringLiteral("Соединение разорвано (код ошибки 2)"));
    }

    void SaveNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        // The ".txt" test is case-sensitive: "LOG.TXT" gets another extension, while a doubled
        // lower-case one is cut to one.
        QTest::newRow("extension twice") << "log.txt.txt"
                                         << "log.txt";
        QTest::newRow("no extension") << "log"
                                      << "log.txt";
        QTest::newRow("capitals") << "LOG.TXT"
                                  << "LOG.TXT.txt";
    }

    void SaveNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        CTempDir dir;
        CMemoryProfile profile;
        CIoMonitorDlg monitor(profile, nullptr);
        monitor.InitDialog();
        monitor.QueueText("Чтение настроек...\r\nIn  ->: 01 03\r\n");
        monitor.FlushQueued();
        // Stands in for the file dialog, returning the typed name inside the temporary directory.
        monitor.m_PickSaveFile = [&] { return dir.Path() + "/" + typed.toStdString(); };
        monitor.SaveAs();
        std::string strBytes;
        QCOMPARE(ReadFileBytes(dir.Path() + "/" + saved.toStdString(), strBytes), 0);
        // The file holds the queued text byte for byte in cp1251, CR LF kept.
        QCOMPARE(strBytes, Utf8ToCp1251("Чтение настроек...\r\nIn  ->: 01 03\r\n"));
    }

    void SaveFailures()
    {
        CMessageRecorder recorder;
        CTempDir dir;
        CMemoryProfile profile;
        CIoMonitorDlg monitor(profile, nullptr);
        monitor.InitDialog();
        // SaveTo returns an empty path on failure, and each failure records one message box, so
        // at(0) and at(1) belong to these two calls in turn.
        QVERIFY(monitor.SaveTo("log").empty());
        QCOMPARE(recorder.Messages().at(0).strText, std::string("Ошибка выполнения!"));
        QVERIFY(monitor.SaveTo(dir.Path() + "/absent/log").empty());
        QCOMPARE(recorder.Messages().at(1).strCaption, std::string("Информация"));
        // An empty log saves an empty file; clearing an empty log changes nothing.
        monitor.Clear();
        const std::string strPath = monitor.SaveTo(dir.Path() + "/empty");
        // Filled beforehand so an empty result proves the read replaced it.
        std::string strBytes = "x";
        QCOMPARE(ReadFileBytes(strPath, strBytes), 0);
        QVERIFY(strBytes.empty());
    }

    // Three frames on one profile stand for three runs of the program.
    void VisibilitySurvivesARestart()
    {
        CMemoryProfile profile;
        {
            auto pFrame = MakeFrame(profile);
            pFrame->RunCommand(frame_id::kViewMonitor);
            QVERIFY(!pFrame->IoMonitor()->isHidden());
            QVERIFY(pFrame->Command(frame_id::kViewMonitor)->isChecked());
            QVERIFY(profile.GetInt("Settings/View/IoMonitor", "Show", 0) != 0);
        }
        {
            auto pFrame = MakeFrame(profile);
            QVERIFY(!pFrame->IoMonitor()->isHidden());
            pFrame->IoMonitor()->close(); // its close button hides it
            QVERIFY(pFrame->IoMonitor()->isHidden());
            // The default of -1 separates a stored 0 from a missing key.
            QCOMPARE(profile.GetInt("Settings/View/IoMonitor", "Show", -1), 0);
            pFrame->RunCommand(frame_id::kViewMonitor); // and "Монитор" shows it again
            QVERIFY(!pFrame->IoMonitor()->isHidden());
            pFrame->IoMonitor()->close();
        }
        // The last close stored the monitor as hidden, so a new frame starts without it.
        auto pFrame = MakeFrame(profile);
        QVERIFY(pFrame->IoMonitor()->isHidden());
    }
};

QTEST_MAIN(CMonitorTest)
#include "monitor_uitest.moc"
