// The channel, remote modem, polling and parameters dialogs over real widgets.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "platform/qt/CtrlId.h"
#include "tests/support/qt/MessageRecorder.h"
#include "window/settings/ChannelSettingsDlg.h"
#include "window/settings/CurrentPollDlg.h"
#include "window/settings/ParamsDlg.h"
#include "window/settings/RemoteModemDlg.h"

namespace {

// Looks up a dialog control by its numeric id and casts it to T; if it is missing, qFatal aborts
// the whole run, so a renumbered control fails loudly instead of crashing on a null pointer later.
template <class T = QLineEdit>
T* Item(QWidget* pDlg, int nId)
{
    T* p = DlgItem<T>(pDlg, nId);
    if (!p)
        qFatal("control %d missing", nId);
    return p;
}

// A click as the operator makes it (the button's own click: a layout may make a check
// box wider than its label, and a mouse click in the middle would miss it).
void Click(QWidget* pDlg, int nId)
{
    Item<QAbstractButton>(pDlg, nId)->click();
}

// The profile the channel tests start from: a known init string, an empty device for COM1 and a
// device path for COM2, so the device combo has both cases to show.
ChannelSettings Stored()
{
    ChannelSettings settings;
    settings.strInitString = "ATZ";
    settings.devicePaths[1] = "";
    settings.devicePaths[2] = "/dev/ttyUSB0";
    return settings;
}

// The serial ports the dialog is told are present, each a path with an optional description; the
// device combo lists exactly these two.
const std::vector<SerialPortEntry> kPorts = {{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "USB adapter"}};

} // namespace

class CSettingsDlgTest : public QObject
{
    Q_OBJECT
private slots:
    // Port and rate are taken only when the operator picks an entry.
    void ChannelListsKeepUnlistedValues_data()
    {
        // nComShown is the port combo index expected on open (COM n at index n-1, -1 for no
        // selection), and strBaudShown is the rate combo text expected on open.
        QTest::addColumn<int>("nComm");
        QTest::addColumn<int>("nBaud");
        QTest::addColumn<int>("nComShown");
        QTest::addColumn<QString>("strBaudShown");
        QTest::newRow("listed") << 3 << 57600 << 2 << "57600";
        // 14400 is not in the rate list, so the combo shows another entry ("19200"), yet OK must
        // still return 14400 because the operator picked nothing.
        QTest::newRow("unlisted rate") << 1 << 14400 << 0 << "19200";
        // Ports 9 and 0 have no combo entry, so nothing is selected (-1), but the stored number
        // must come back unchanged.
        QTest::newRow("port 9") << 9 << 9600 << -1 << "9600";
        QTest::newRow("port 0") << 0 << 115200 << -1 << "115200";
    }

    void ChannelListsKeepUnlistedValues()
    {
        QFETCH(int, nComm);
        QFETCH(int, nBaud);
        QFETCH(int, nComShown);
        QFETCH(QString, strBaudShown);
        ChannelSettings settings = Stored();
        settings.nCommNum = nComm;
        settings.nBaudRate = nBaud;
        CChannelSettingsDlg dlg(settings, kPorts);
        QCOMPARE(Item<QComboBox>(&dlg, 1004)->currentIndex(), nComShown);
        QCOMPARE(Item<QComboBox>(&dlg, 1005)->currentText(), strBaudShown);
        // Accepting without touching the combos must hand back the stored port and rate, even
        // where the combos show something else.
        dlg.accept();
        QCOMPARE(dlg.Settings().nCommNum, nComm);
        QCOMPARE(dlg.Settings().nBaudRate, nBaud);

        CChannelSettingsDlg picked(settings, kPorts);
        // Picking by index converts back to values: index 4 gives COM5 and rate index 0 gives
        // 1200, whatever the stored values were.
        Item<QComboBox>(&picked, 1004)->setCurrentIndex(4);
        Item<QComboBox>(&picked, 1005)->setCurrentIndex(0);
        picked.accept();
        QCOMPARE(picked.Settings().nCommNum, 5);
        QCOMPARE(picked.Settings().nBaudRate, 1200);
    }

    void DigitsOnlyFieldsCutAtTheFirstOther_data()
    {
        QTest::addColumn<int>("nId");
        QTest::addColumn<QString>("strBefore");
        QTest::addColumn<int>("nCaret");
        QTest::addColumn<QString>("strTyped");
        QTest::addColumn<QString>("strAfter");
        QTest::addColumn<int>("nStored");
        // Typing a letter in the middle of "1234" at caret 2 cuts the text at the first non-digit,
        // so the tail "34" is lost as well and 12 is stored.
        QTest::newRow("letter between digits") << 1030 << "1234" << 2 << "a"
                                               << "12" << 12;
        // A field left empty stores 0.
        QTest::newRow("only a letter") << 1030 << "" << 0 << "x"
                                       << "" << 0;
        // The minus is typed into an empty field and cut away, so the following "5" starts a fresh
        // number.
        QTest::newRow("pause: minus typed first") << 1023 << "" << 0 << "-5"
                                                  << "5" << 5;
        // A comma typed at caret 1 of "120" gives "1,20", which is cut back to "1".
        QTest::newRow("modem time-out: sign before the end") << 1013 << "120" << 1 << ","
                                                             << "1" << 1;
        QTest::newRow("read time-out: digits") << 1040 << "" << 0 << "400"
                                               << "400" << 400;
    }

    void DigitsOnlyFieldsCutAtTheFirstOther()
    {
        QFETCH(int, nId);
        QFETCH(QString, strBefore);
        QFETCH(int, nCaret);
        QFETCH(QString, strTyped);
        QFETCH(QString, strAfter);
        QFETCH(int, nStored);
        ChannelSettings settings = Stored();
        // Turning the computed time-out off enables the millisecond field 1040; typing into a
        // disabled field would change nothing.
        settings.bUseCalcHwTout = 0;
        CChannelSettingsDlg dlg(settings, kPorts);
        dlg.show();
        QLineEdit* pEdit = Item(&dlg, nId);
        pEdit->setText(strBefore);
        pEdit->setFocus();
        pEdit->setCursorPosition(nCaret);
        QTest::keyClicks(pEdit, strTyped);
        QCOMPARE(pEdit->text(), strAfter);
        dlg.accept();
        const ChannelSettings& s = dlg.Settings();
        // Maps the control id to the settings field it fills; any id not listed here, 1040 in the
        // data, is read back from nHardwareTout.
        const int nValue = nId == 1030   ? s.nNumOfTry
                           : nId == 1023 ? s.nErrTimeout
                           : nId == 1013 ? s.nModemConnectTimeout
                                         : s.nHardwareTout;
        QCOMPARE(nValue, nStored);
    }

    void ComputedTimeOutEnablesTheMilliseconds()
    {
        ChannelSettings settings = Stored();
        settings.nHardwareTout = 250;
        CChannelSettingsDlg dlg(settings, kPorts);
        dlg.show();
        QLineEdit* pMs = Item(&dlg, 1040);
        // With the computed time-out on, the millisecond field starts disabled.
        QVERIFY(Item<QCheckBox>(&dlg, 1041)->isChecked());
        QVERIFY(!pMs->isEnabled());
        Click(&dlg, 1041);
        QVERIFY(pMs->isEnabled());
        pMs->setText(QStringLiteral("400"));
        // Switching the computed time-out back on disables the field again but keeps the typed
        // text, and OK still stores that 400 with the flag set, so the value survives for the next
        // time the check is cleared.
        Click(&dlg, 1041);
        QVERIFY(!pMs->isEnabled());
        QCOMPARE(pMs->text(), QStringLiteral("400"));
        dlg.accept();
        QCOMPARE(dlg.Settings().bUseCalcHwTout, 1);
        QCOMPARE(dlg.Settings().nHardwareTout, 400);

        settings.bUseCalcHwTout = 0;
        CChannelSettingsDlg unchecked(settings, kPorts);
        // The enabled state follows the stored flag from construction, without the dialog being
        // shown.
        QVERIFY(Item(&unchecked, 1040)->isEnabled());
    }

    void DialModeAndDefaultString()
    {
        ChannelSettings settings = Stored();
        settings.nDialMode = 1;
        CChannelSettingsDlg dlg(settings, kPorts);
        dlg.show();
        // nDialMode 1 selects radio 1001; clicking 1002 must store 0.
        QVERIFY(Item<QRadioButton>(&dlg, 1001)->isChecked());
        QVERIFY(!Item<QRadioButton>(&dlg, 1002)->isChecked());
        Click(&dlg, 1002);
        // Button 1003 replaces the init string in field 1000 with the built-in default.
        Click(&dlg, 1003);
        QCOMPARE(Item(&dlg, 1000)->text(), QStringLiteral("AT&FL1E0V1&D2X4S7=120S10=90"));
        dlg.accept();
        QCOMPARE(dlg.Settings().nDialMode, 0);
        QCOMPARE(dlg.Settings().strInitString, std::string("AT&FL1E0V1&D2X4S7=120S10=90"));

        // Restoring and then cancelling keeps the old string.
        CChannelSettingsDlg cancelled(settings, kPorts);
        Click(&cancelled, 1003);
        // Cancelling after restoring the default must leave the caller's settings untouched.
        cancelled.reject();
        QCOMPARE(settings.strInitString, std::string("ATZ"));
    }

    // Each COM entry shows the device it opens; the operator picks a present port or types
    // a path, and OK hands back the devices of every entry touched.
    void ComEntryDevices()
    {
        ChannelSettings settings = Stored();
        settings.nCommNum = 2;
        CChannelSettingsDlg dlg(settings, kPorts);
        dlg.show();
        // The device combo offers only the two present ports and can be edited for a typed path.
        QComboBox* pDevice = Item<QComboBox>(&dlg, 1050);
        QCOMPARE(pDevice->count(), 2);
        QCOMPARE(pDevice->currentText(), QStringLiteral("/dev/ttyUSB0"));
        Item<QComboBox>(&dlg, 1004)->setCurrentIndex(0);
        // COM1 has an empty stored path, so the field is blank and shows a placeholder instead.
        QCOMPARE(pDevice->currentText(), QString());
        QCOMPARE(pDevice->lineEdit()->placeholderText(), QStringLiteral("/dev/ttyS0"));
        // Each change of port saves the device shown for the previous entry before loading the
        // next one: COM1 keeps the picked /dev/ttyUSB0, COM3 keeps the typed path.
        pDevice->setCurrentIndex(1); // picked from the list
        Item<QComboBox>(&dlg, 1004)->setCurrentIndex(2);
        pDevice->setEditText(QStringLiteral(" /tmp/pty-7 ")); // typed
        Item<QComboBox>(&dlg, 1004)->setCurrentIndex(1);
        // Coming back to COM2 shows its own stored device again.
        QCOMPARE(pDevice->currentText(), QStringLiteral("/dev/ttyUSB0"));
        dlg.accept();
        const ChannelSettings& s = dlg.Settings();
        QCOMPARE(s.nCommNum, 2);
        QCOMPARE(s.devicePaths.at(1), std::string("/dev/ttyUSB0"));
        // An entry left untouched keeps its stored device.
        QCOMPARE(s.devicePaths.at(2), std::string("/dev/ttyUSB0"));
        // The typed path is stored with its surrounding spaces trimmed.
        QCOMPARE(s.devicePaths.at(3), std::string("/tmp/pty-7"));
    }

    void RunLeavesTheValuesOnCancel()
    {
        std::string strInit = "ATS0=1";
        // Run shows the dialog modally and blocks, so the test acts from a zero-delay timer that
        // fires once the modal loop is running and finds the dialog as the active modal widget.
        QTimer::singleShot(0, [] {
            auto* pDlg = qobject_cast<CRemoteModemDlg*>(QApplication::activeModalWidget());
            // Button 1016 fills in the default string, but rejecting must leave the caller's
            // string as it was and Run must return false.
            Click(pDlg, 1016);
            pDlg->reject();
        });
        QVERIFY(!CRemoteModemDlg::Run(nullptr, strInit));
        QCOMPARE(strInit, std::string("ATS0=1"));

        QTimer::singleShot(0, [] {
            auto* pDlg = qobject_cast<CRemoteModemDlg*>(QApplication::activeModalWidget());
            // The field shows the caller's current string when the dialog opens.
            QCOMPARE(Item(pDlg, 1017)->text(), QStringLiteral("ATS0=1"));
            Click(pDlg, 1016);
            pDlg->accept();
        });
        QVERIFY(CRemoteModemDlg::Run(nullptr, strInit));
        // After accepting, Run writes the restored default back into the caller's string.
        QCOMPARE(strInit, std::string("AT&F&R1E0V0&D0X0S0=2S7=120&W"));
    }

    void PollPeriodFilterAndSingleReading()
    {
        // The first value sets the repeat check 1023 and the second the period, as the second
        // dialog with {0, 7} confirms.
        CCurrentPollDlg dlg(PollSettings{1, 5});
        dlg.show();
        QLineEdit* pPeriod = Item(&dlg, 1024);
        QVERIFY(pPeriod->isEnabled());
        pPeriod->setText(QString());
        pPeriod->setFocus();
        QTest::keyClicks(pPeriod, QStringLiteral("1a-2"));
        // Unlike the channel fields, this field drops each non-digit and keeps the digits after
        // it: "1a-2" gives "12".
        QCOMPARE(pPeriod->text(), QStringLiteral("12"));
        pPeriod->setText(QStringLiteral("x3y0z")); // pasted: every sign goes, digits stay
        // The filter applies to setText as well, so pasted text is cleaned the same way.
        QCOMPARE(pPeriod->text(), QStringLiteral("30"));
        Click(&dlg, 1023);
        QVERIFY(!pPeriod->isEnabled());
        // Clearing the repeat check disables the period, but the period typed before is still
        // stored.
        dlg.accept();
        QCOMPARE(dlg.Poll().bLoop, 0);
        QCOMPARE(dlg.Poll().nPollPeriod, 30);

        CCurrentPollDlg single(PollSettings{0, 7});
        QVERIFY(!Item<QCheckBox>(&single, 1023)->isChecked());
        QVERIFY(!Item(&single, 1024)->isEnabled());
        Item(&single, 1024)->setText(QString());
        single.accept();
        // An empty disabled period field stores 0.
        QCOMPARE(single.Poll().nPollPeriod, 0);
    }

    void ParamsShowFourChecksAndKeepTheAddress()
    {
        ProgramParams params;
        params.bReadArchive = 1;
        params.bFastArchive = 0;
        params.bPrintNsTechMode = 0;
        params.bCheckDevStatus = 1;
        params.nNetAddress = 17;
        CParamsDlg dlg(params);
        dlg.show();
        // Counts only check boxes that are visible, since the dialog holds more check boxes than
        // it shows.
        int nVisibleChecks = 0;
        for (QCheckBox* pCheck : dlg.findChildren<QCheckBox*>())
            nVisibleChecks += pCheck->isVisible() ? 1 : 0;
        QCOMPARE(nVisibleChecks, 4);
        // The address field 1012 and its label 1033 stay hidden, yet OK must hand back the address
        // given (17) unchanged.
        QVERIFY(!Item(&dlg, 1012)->isVisible());
        QVERIFY(!Item<QLabel>(&dlg, 1033)->isVisible());
        QCOMPARE(Item<QCheckBox>(&dlg, 1034)->text(), QStringLiteral("Быстрое чтение архива"));
        QVERIFY(Item<QCheckBox>(&dlg, 1030)->isChecked());
        QVERIFY(!Item<QCheckBox>(&dlg, 1031)->isChecked());
        Click(&dlg, 1034);
        // Each click toggles one flag: 1034 turns the fast archive on and 1032 turns the device
        // status check off, while the other two keep their values.
        Click(&dlg, 1032);
        dlg.accept();
        QCOMPARE(dlg.Params().bReadArchive, 1);
        QCOMPARE(dlg.Params().bFastArchive, 1);
        QCOMPARE(dlg.Params().bPrintNsTechMode, 0);
        QCOMPARE(dlg.Params().bCheckDevStatus, 0);
        QCOMPARE(dlg.Params().nNetAddress, 17);
    }

    // The history's location: a file or a server; a password never goes into the profile.
    void ParamsNameTheHistory()
    {
        ProgramParams params;
        params.strHistory = "/srv/history.sqlite";
        // Records message boxes instead of showing them, so the test can count them.
        CMessageRecorder messages;
        CParamsDlg dlg(params);
        QCOMPARE(Item(&dlg, CParamsDlg::IDC_HISTORY)->text(), QStringLiteral("/srv/history.sqlite"));
        Item(&dlg, CParamsDlg::IDC_HISTORY)->setText(" postgresql://kvelmar:secret@db/history ");
        dlg.accept();
        // A history location with a password is refused with exactly one message; the dialog stays
        // open and the stored location keeps its old value.
        QCOMPARE(messages.Messages().size(), size_t(1));
        QCOMPARE(dlg.result(), int(QDialog::Rejected)); // still open
        QCOMPARE(dlg.Params().strHistory, std::string("/srv/history.sqlite"));
        Item(&dlg, CParamsDlg::IDC_HISTORY)->setText(" postgresql://kvelmar@db/history ");
        dlg.accept();
        // The same location without a password is accepted, trimmed of spaces, and shows no
        // further message.
        QCOMPARE(dlg.Params().strHistory, std::string("postgresql://kvelmar@db/history"));
        QCOMPARE(messages.Messages().size(), size_t(1));
    }
};

// Generates main for the test class; the moc include is needed because the Q_OBJECT class is
// defined in this file.
QTEST_MAIN(CSettingsDlgTest)
#include "settings_dlg_uitest.moc"
