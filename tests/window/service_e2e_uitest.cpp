// End to end under Xvfb: the real main window with the real transport against
// corrector-sim, its service and report dialogs driven by their control ids as an
// operator would. The simulator's memory is checked after each write. The steps run
// in order on one connection (the reset, which empties the archives, comes last).

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "device/RegisterMap.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/Cp1251.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/qt/CtrlId.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/MessageRecorder.h"
#include "window/FrameTexts.h"
#include "window/MainFrame.h"
#include "window/device/DeviceSettingsDlg.h"
#include "window/device/TechModeDlg.h"
#include "window/device/WriteCurrentDlg.h"
#include "window/reports/ArchiveReportDlg.h"
#include "window/reports/ReportFileDlg.h"

namespace fs = std::filesystem;
using namespace frame_id;
using Tech = CTechModeDlg;

namespace {

// Timeout in milliseconds for every QTest::qWaitFor in this test; a passing wait returns as soon
// as its condition holds, so this value never slows a good run.
constexpr int kLong = 90000; // only matters when something is wrong

// Shorthand for DlgItem, which looks a control up by its id; T defaults to QWidget so calls that
// only test isEnabled need no type argument.
template <class T = QWidget>
T* Item(QWidget* pDlg, int nId)
{
    return DlgItem<T>(pDlg, nId);
}

// Drives the next modal dialog of type T from inside its own modal loop; a dialog the
// script leaves open is closed, so a failed step never hangs the run.
template <class T>
void WhenModal(std::function<void(T*)> fnDrive)
{
    // The timer has no parent and frees itself with deleteLater once it finds its dialog. It polls
    // every 20 ms because RunCommand blocks in the dialog's own modal loop, where only events such
    // as this timeout can still run. It must be armed before the RunCommand that opens the dialog.
    auto* pTimer = new QTimer;
    pTimer->setInterval(20);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fnDrive] {
        // qobject_cast gives null when no modal widget is active or it is another type, so the
        // timer keeps polling until a T is on top.
        auto* pDlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!pDlg)
            return;
        // Stopped before fnDrive runs, because the script spins nested event loops (qWaitFor,
        // further dialogs) in which the timer would otherwise fire again and drive the same dialog
        // twice.
        pTimer->stop();
        pTimer->deleteLater();
        fnDrive(pDlg);
        // Rejecting ends the dialog's exec, so the RunCommand that opened it returns even when the
        // script bailed out early.
        if (pDlg->isVisible())
            pDlg->reject();
    });
    pTimer->start();
}

// Picks the filter and types the file name as a user would (the name field has the
// focus once the dialog is active, and a typing user's text is what counts), then OK.
void ChooseFile(CReportFileDlg* pDlg, int nFilter, const QString& strPath)
{
    // nameFilters().value returns an empty string for an index out of range; 0 and 1 are the two
    // filters the save and open tests use.
    pDlg->selectNameFilter(pDlg->nameFilters().value(nFilter));
    // When the dialog uses Qt's own widget, typing into its name field is what a user does;
    // without that field (a native dialog) selectFile is the only way in.
    if (auto* pName = pDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        pName->setText(strPath);
    else
        pDlg->selectFile(strPath);
    static_cast<QDialog*>(pDlg)->accept();
}

std::string FileBytes(const std::string& strPath)
{
    // Reads the whole file as raw bytes; a missing file gives an empty string, which then fails
    // the caller's comparison.
    std::ifstream in(strPath, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable definition rather than
    // a function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// The slots run in declaration order on the one connection opened in initTestCase. m_From, m_To
// and m_strDailyPage carry the daily report from DailyReportForAPickedRange into the two file
// tests after it.
class CServiceE2ETest : public QObject
{
    Q_OBJECT

    CSimProcess m_Sim;
    // Holds the transport copy, the config file, the simulator dumps and the saved report files;
    // it is reset last in cleanupTestCase.
    std::unique_ptr<CTempDir> m_pDir;
    CMemoryProfile m_Profile;
    std::unique_ptr<CMainFrame> m_pFrame;
    // Captures the message boxes the frame shows; tests that count messages Clear it first.
    std::unique_ptr<CMessageRecorder> m_pMessages;
    QDate m_From;
    QDate m_To;
    std::string m_strDailyPage;

    CMainFrame& Frame() { return *m_pFrame; }

    // Asks the simulator to dump its memory to a file, skips a 200-byte header and copies the rest
    // into a CorrectorImage. If the command fails or the file size is not exactly 200 plus the
    // image size, a zeroed image comes back, so the caller's comparisons fail instead of reading
    // garbage.
    CorrectorImage SimImage()
    {
        const std::string strPath = m_pDir->Path() + "/sim.tbf";
        CorrectorImage image{};
        if (m_Sim.Command("dump " + strPath) != "OK")
            return image;
        const std::string strBytes = FileBytes(strPath);
        if (strBytes.size() == 200 + sizeof(CorrectorImage))
            std::memcpy(&image, strBytes.data() + 200, sizeof(image));
        return image;
    }

    bool WaitIdle()
    {
        // True once the frame reports no operation busy, false if kLong elapses first.
        return QTest::qWaitFor([&] { return !Frame().IsBusy(); }, kLong);
    }

    // Clicks a button of the technological mode dialog and waits until the operation it
    // starts has ended and the dialog shows the result.
    bool ClickAndWait(Tech* pDlg, int nButton, int nOperation)
    {
        const int nEnded = Frame().EndedCount(); // idle: the next operation ended is the button's
        QTest::mouseClick(Item<QPushButton>(pDlg, nButton), Qt::LeftButton);
        // Waits until the ended count has grown, the last operation is the expected one and has
        // stopped, and the dialog is back in its idle layout (Refresh on, Stop off). The dialog
        // check makes sure the dialog has already shown the result, not only that the session is
        // done.
        return QTest::qWaitFor(
            [&] {
                const SessionState state = Frame().Session().Snapshot();
                return Frame().EndedCount() > nEnded && state.nOperation == nOperation && !state.bRunning &&
                       Item(pDlg, Tech::idRefresh)->isEnabled() && !Item(pDlg, Tech::idStop)->isEnabled();
            },
            kLong);
    }

    // The technological mode dialog after its start-up reading.
    bool WaitStarted(Tech* pDlg)
    {
        // No ended-count baseline is needed here: the start-up reading is the first operation the
        // dialog runs.
        return QTest::qWaitFor(
            [&] {
                const SessionState state = Frame().Session().Snapshot();
                return state.nOperation == opReadState && !state.bRunning && Item(pDlg, Tech::idRefresh)->isEnabled() &&
                       !Item(pDlg, Tech::idStop)->isEnabled();
            },
            kLong);
    }

    QString Status() { return QString::fromStdString(Frame().Session().Snapshot().strStatus); }

private slots:
    void initTestCase()
    {
        // The port chosen by the simulator is read back later through TcpPort. The start clock
        // given here is the date ClockWithoutResetKeepsTheDate expects to survive its write, and
        // the archives later read by DailyReportForAPickedRange come from this simulator.
        QVERIFY(m_Sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0", "--state", "0x01",
                             "--days", "20", "--events", "30"}));
        // A portable copy: the transport, the settings and the page file in one directory.
        m_pDir = std::make_unique<CTempDir>("kvelmar-e2e");
        // The frame loads the transport from g_strProgramDir, so the library is copied into the
        // temporary directory before that directory becomes the program directory.
        fs::copy_file(std::string(KVELMAR_BIN_DIR) + "/Transport.so", m_pDir->Path() + "/Transport.so");
        g_strProgramDir = m_pDir->Path();
        ::setenv("KVELMAR_CONFIG", (m_pDir->Path() + "/Kvelmar.conf").c_str(), 1);
        m_pMessages = std::make_unique<CMessageRecorder>();

        // The frame is created and activated before any command is run through it.
        m_pFrame = std::make_unique<CMainFrame>(m_Profile);
        Frame().Create();
        Frame().ActivateFrame();
        NodeInfo node{};
        SetNodeFieldText(node.szName, "Котельная");
        SetNodeFieldText(node.szConnType, node_text::kTcp);
        DeviceInfo device{};
        SetNodeFieldText(device.szName, "Ввод 1");
        SetNodeFieldText(device.szNetNumber, "1");
        SetNodeFieldText(device.szIpAddress, "127.0.0.1");
        SetNodeFieldText(device.szPort, std::to_string(m_Sim.TcpPort()));
        SessionTarget target;
        target.bFromBase = true;
        target.node = node;
        target.device = device;
        Frame().Session().Aim(target);
        // kConnect starts asynchronously; WaitIdle waits for it to end before the connected flag
        // is checked.
        Frame().RunCommand(kConnect);
        QVERIFY(WaitIdle());
        QVERIFY(Frame().Session().Snapshot().bDeviceConnected);
    }

    void cleanupTestCase()
    {
        // Torn down in reverse: the frame first, then the recorder, then the simulator. The
        // directory goes last because the simulator and the frame have files in it.
        m_pFrame.reset();
        m_pMessages.reset();
        m_Sim.Stop();
        m_pDir.reset();
    }

    void SettingsAreWrittenAndReadBack()
    {
        WhenModal<CDeviceSettingsDlg>([](CDeviceSettingsDlg* pDlg) {
            // P is shown with three decimals and stored as an integer of thousandths: "1.005"
            // becomes 1005.
            Item<QLineEdit>(pDlg, CDeviceSettingsDlg::idP)->setText("1.005");
            Item<QLineEdit>(pDlg, CDeviceSettingsDlg::idTmin)->setText("-5");
            // The flowmeter number is stored as eight digit characters, zero-padded on the left:
            // "123" becomes "00000123".
            Item<QLineEdit>(pDlg, CDeviceSettingsDlg::idFlowmeter)->setText("123");
            Item<QLineEdit>(pDlg, CDeviceSettingsDlg::idIndicated)->setText("5");
            QTest::mouseClick(Item<QPushButton>(pDlg, CDeviceSettingsDlg::idWrite), Qt::LeftButton);
        });
        // RunCommand returns once the dialog closes; the write it started may still be running,
        // hence WaitIdle.
        Frame().RunCommand(kDeviceSettings);
        QVERIFY(WaitIdle());
        QCOMPARE(Status(), QString("Операция успешно завершена!"));
        CorrectorImage sim = SimImage();
        QCOMPARE(int(sim.m_Settings.P), 1005);
        QCOMPARE(int(sim.m_Settings.Tmin), -5);
        QCOMPARE(std::string(sim.m_Settings.FlowmeterNo, 8), std::string("00000123"));
        QCOMPARE(int(sim.m_Indication.IndicatedCount), 5);

        // Connected afresh, the dialog shows what the corrector holds.
        Frame().RunCommand(kDisconnect);
        QVERIFY(WaitIdle());
        Frame().RunCommand(kConnect);
        QVERIFY(WaitIdle());
        QStringList shown;
        // The script only reads the four fields and clicks nothing, so WhenModal rejects the
        // dialog and nothing is written.
        WhenModal<CDeviceSettingsDlg>([&](CDeviceSettingsDlg* pDlg) {
            for (int nId : {CDeviceSettingsDlg::idP, CDeviceSettingsDlg::idTmin, CDeviceSettingsDlg::idFlowmeter,
                            CDeviceSettingsDlg::idIndicated})
                shown << Item<QLineEdit>(pDlg, nId)->text();
        });
        Frame().RunCommand(kDeviceSettings);
        // No WaitIdle: a rejected dialog starts no operation, and shown was filled before
        // RunCommand returned.
        QCOMPARE(shown, (QStringList{"1.005", "-5", "00000123", "5"}));
    }

    // No reset done: the corrector keeps its date, only the time of day is written.
    void ClockWithoutResetKeepsTheDate()
    {
        bool bOk = false;
        WhenModal<Tech>([&](Tech* pDlg) {
            // A disabled date field is the no-reset case under test; any failed condition returns
            // early, leaving bOk false, and the dialog is rejected.
            if (!WaitStarted(pDlg) || pDlg->windowTitle() != "Установка текущей даты/времени" ||
                Item(pDlg, Tech::idDate)->isEnabled())
                return;
            // A date other than the stored one, so a date that did get written would show in the
            // check below.
            Item<QDateEdit>(pDlg, Tech::idDate)->setDate(QDate(2027, 1, 2));
            Item<QTimeEdit>(pDlg, Tech::idTime)->setTime(QTime(8, 30, 15));
            bOk = ClickAndWait(pDlg, Tech::idWriteClock, opWriteClock);
        });
        Frame().RunCommand(kSetClock);
        QVERIFY(bOk);
        const DeviceDateTime clock = SimImage().m_Tech.Clock;
        // The year is held as an offset from 2000. The expected date is the simulator's start date
        // from initTestCase, unchanged by the write.
        QCOMPARE(QDate(2000 + clock.Stamp.Year, clock.Stamp.Month, clock.Stamp.Day), QDate(2026, 3, 1));
        QCOMPARE(QTime(clock.Stamp.Hour, clock.Minute, clock.Second), QTime(8, 30, 15));
    }

    // What is written is what the field shows: a pasted total with more decimals than the
    // field holds is refused with the field's message, never cut; a decimal typed beyond
    // the field's last one is dropped at the key, where the operator sees it.
    void TotalsWrittenAsShown()
    {
        // Cleared so the single refusal message below is the only one counted.
        m_pMessages->Clear();
        QString strShownV, strShownVc;
        bool bStayedOpen = false;
        WhenModal<CWriteCurrentDlg>([&](CWriteCurrentDlg* pDlg) {
            // The fields turn on only once the dialog is ready; until then the typed text would
            // not count.
            if (!QTest::qWaitFor([&] { return Item(pDlg, CWriteCurrentDlg::idV)->isEnabled(); }, kLong))
                return;
            auto* pV = Item<QLineEdit>(pDlg, CWriteCurrentDlg::idV);
            auto* pVc = Item<QLineEdit>(pDlg, CWriteCurrentDlg::idVc);
            pVc->setFocus();
            // A comma is pasted as the decimal separator; the field must show it as a point,
            // "7.25", or the script stops here.
            QApplication::clipboard()->setText(QStringLiteral("7,25"));
            pVc->selectAll();
            pVc->paste();
            if (pVc->text() != QStringLiteral("7.25"))
                return;
            // Vc holds one decimal, so 7.25 is refused with a message and the dialog stays open;
            // bStayedOpen records that OK did not close it.
            QTest::mouseClick(Item<QPushButton>(pDlg, CWriteCurrentDlg::idOk), Qt::LeftButton);
            bStayedOpen = pDlg->isVisible();
            pVc->selectAll();
            QApplication::clipboard()->setText(QStringLiteral("7,3"));
            pVc->paste();
            pV->selectAll();
            // Typed key by key, the second decimal of "5,55" is dropped, so the field shows "5.5".
            QTest::keyClicks(pV, QStringLiteral("5,55"));
            strShownV = pV->text();
            strShownVc = pVc->text();
            // This OK writes 5.5 and 7.3, both within one decimal.
            QTest::mouseClick(Item<QPushButton>(pDlg, CWriteCurrentDlg::idOk), Qt::LeftButton);
        });
        Frame().RunCommand(kWriteCurrent);
        QVERIFY(bStayedOpen);
        QVERIFY(WaitIdle());
        QCOMPARE(Frame().Session().Snapshot().nOperation, int(opWriteCurrent));
        const auto& messages = m_pMessages->Messages();
        // Exactly one message: the refusal of the pasted 7.25; the dropped keystroke raised none.
        QCOMPARE(int(messages.size()), 1);
        QCOMPARE(QString::fromStdString(messages[0].strText), QString("Значение поля \"Vc\" должно быть кратно 0.1!"));
        QCOMPARE(QString::fromStdString(messages[0].strCaption), QString("Контроль значений"));
        QCOMPARE(strShownV, QString("5.5"));
        QCOMPARE(strShownVc, QString("7.3"));
        const CurrentValues sim = SimImage().m_Current;
        // The totals are stored in tenths: 5.5 becomes 55 and 7.3 becomes 73.
        QCOMPARE(sim.V, 55);
        QCOMPARE(sim.Vc, 73);
    }

    void CurrentTotalsWithBothResets()
    {
        WhenModal<CWriteCurrentDlg>([](CWriteCurrentDlg* pDlg) {
            if (!QTest::qWaitFor([&] { return Item(pDlg, CWriteCurrentDlg::idV)->isEnabled(); }, kLong))
                return;
            // Worked through the same tenths rule: "123.4" becomes 1234 and "100.1" becomes 1001.
            Item<QLineEdit>(pDlg, CWriteCurrentDlg::idV)->setText("123.4");
            Item<QLineEdit>(pDlg, CWriteCurrentDlg::idVc)->setText("100.1");
            // With both clear boxes ticked, the written AccumFlags must come back as 0.
            Item<QCheckBox>(pDlg, CWriteCurrentDlg::idClearAccum)->setChecked(true);
            Item<QCheckBox>(pDlg, CWriteCurrentDlg::idClearCurrent)->setChecked(true);
            QTest::mouseClick(Item<QPushButton>(pDlg, CWriteCurrentDlg::idOk), Qt::LeftButton);
        });
        Frame().RunCommand(kWriteCurrent);
        QVERIFY(WaitIdle());
        QCOMPARE(Frame().Session().Snapshot().nOperation, int(opWriteCurrent));
        QCOMPARE(Status(), QString("Операция успешно завершена!"));
        const CurrentValues sim = SimImage().m_Current;
        QCOMPARE(sim.V, 1234);
        QCOMPARE(sim.Vc, 1001);
        QCOMPARE(int(sim.AccumFlags), 0);
    }

    void DailyReportForAPickedRange()
    {
        // The archive is read first so the session image has its extents for picking the range.
        Frame().RunCommand(kReadArchive);
        QVERIFY(WaitIdle());
        const CorrectorImage image = Frame().Session().CopyImage();
        QVERIFY(image.m_Extents[0].NonEmpty);
        const DeviceStamp first = image.m_Extents[0].First.Stamp;
        // The range starts two days after the first daily record and runs five days: a first
        // record on day D gives D+2 to D+6, inside the archive.
        m_From = QDate(2000 + first.Year, first.Month, first.Day).addDays(2);
        m_To = m_From.addDays(4);
        QStringList entries;
        WhenModal<CArchiveReportDlg>([&](CArchiveReportDlg* pDlg) {
            auto* pType = Item<QComboBox>(pDlg, CArchiveReportDlg::idType);
            for (int i = 0; i < pType->count(); ++i)
                entries << pType->itemText(i);
            pType->setCurrentText("Суточный");
            Item<QDateEdit>(pDlg, CArchiveReportDlg::idFrom)->setDate(m_From);
            Item<QDateEdit>(pDlg, CArchiveReportDlg::idTo)->setDate(m_To);
            QTest::mouseClick(Item<QPushButton>(pDlg, CArchiveReportDlg::idOk), Qt::LeftButton);
        });
        Frame().RunCommand(kArchiveReport);
        QCOMPARE(entries, (QStringList{"Суточный", "Месячный", "Архив событий"}));
        m_strDailyPage = Frame().Commands().GetReportPage();
        // The page is held in CP1251 and converted to UTF-8 only for these text checks;
        // m_strDailyPage keeps the raw bytes for the file tests.
        const QString strPage = QString::fromStdString(Cp1251ToUtf8(m_strDailyPage));
        QVERIFY(strPage.contains("о суточных параметрах"));
        // On failure the message shows 200 characters of the page starting at the report header,
        // where the range is printed.
        QVERIFY2(strPage.contains(m_From.toString("'с 'dd-MM-yyyy'г.'")),
                 qPrintable(strPage.mid(strPage.indexOf("ОТЧЕТ"), 200)));
        QVERIFY(strPage.contains(m_To.toString("' по 'dd-MM-yyyy'г.'")));
        // Daily rows carry their date after a non-breaking space as dd/MM/yy; no row for the day
        // after m_To may appear.
        QVERIFY(!strPage.contains(m_To.addDays(1).toString("'&nbsp;'dd/MM/yy")));
    }

    void PageSavedAsExcel()
    {
        // Saved without extension; the first filter appends ".xls", and the file must hold the
        // page bytes unchanged.
        const std::string strPath = m_pDir->Path() + "/report";
        WhenModal<CReportFileDlg>([&](CReportFileDlg* pDlg) { ChooseFile(pDlg, 0, QString::fromStdString(strPath)); });
        Frame().RunCommand(kSave);
        QCOMPARE(FileBytes(strPath + ".xls"), m_strDailyPage);
    }

    void DataFileSavedAndReopenedShowsTheSameReport()
    {
        const std::string strPath = m_pDir->Path() + "/data";
        // The second filter saves the data file with ".tbf" appended; its size is fixed at 4002
        // bytes.
        WhenModal<CReportFileDlg>([&](CReportFileDlg* pDlg) { ChooseFile(pDlg, 1, QString::fromStdString(strPath)); });
        Frame().RunCommand(kSave);
        QCOMPARE(FileBytes(strPath + ".tbf").size(), size_t(4002));

        Frame().Commands().SetReportPage(""); // the page must come from the file
        QStringList entries;
        // The report dialog opens only after the file dialog accepts, so its script is armed from
        // inside the file dialog's script and waits for it.
        WhenModal<CReportFileDlg>([&](CReportFileDlg* pDlg) {
            ChooseFile(pDlg, 1, QString::fromStdString(strPath + ".tbf"));
            WhenModal<CArchiveReportDlg>([&](CArchiveReportDlg* pReport) {
                auto* pType = Item<QComboBox>(pReport, CArchiveReportDlg::idType);
                for (int i = 0; i < pType->count(); ++i)
                    entries << pType->itemText(i);
                pType->setCurrentText("Суточный");
                Item<QDateEdit>(pReport, CArchiveReportDlg::idFrom)->setDate(m_From);
                Item<QDateEdit>(pReport, CArchiveReportDlg::idTo)->setDate(m_To);
                QTest::mouseClick(Item<QPushButton>(pReport, CArchiveReportDlg::idOk), Qt::LeftButton);
            });
        });
        Frame().RunCommand(kOpen);
        // A data file offers two more report types than the live device does.
        QCOMPARE(entries, (QStringList{"Суточный", "Месячный", "Архив событий", "Настройки", "Текущие"}));
        // The page rebuilt from the file equals, byte for byte, the page built from the live
        // corrector.
        QCOMPARE(Frame().Commands().GetReportPage(), m_strDailyPage);
    }

    // Technological mode on, battery and number written, a reset with its advice, and
    // the clock with the date once the reset is done.
    void TechModeBatterySerialResetAndClock()
    {
        m_pMessages->Clear();
        // Kept so the serial number before the serial write can be compared with the one after the
        // battery write.
        const CorrectorImage before = SimImage();
        QStringList failed;
        // QVERIFY cannot stop the test from inside the modal script, so each step records its name
        // on failure and returns its result, ending the chain at the first failure.
        auto step = [&](bool bOk, const char* pszWhat) {
            if (!bOk)
                failed << pszWhat;
            return bOk;
        };
        // Zero-initialized, so a step the script never reached leaves zeros and the checks after
        // the dialog fail.
        CorrectorImage afterMode{}, afterBattery{}, afterSerial{}, afterReset{};
        WhenModal<Tech>([&](Tech* pDlg) {
            if (!step(WaitStarted(pDlg), "start-up") || !step(pDlg->windowTitle() == "Технологический режим", "title"))
                return;
            if (!step(ClickAndWait(pDlg, Tech::idTechMode, opTechMode), "mode"))
                return;
            afterMode = SimImage();
            // The battery write is available only after the mode switch; the wait keeps the text
            // from being set too early.
            if (!step(QTest::qWaitFor([&] { return Item(pDlg, Tech::idWriteBattery)->isEnabled(); }, kLong),
                      "battery enabled"))
                return;
            Item<QLineEdit>(pDlg, Tech::idBattery)->setText("12345");
            if (!step(ClickAndWait(pDlg, Tech::idWriteBattery, opWriteBattery), "battery"))
                return;
            afterBattery = SimImage();
            // "42" is stored zero-padded to eight digits as "00000042".
            Item<QLineEdit>(pDlg, Tech::idSerial)->setText("42");
            if (!step(ClickAndWait(pDlg, Tech::idWriteSerial, opWriteSerial), "serial"))
                return;
            afterSerial = SimImage();
            if (!step(ClickAndWait(pDlg, Tech::idReset, opReset), "reset"))
                return;
            afterReset = SimImage();
            // The date field comes on only once the reset is done; the
            // ClockWithoutResetKeepsTheDate case is the opposite.
            if (!step(QTest::qWaitFor([&] { return Item(pDlg, Tech::idDate)->isEnabled(); }, kLong), "date enabled"))
                return;
            Item<QDateEdit>(pDlg, Tech::idDate)->setDate(QDate(2027, 1, 2));
            Item<QTimeEdit>(pDlg, Tech::idTime)->setTime(QTime(9, 15, 0));
            step(ClickAndWait(pDlg, Tech::idWriteClock, opWriteClock), "clock");
        });
        Frame().RunCommand(kTechMode);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(", ")));

        QVERIFY(afterMode.m_Indexes.State & kStateTechMode);
        QCOMPARE(afterBattery.m_Tech.BatteryHours, 12345);
        QCOMPARE(std::string(afterBattery.m_Tech.SerialNo, 8), std::string(before.m_Tech.SerialNo, 8));
        QCOMPARE(std::string(afterSerial.m_Tech.SerialNo, 8), std::string("00000042"));
        QCOMPARE(afterSerial.m_Tech.BatteryHours, 12345);
        QVERIFY(afterReset.m_Indexes.State & kStateResetDone);
        QCOMPARE(int(afterReset.m_Indexes.DailyIndex), 0); // the reset emptied the archives
        const auto& messages = m_pMessages->Messages();
        // The one message is the reset advice; nothing else was shown during the whole sequence.
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].strText, std::string("После выполнения операции СБРОС рекомендуется проверить текущую "
                                                  "дату/время в приборе и при необходимости выполнить ее установку!"));
        const DeviceDateTime clock = SimImage().m_Tech.Clock;
        // After the reset the date is written too, not only the time of day.
        QCOMPARE(QDate(2000 + clock.Stamp.Year, clock.Stamp.Month, clock.Stamp.Day), QDate(2027, 1, 2));
        QCOMPARE(QTime(clock.Stamp.Hour, clock.Minute, clock.Second), QTime(9, 15, 0));
    }
};

// Creates the QApplication and runs the private slots in order.
QTEST_MAIN(CServiceE2ETest)
#include "service_e2e_uitest.moc"
