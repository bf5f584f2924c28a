// The technological mode and current totals dialogs over real widgets, driving a
// real link with the real transport against corrector-sim. Each action is checked
// in the simulator's memory afterwards.

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

#include "device/RegisterMap.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/Transport.h"
#include "platform/qt/CtrlId.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/MessageRecorder.h"
#include "tests/support/qt/SessionRecorder.h"
#include "window/SessionCommands.h"
#include "window/device/TechModeDlg.h"
#include "window/device/WriteCurrentDlg.h"

namespace {

// Timeout in milliseconds shared by every qWaitFor and QTRY wait in this file.
constexpr int kLong = 60000; // only matters when something is wrong
// The three final statuses an operation can leave in the session snapshot; DoneCount treats any of
// them as one ended operation, and the tests compare LastStatus against them.
const std::string kDoneOk = "Операция успешно завершена!";
const std::string kDoneFailed = "Операция завершена НЕ успешно!";
const std::string kDoneByUser = "Операция завершена по желанию пользователя!";
// Expected text of the message the technological dialog shows after a reset, whether the reset
// succeeded or failed.
const std::string kAdvice = "После выполнения операции СБРОС рекомендуется проверить текущую дату/время в приборе "
                            "и при необходимости выполнить ее установку!";

using Tech = CTechModeDlg;

// corrector-sim on TCP and a link aimed at it, connected.
class CSimLink
{
public:
    // Builds everything in a fixed order: the program folder and config path go to the temporary
    // folder first, then the simulator starts, then the session loads its settings, then it is
    // configured and aimed. On any failure m_bStarted is left false and m_pSession may stay null,
    // which the destructor and the tests both check.
    explicit CSimLink(const std::string& strState)
    {
        g_strProgramDir = m_Dir.Path();
        ::setenv("KVELMAR_CONFIG", (m_Dir.Path() + "/Kvelmar.conf").c_str(), 1);
        // Each Status timer tick records the session's current status text, so the list grows over
        // time and holds the same status many times. The mutex shares m_Statuses with Statuses()
        // on the test thread and with the destructor's reset of m_pSession.
        m_Host.m_fnOnTimer = [this](TimerId timer) {
            if (timer != TimerId::Status || !m_pSession)
                return;
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Statuses.push_back(m_pSession->Snapshot().strStatus);
        };
        // Port 0 lets the simulator pick a free TCP port, read back later through TcpPort(). The
        // clock is fixed at 2026-03-01 12:00:00 with time scale 0, which is why the tests expect
        // exactly that date and 12:00:00 in the dialog.
        m_bStarted = m_Sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0", "--state",
                                  strState, "--days", "10", "--events", "20"});
        // Without a running simulator no session is made; the destructor then only stops the
        // simulator.
        if (!m_bStarted)
            return;
        m_pSession = std::make_unique<CSession>(m_Events, m_Profile);
        // The commands object keeps a reference to the session, so it must be destroyed before the
        // session, as the destructor does.
        m_pCommands = std::make_unique<CSessionCommands>(*m_pSession, m_Events, m_Events, m_Profile, nullptr);
        // The transport lies beside the tests; the rest of the program's folder is m_Dir.
        g_strProgramDir = KVELMAR_BIN_DIR;
        // A failure to load settings also marks the link unusable, overwriting the earlier start
        // result.
        m_bStarted = m_pSession->LoadSettings();
        g_strProgramDir = m_Dir.Path();
        // The loaded settings are copied, changed and handed back through Configure rather than
        // edited in place.
        SessionSettings settings = m_pSession->Settings();
        settings.poll.nPollPeriod = -1;
        m_pSession->Configure(settings);
        SessionTarget target;
        // Aims at the simulator's own port on loopback, so only that process is reached.
        target.line = {ckTcp, "127.0.0.1", m_Sim.TcpPort(), "", ""};
        target.nNetNum = 1;
        m_pSession->Aim(target);
    }
    // Teardown order matters: the window flag is cleared, the worker is ended by Disconnect, the
    // commands go before the session they reference, and the session pointer is reset under the
    // lock so a late timer callback sees either a live session or null. The simulator is stopped
    // last, after nothing talks to it.
    ~CSimLink()
    {
        if (m_pSession)
        {
            m_Host.m_bWindowReady = false;
            m_pSession->Disconnect(); // the worker has ended when it returns
            m_pCommands.reset();
            std::lock_guard<std::mutex> lock(m_Lock);
            m_pSession.reset();
        }
        m_Sim.Stop();
    }

    // Runs an operation straight on the session, waiting on this thread (tests only).
    bool Run(LinkOp nOperation)
    {
        // Success needs a status recorded after the run began whose latest value is kDoneOk; if no
        // timer tick fell during the operation, Run reports false even when the operation worked.
        const size_t nBefore = Statuses().size();
        m_pSession->Run(nOperation);
        return Statuses().size() > nBefore && Statuses().back() == kDoneOk;
    }

    // Returns a copy taken under the lock, so callers can iterate without holding it.
    std::vector<std::string> Statuses()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Statuses;
    }
    // Because statuses repeat with each timer tick, the count can rise by more than one per
    // operation; callers only ever test that it grew past an earlier value.
    size_t DoneCount()
    {
        size_t n = 0;
        for (const std::string& s : Statuses())
            n += s == kDoneOk || s == kDoneFailed || s == kDoneByUser;
        return n;
    }
    // An empty string stands for no status recorded yet.
    std::string LastStatus()
    {
        const auto statuses = Statuses();
        return statuses.empty() ? std::string() : statuses.back();
    }

    // Asks the simulator to dump its memory to a file in the temporary folder and takes the image
    // from the bytes after the first 200. If the command fails or the file size is not exactly 200
    // plus the image size, a zero-filled image comes back, which makes the caller's comparisons
    // fail instead of reading garbage.
    CorrectorImage SimImage()
    {
        const std::string strPath = m_Dir.Path() + "/sim.tbf";
        CorrectorImage image{};
        if (m_Sim.Command("dump " + strPath) != "OK")
            return image;
        std::ifstream in(strPath, std::ios::binary);
        std::string strBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (strBytes.size() == 200 + sizeof(CorrectorImage))
            std::memcpy(&image, strBytes.data() + 200, sizeof(image));
        return image;
    }

    // The register bytes of the last function-16 request to nStart, from the exchange log.
    std::vector<uint8_t> LastWrite(int nStart)
    {
        std::vector<uint8_t> data;
        for (const std::string& strLine : m_Host.Log())
        {
            // The bytes follow the marker as whitespace-separated hex pairs, each parsed with
            // stoul base 16.
            const size_t nAt = strLine.find("==>>  ");
            if (strLine.rfind("Out ->: ", 0) != 0 || nAt == std::string::npos)
                continue;
            std::istringstream in(strLine.substr(nAt + 6));
            std::vector<uint8_t> bytes;
            std::string strByte;
            while (in >> strByte)
                bytes.push_back(static_cast<uint8_t>(std::stoul(strByte, nullptr, 16)));
            // In a Modbus RTU function 16 frame byte 1 is the function, bytes 2 and 3 the
            // big-endian start register, bytes 4 to 6 the register count and byte count, and the
            // last two the CRC. So data runs from byte 7 to size minus 2, and size above 9 means
            // at least one data byte.
            if (bytes.size() > 9 && bytes[1] == 0x10 && (bytes[2] << 8 | bytes[3]) == nStart)
                data.assign(bytes.begin() + 7, bytes.end() - 2);
        }
        return data;
    }

    // Declaration order matters: the temporary folder exists before the constructor body uses it,
    // and m_Events is built from m_Host, which is declared just before it.
    CTempDir m_Dir;
    CSimProcess m_Sim;
    CRecordingHost m_Host;
    CSessionRecorder m_Events{m_Host};
    CMemoryProfile m_Profile;
    std::unique_ptr<CSession> m_pSession;
    std::unique_ptr<CSessionCommands> m_pCommands;
    bool m_bStarted = false;

private:
    // Guards m_Statuses and, in the timer callback and the destructor, the use and reset of
    // m_pSession.
    std::mutex m_Lock;
    std::vector<std::string> m_Statuses;
};

// Shorthand over DlgItem with QWidget as the default type, enough wherever only isEnabled or
// isVisible is checked.
template <class T = QWidget>
T* Item(QWidget* pDlg, int nId)
{
    return DlgItem<T>(pDlg, nId);
}

// The dialog has run its start-up reading and is back in its enabled state.
bool WaitIdle(CSimLink& sim, Tech& dlg, size_t nDoneBefore)
{
    // Four conditions together: an ended status beyond the caller's count, the session no longer
    // running, Refresh enabled and Stop disabled. nDoneBefore must be taken before the operation
    // starts; taken after, an operation that ended quickly would make the wait time out.
    return QTest::qWaitFor(
        [&] {
            return sim.DoneCount() > nDoneBefore && !sim.m_pSession->Snapshot().bRunning &&
                   Item<QPushButton>(&dlg, Tech::idRefresh)->isEnabled() &&
                   !Item<QPushButton>(&dlg, Tech::idStop)->isEnabled();
        },
        kLong);
}

// Clicks a button of the dialog and waits until its operation has ended and the
// dialog shows the result.
bool ClickAndWait(CSimLink& sim, Tech& dlg, int nButton)
{
    // Counted before the click so the wait requires the end of this operation and not an earlier
    // one.
    const size_t nBefore = sim.DoneCount();
    QTest::mouseClick(Item<QPushButton>(&dlg, nButton), Qt::LeftButton);
    return WaitIdle(sim, dlg, nBefore);
}

QString Text(QWidget* pDlg, int nId)
{
    // Status lines are labels and the other fields line edits; the QLabel lookup is tried first
    // and the QLineEdit one used otherwise, so one helper reads both.
    if (auto* pLabel = Item<QLabel>(pDlg, nId))
        return pLabel->text();
    return Item<QLineEdit>(pDlg, nId)->text();
}

} // namespace

class CServiceDialogsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CSimLink> m_pSim;
    std::unique_ptr<Tech> m_pDlg;
    // Set in Open right after show, before the start-up reading can fill the date in.
    bool m_bNoDateAtFirst = false;

    // The corrector in the given state, connected, and the dialog open and settled.
    bool Open(const std::string& strState, bool bFullForm = true, std::function<void()> fnStop = {})
    {
        // A new link per test; the old one, if any, is destroyed here or in cleanup.
        m_pSim = std::make_unique<CSimLink>(strState);
        if (!m_pSim->m_bStarted || !m_pSim->Run(opConnect))
            return false;
        // Taken before the dialog exists because the dialog starts its own reading when shown, and
        // WaitIdle must see that reading end.
        const size_t nBefore = m_pSim->DoneCount();
        m_pDlg = std::make_unique<Tech>(*m_pSim->m_pSession, bFullForm, std::move(fnStop));
        m_pDlg->show();
        // Until the clock has been looked at, the date shows nothing (not 01.01.2000).
        m_bNoDateAtFirst = Item<QDateEdit>(m_pDlg.get(), Tech::idDate)->text().trimmed().isEmpty();
        // Open succeeds only once the start-up reading has ended and the dialog has enabled itself
        // again.
        return WaitIdle(*m_pSim, *m_pDlg, nBefore);
    }

private slots:
    void cleanup()
    {
        // The dialog goes first because it was built on the link's session.
        m_pDlg.reset();
        m_pSim.reset();
    }

    // Each row gives the simulator a status byte, the three status lines the dialog should show,
    // and whether the date field and the battery and serial controls are enabled; in these rows
    // the date is editable only after a reset and battery and serial only in technological mode.
    void StateLinesAndEnabling_data()
    {
        QTest::addColumn<QString>("strState");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("bDate");
        QTest::addColumn<bool>("bBattery");
        QTest::newRow("sealed") << "0x01"
                                << QStringList{"Технологический режим: Выкл.", "Режим калибровки: Выкл.",
                                               "Сброс: Не выполнен"}
                                << false << false;
        QTest::newRow("technological mode after a reset")
            << "0x07" << QStringList{"Технологический режим: ВКЛ.", "Режим калибровки: Выкл.", "Сброс: ВЫПОЛНЕН"}
            << true << true;
        QTest::newRow("calibration") << "0x09"
                                     << QStringList{"Технологический режим: Выкл.", "Режим калибровки: ВКЛ.",
                                                    "Сброс: Не выполнен"}
                                     << false << false;
    }
    void StateLinesAndEnabling()
    {
        QFETCH(QString, strState);
        QFETCH(QStringList, lines);
        QFETCH(bool, bDate);
        QFETCH(bool, bBattery);
        QVERIFY(Open(strState.toStdString()));
        Tech& dlg = *m_pDlg;
        QCOMPARE((QStringList{Text(&dlg, Tech::idTechModeLine), Text(&dlg, Tech::idCalibrationLine),
                              Text(&dlg, Tech::idResetLine)}),
                 lines);
        QCOMPARE(Item(&dlg, Tech::idDate)->isEnabled(), bDate);
        // The time stays editable in every row, unlike the date.
        QVERIFY(Item(&dlg, Tech::idTime)->isEnabled());
        for (int nId : {Tech::idBattery, Tech::idSerial, Tech::idWriteBattery, Tech::idWriteSerial})
            QCOMPARE(Item(&dlg, nId)->isEnabled(), bBattery);
        // These buttons are enabled whatever the state, once the dialog is idle.
        for (int nId : {Tech::idTechMode, Tech::idCalibration, Tech::idReset, Tech::idRefresh, Tech::idWriteClock})
            QVERIFY(Item(&dlg, nId)->isEnabled());
        // The clock shown is the corrector's; nothing before it was read.
        QVERIFY(m_bNoDateAtFirst);
        QCOMPARE(Item<QDateEdit>(&dlg, Tech::idDate)->date(), QDate(2026, 3, 1));
        QCOMPARE(Item<QTimeEdit>(&dlg, Tech::idTime)->time(), QTime(12, 0, 0));
    }

    // Without a reset the corrector keeps its date: only the time of day is written.
    void ClockWrite_data()
    {
        QTest::addColumn<QString>("strState");
        QTest::addColumn<QDate>("written");
        // Both rows type 2027-01-02; only after a reset does that date reach the corrector.
        QTest::newRow("no reset: the date is kept") << "0x01" << QDate(2026, 3, 1);
        QTest::newRow("after a reset: the date is set") << "0x05" << QDate(2027, 1, 2);
    }
    void ClockWrite()
    {
        QFETCH(QString, strState);
        QFETCH(QDate, written);
        QVERIFY(Open(strState.toStdString()));
        Tech& dlg = *m_pDlg;
        // Date and time are typed into the editors before the write, which takes them from there.
        Item<QDateEdit>(&dlg, Tech::idDate)->setDate(QDate(2027, 1, 2));
        Item<QTimeEdit>(&dlg, Tech::idTime)->setTime(QTime(8, 30, 15));
        QVERIFY(ClickAndWait(*m_pSim, dlg, Tech::idWriteClock));
        QCOMPARE(m_pSim->LastStatus(), kDoneOk);
        const DeviceDateTime clock = m_pSim->SimImage().m_Tech.Clock;
        // The year is stored as an offset from 2000, so 27 reads as 2027; hour, day, month and
        // year sit in Stamp while minute and second are separate.
        QCOMPARE(QDate(2000 + clock.Stamp.Year, clock.Stamp.Month, clock.Stamp.Day), written);
        QCOMPARE(QTime(clock.Stamp.Hour, clock.Minute, clock.Second), QTime(8, 30, 15));
        QCOMPARE(Item<QDateEdit>(&dlg, Tech::idDate)->date(), written); // shown again after the write
    }

    void TechModeBatteryAndSerial()
    {
        CMessageRecorder messages;
        QVERIFY(Open("0x01"));
        Tech& dlg = *m_pDlg;
        const CorrectorImage before = m_pSim->SimImage();

        // Switching technological mode on is what enables the battery and serial fields, checked
        // next.
        QVERIFY(ClickAndWait(*m_pSim, dlg, Tech::idTechMode));
        QVERIFY(m_pSim->SimImage().m_Indexes.State & kStateTechMode);
        // The dialog refreshes its lines after the operation ends, so the text is polled instead
        // of read once.
        QTRY_COMPARE_WITH_TIMEOUT(Text(&dlg, Tech::idTechModeLine), QString("Технологический режим: ВКЛ."), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(Item(&dlg, Tech::idBattery)->isEnabled(), kLong);
        QVERIFY(Item(&dlg, Tech::idWriteBattery)->isEnabled());

        // Out of range: the message, and nothing is started.
        auto* pBattery = Item<QLineEdit>(&dlg, Tech::idBattery);
        // 70129 is one above the 70128 ceiling named in the expected message.
        pBattery->setText("70129");
        const size_t nDone = m_pSim->DoneCount();
        QTest::mouseClick(Item<QPushButton>(&dlg, Tech::idWriteBattery), Qt::LeftButton);
        // The range message is shown synchronously inside the click, before any operation could
        // start.
        QCOMPARE(messages.Messages().size(), size_t(1));
        QCOMPARE(messages.Messages()[0].strText,
                 std::string("Значение поля \"Ресурс батареи\" должно находиться в пределах 0 - 70128!"));
        QCOMPARE(messages.Messages()[0].strCaption, std::string("Контроль значений"));
        QTest::qWait(200); // nothing may start: give it the time to, had it been asked
        QCOMPARE(m_pSim->DoneCount(), nDone);
        QCOMPARE(m_pSim->SimImage().m_Tech.BatteryHours, before.m_Tech.BatteryHours);

        pBattery->setText("12345");
        QVERIFY(ClickAndWait(*m_pSim, dlg, Tech::idWriteBattery));
        CorrectorImage sim = m_pSim->SimImage();
        // Writing the battery hours leaves the serial number as it was.
        QCOMPARE(sim.m_Tech.BatteryHours, 12345);
        QCOMPARE(std::string(sim.m_Tech.SerialNo, 8), std::string(before.m_Tech.SerialNo, 8));

        Item<QLineEdit>(&dlg, Tech::idSerial)->setText("42");
        QVERIFY(ClickAndWait(*m_pSim, dlg, Tech::idWriteSerial));
        sim = m_pSim->SimImage();
        // The typed 42 is padded with zeros to the eight characters of the serial number, and the
        // field shows the padded form afterwards.
        QCOMPARE(std::string(sim.m_Tech.SerialNo, 8), std::string("00000042"));
        QCOMPARE(sim.m_Tech.BatteryHours, 12345);
        QCOMPARE(Text(&dlg, Tech::idSerial), QString("00000042"));
        // Still only the one message from the rejected battery value.
        QCOMPARE(messages.Messages().size(), size_t(1));
    }

    // The advice comes from the dialog once the reset has ended, also after a failure;
    // the worker gives none of its own.
    void ResetAdvice_data()
    {
        QTest::addColumn<bool>("bRefused");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void ResetAdvice()
    {
        QFETCH(bool, bRefused);
        CMessageRecorder messages;
        QVERIFY(Open("0x01"));
        Tech& dlg = *m_pDlg;
        if (bRefused)
            QCOMPARE(m_pSim->m_Sim.Command("fault exception=4,times=1"), std::string("OK"));
        QVERIFY(ClickAndWait(*m_pSim, dlg, Tech::idReset));
        QCOMPARE(m_pSim->LastStatus(), bRefused ? kDoneFailed : kDoneOk);
        QCOMPARE(messages.Messages().size(), size_t(1));
        // The advice is counted through the dialog's message recorder; the loop below checks the
        // worker's host messages never carry it.
        QCOMPARE(messages.Messages()[0].strText, kAdvice);
        QCOMPARE(messages.Messages()[0].strCaption, std::string("Информация"));
        QCOMPARE(messages.Messages()[0].icon, MsgIcon::Information);
        for (const auto& msg : m_pSim->m_Host.Messages())
            QVERIFY(msg.strText != kAdvice);
        // The reset flag in the simulator's state is set only when the reset was accepted.
        QCOMPARE(bool(m_pSim->SimImage().m_Indexes.State & kStateResetDone), !bRefused);
        if (!bRefused)
        {
            QTRY_COMPARE_WITH_TIMEOUT(Text(&dlg, Tech::idResetLine), QString("Сброс: ВЫПОЛНЕН"), kLong);
            // After a successful reset the date becomes editable, matching the reset row of
            // StateLinesAndEnabling.
            QTRY_VERIFY_WITH_TIMEOUT(Item(&dlg, Tech::idDate)->isEnabled(), kLong);
        }
    }

    void DateTimeFormShowsOnlyTheClock()
    {
        // bFullForm false gives the date and time form; visibility can be checked because Open has
        // shown the dialog.
        QVERIFY(Open("0x01", false));
        Tech& dlg = *m_pDlg;
        QCOMPARE(dlg.windowTitle(), QString("Установка текущей даты/времени"));
        for (int nId : {Tech::idDate, Tech::idTime, Tech::idWriteClock, Tech::idStop})
            QVERIFY(Item(&dlg, nId)->isVisible());
        for (int nId : {Tech::idTechMode, Tech::idReset, Tech::idBattery, Tech::idSerial, Tech::idTechModeLine})
            QVERIFY(!Item(&dlg, nId)->isVisible());
    }

    // "Остановить процесс" ends a running operation: the main window's stop when it
    // gives one, else the link's own.
    void StopProcess_data()
    {
        QTest::addColumn<bool>("bFrameStop");
        QTest::newRow("the main window's stop") << true;
        QTest::newRow("the link's own stop") << false;
    }
    void StopProcess()
    {
        QFETCH(bool, bFrameStop);
        // Counts calls to the main window's stop; the lambda also stops the session so the
        // operation still ends.
        int nFrameStops = 0;
        std::function<void()> fnStop;
        if (bFrameStop)
            fnStop = [&] {
                ++nFrameStops;
                m_pSim->m_pSession->Stop();
            };
        QVERIFY(Open("0x01", true, fnStop));
        Tech& dlg = *m_pDlg;
        // Holds back the next reply for 30 seconds, once, so Refresh is still running when Stop is
        // clicked.
        QCOMPARE(m_pSim->m_Sim.Command("fault delay=30000,times=1"), std::string("OK"));
        // Counted before Refresh starts so WaitIdle waits for this cancelled operation to end.
        const size_t nBefore = m_pSim->DoneCount();
        QTest::mouseClick(Item<QPushButton>(&dlg, Tech::idRefresh), Qt::LeftButton);
        // Stop is enabled and Refresh disabled only while an operation runs.
        QTRY_VERIFY_WITH_TIMEOUT(Item(&dlg, Tech::idStop)->isEnabled(), kLong);
        QVERIFY(!Item(&dlg, Tech::idRefresh)->isEnabled());
        QTest::mouseClick(Item<QPushButton>(&dlg, Tech::idStop), Qt::LeftButton);
        QVERIFY(WaitIdle(*m_pSim, dlg, nBefore));
        QCOMPARE(m_pSim->LastStatus(), kDoneByUser);
        // With no main-window stop given, the dialog stops the link itself and the counter stays
        // at zero.
        QCOMPARE(nFrameStops, bFrameStop ? 1 : 0);
    }

    // The totals are read first; OK writes all 14 bytes with the chosen resets.
    void CurrentTotals_data()
    {
        QTest::addColumn<bool>("bClearAccum");
        QTest::addColumn<bool>("bClearCurrent");
        QTest::newRow("both resets") << true << true;
        QTest::newRow("accumulated only") << true << false;
        QTest::newRow("no reset") << false << false;
    }
    void CurrentTotals()
    {
        QFETCH(bool, bClearAccum);
        QFETCH(bool, bClearCurrent);
        CMessageRecorder messages;
        // Built by hand instead of Open because no technological dialog is used here.
        m_pSim = std::make_unique<CSimLink>("0x01");
        CSimLink& sim = *m_pSim;
        QVERIFY(sim.m_bStarted);
        QVERIFY(sim.Run(opConnect));
        CSession& link = *sim.m_pSession;
        // Accumulated situations in the corrector, and stale totals in the image.
        QVERIFY(sim.Run(opReadCurrent));
        link.UpdateImage([](CorrectorImage& image) { image.m_Current.AccumFlags = 0x000B; });
        QVERIFY(sim.Run(opWriteCurrent));
        link.UpdateImage([](CorrectorImage& image) { image.m_Current.V = 1; });
        const CurrentValues read = sim.SimImage().m_Current;
        QCOMPARE(int(read.AccumFlags), 0x000B);
        {
            // Polling values are set so the end of the test can check that the single reading of
            // the totals hands them back, nPollPeriod 5 and the report flag on.
            SessionSettings settings = link.Settings();
            settings.poll = PollSettings{1, 5};
            settings.bCurrentReport = true;
            link.Configure(settings);
        }

        bool bDisabledAtFirst = false;
        QString strShownV;
        CurrentValues chosen{};
        // Stands in for the modal totals dialog: it runs the real CWriteCurrentDlg, checks the
        // fields are disabled before the reading ends, tries two values over the limit, each
        // giving one message, then enters valid values and the chosen resets.
        sim.m_Host.m_fnWriteCurrentDlg = [&](CurrentValues& values) {
            CWriteCurrentDlg dlg(link, values);
            dlg.show();
            bDisabledAtFirst = !Item(&dlg, CWriteCurrentDlg::idV)->isEnabled() &&
                               !Item(&dlg, CWriteCurrentDlg::idClearAccum)->isEnabled() &&
                               !Item(&dlg, CWriteCurrentDlg::idOk)->isEnabled();
            // V becomes enabled only when the reading of the totals has ended.
            if (!QTest::qWaitFor([&] { return Item(&dlg, CWriteCurrentDlg::idV)->isEnabled(); }, kLong))
                return false;
            strShownV = Text(&dlg, CWriteCurrentDlg::idV);
            // Over the limit, also by half a unit that a float would round away.
            for (const char* pszOver : {"10000001", "10000000.5"})
            {
                Item<QLineEdit>(&dlg, CWriteCurrentDlg::idV)->setText(pszOver);
                QTest::mouseClick(Item<QPushButton>(&dlg, CWriteCurrentDlg::idOk), Qt::LeftButton);
                if (dlg.result() == QDialog::Accepted)
                    return false; // the range check must hold it back
            }
            Item<QLineEdit>(&dlg, CWriteCurrentDlg::idV)->clear();
            // keyClicks sends the text through the field's input filter, which keeps one decimal,
            // so 123.45 is taken as 123.4 and written as 1234 tenths.
            QTest::keyClicks(Item<QLineEdit>(&dlg, CWriteCurrentDlg::idV), "123.45");
            // A decimal comma is the point.
            Item<QLineEdit>(&dlg, CWriteCurrentDlg::idVc)->clear();
            // 100,1 is likewise taken as 100.1 and written as 1001.
            QTest::keyClicks(Item<QLineEdit>(&dlg, CWriteCurrentDlg::idVc), "100,1");
            Item<QCheckBox>(&dlg, CWriteCurrentDlg::idClearAccum)->setChecked(bClearAccum);
            Item<QCheckBox>(&dlg, CWriteCurrentDlg::idClearCurrent)->setChecked(bClearCurrent);
            QTest::mouseClick(Item<QPushButton>(&dlg, CWriteCurrentDlg::idOk), Qt::LeftButton);
            if (dlg.result() != QDialog::Accepted)
                return false;
            // The hook's reference receives the chosen values, and a copy is kept for the checks
            // below.
            values = chosen = dlg.Values();
            return true;
        };
        QCOMPARE(int(sim.m_pCommands->EditCurrentValues()), 1);
        QVERIFY(bDisabledAtFirst);
        // The shown V comes from the fresh reading, not the 1 left in the image.
        QCOMPARE(strShownV, FormatTenths(read.V)); // read afresh, not the image's stale value
        // Exactly two messages, one per over-limit attempt.
        QCOMPARE(messages.Messages().size(), size_t(2));
        for (const auto& message : messages.Messages())
            QCOMPARE(message.strText,
                     std::string("Значение поля \"V\" должно находиться в пределах 0.000000 - 10000000.000000!"));
        QCOMPARE(link.Settings().poll.nPollPeriod, 5); // the single reading gave the polling members back
        QCOMPARE(int(link.Settings().bCurrentReport), 1);

        // The write starts after the hook returns, so its end is awaited separately.
        QVERIFY(QTest::qWaitFor([&] { return !link.Snapshot().bRunning; }, kLong));
        QCOMPARE(sim.LastStatus(), kDoneOk);
        // The checks use the exact bytes sent to the totals register, not only the simulator's
        // memory afterwards.
        const std::vector<uint8_t> wire = sim.LastWrite(reg::kCurrent);
        QCOMPARE(wire.size(), sizeof(CurrentValues));
        CurrentValues written{};
        std::memcpy(&written, wire.data(), sizeof(written));
        QCOMPARE(written.V, 1234); // the filter cut the second decimal
        QCOMPARE(written.Vc, 1001);
        // Fields not on the form go out as read.
        QCOMPARE(written.t, read.t);
        QCOMPARE(int(written.AccumFlags), bClearAccum ? 0 : 0x000B);
        // With no reset the current flags go out as the dialog returned them.
        QCOMPARE(int(written.CurrentFlags), bClearCurrent ? 0 : int(chosen.CurrentFlags));
        const CurrentValues after = sim.SimImage().m_Current;
        QCOMPARE(after.V, 1234);
        QCOMPARE(after.Vc, 1001);
        // The simulator's memory agrees with the bytes sent.
        QCOMPARE(int(after.AccumFlags), bClearAccum ? 0 : 0x000B);
    }

    // With the corrector silent the totals are unknown: nothing may be changed or
    // written, only "Отмена" is left (the image's old totals must not go back).
    void CurrentTotalsAfterAFailedReading()
    {
        CMessageRecorder messages;
        m_pSim = std::make_unique<CSimLink>("0x01");
        CSimLink& sim = *m_pSim;
        QVERIFY(sim.m_bStarted);
        QVERIFY(sim.Run(opConnect));
        CSession& link = *sim.m_pSession;
        {
            SessionSettings settings = link.Settings();
            // A single try makes the reading fail quickly against the silent simulator.
            settings.channel.nNumOfTry = 1;
            link.Configure(settings);
        }
        // Captured before the silence, since the dump is used again at the end to show V was left
        // alone.
        const CurrentValues before = sim.SimImage().m_Current;
        QCOMPARE(sim.m_Sim.Command("fault silent"), std::string("OK"));

        bool bEnabled = true;
        bool bCancelEnabled = false;
        sim.m_Host.m_fnWriteCurrentDlg = [&](CurrentValues& values) {
            CWriteCurrentDlg dlg(link, values);
            dlg.show();
            // Waits for the end of the reading, failed here, not for any field to become enabled.
            if (!QTest::qWaitFor([&] { return dlg.ReadingEnded(); }, kLong))
                return false;
            // bEnabled stays true only if all five controls are enabled, so false means at least
            // one is disabled.
            for (int nId : {CWriteCurrentDlg::idV, CWriteCurrentDlg::idVc, CWriteCurrentDlg::idClearAccum,
                            CWriteCurrentDlg::idClearCurrent, CWriteCurrentDlg::idOk})
                bEnabled = bEnabled && Item(&dlg, nId)->isEnabled();
            bCancelEnabled = Item(&dlg, CWriteCurrentDlg::idCancel)->isEnabled();
            QTest::keyClick(&dlg, Qt::Key_Return); // OK is the default button: nothing happens
            if (dlg.result() == QDialog::Accepted)
                return true;
            // Cancel rejects the dialog, so the hook returns false and nothing is written.
            QTest::mouseClick(Item<QPushButton>(&dlg, CWriteCurrentDlg::idCancel), Qt::LeftButton);
            return dlg.result() == QDialog::Accepted;
        };
        // EditCurrentValues returns 1 here too, with the dialog cancelled.
        QCOMPARE(int(sim.m_pCommands->EditCurrentValues()), 1);
        QVERIFY(!bEnabled);
        QVERIFY(bCancelEnabled);
        // The failed status comes from the reading; the empty LastWrite shows no write was sent.
        QCOMPARE(sim.LastStatus(), kDoneFailed);
        QVERIFY(sim.LastWrite(reg::kCurrent).empty());
        // The fault is cleared before the dump that checks V kept its old value.
        QCOMPARE(sim.m_Sim.Command("fault clear"), std::string("OK"));
        QCOMPARE(sim.SimImage().m_Current.V, before.V);
    }
};

QTEST_MAIN(CServiceDialogsTest)
#include "service_dialogs_uitest.moc"
