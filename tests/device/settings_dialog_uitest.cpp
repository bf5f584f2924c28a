// The settings dialog over real widgets: what each field shows, what the write
// button checks and stores, and what the link writes with the result.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "device/RegisterMap.h"
#include "platform/Profile.h"
#include "platform/qt/CtrlId.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/qt/MessageRecorder.h"
#include "tests/support/qt/SessionRecorder.h"
#include "window/device/DeviceSettingsDlg.h"

namespace {

// Fixed settings used by every test, with only the status byte varied; pressures and K are kept in
// thousandths, so P 1200 shows as 1.200. The combo boxes show text for stored numbers, for example
// B 2 shows 1, Bt 1 shows 0.1 and LineControl 3 shows КЗ + Обрыв.
CorrectorImage Sample(uint8_t nState)
{
    CorrectorImage image{};
    DeviceSettings& s = image.m_Settings;
    s.P = 1200;
    s.Pb = 1013;
    s.K = 1000;
    s.B = 2;
    s.Bt = 1;
    s.Tmin = -20;
    s.Tmax = 45;
    s.LineControl = 3;
    std::memcpy(s.FlowmeterNo, "00012345", 8);
    s.ReportHour = 10;
    s.NetAddress = 1;
    image.m_Indication.IndicatedCount = 4;
    image.m_Indexes.State = nState;
    return image;
}

using Dlg = CDeviceSettingsDlg;

QLineEdit* Edit(QWidget* pDlg, int nId)
{
    return DlgItem<QLineEdit>(pDlg, nId);
}

// setText skips the typing filter, unlike keyClicks, so RefusedValues can put in text that cannot
// be typed, such as 9 in the indicated count.
void SetText(QWidget* pDlg, int nId, const QString& strText)
{
    Edit(pDlg, nId)->setText(strText);
}

} // namespace

class CSettingsDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void FieldsShowTheStoredValues()
    {
        CorrectorImage image = Sample(kStateAccessOpen);
        image.m_Settings.P = 1005;
        image.m_Settings.Tmin = -7;
        // Trailing NUL bytes in the flowmeter number are not shown, so the field reads 1234.
        std::memcpy(image.m_Settings.FlowmeterNo, "1234\0\0\0\0", 8);
        Dlg dlg(image, false);
        QCOMPARE(Edit(&dlg, Dlg::idP)->text(), QString("1.005"));
        QCOMPARE(Edit(&dlg, Dlg::idPb)->text(), QString("1.013"));
        QCOMPARE(Edit(&dlg, Dlg::idK)->text(), QString("1.000"));
        QCOMPARE(Edit(&dlg, Dlg::idTmin)->text(), QString("-7"));
        QCOMPARE(Edit(&dlg, Dlg::idFlowmeter)->text(), QString("1234"));
        QCOMPARE(Edit(&dlg, Dlg::idIndicated)->text(), QString("4"));
        QCOMPARE(DlgItem<QComboBox>(&dlg, Dlg::idB)->currentText(), QString("1"));
        QCOMPARE(DlgItem<QComboBox>(&dlg, Dlg::idBt)->currentText(), QString("0.1"));
        QCOMPARE(DlgItem<QComboBox>(&dlg, Dlg::idLineControl)->currentText(), QString("КЗ + Обрыв"));
        auto* pWrite = DlgItem<QPushButton>(&dlg, Dlg::idWrite);
        // With access open the button writes all settings; with access closed its text and scope
        // change.
        QCOMPARE(pWrite->text(), QString("Записать все настройки"));
        QVERIFY(pWrite->isEnabled());
    }

    // What the user types is stored as typed; reopening shows it again.
    void TypedValuesAreStoredExactly_data()
    {
        QTest::addColumn<int>("nId");
        QTest::addColumn<QString>("strTyped");
        QTest::addColumn<int>("nStored");
        QTest::newRow("P 1.005") << int(Dlg::idP) << "1.005" << 1005;
        QTest::newRow("P 2.999") << int(Dlg::idP) << "2.999" << 2999;
        // 0.3 becomes 300 thousandths and shows as 0.300 on reopening.
        QTest::newRow("P 0.3") << int(Dlg::idP) << "0.3" << 300;
        QTest::newRow("Pb 1.1") << int(Dlg::idPb) << "1.1" << 1100;
        QTest::newRow("Pb 0.5") << int(Dlg::idPb) << "0.5" << 500;
        QTest::newRow("K 1.3") << int(Dlg::idK) << "1.3" << 1300;
        QTest::newRow("K 0.7") << int(Dlg::idK) << "0.7" << 700;
        QTest::newRow("K 1.001") << int(Dlg::idK) << "1.001" << 1001;
    }
    void TypedValuesAreStoredExactly()
    {
        QFETCH(int, nId);
        QFETCH(QString, strTyped);
        QFETCH(int, nStored);
        CMessageRecorder messages;
        CorrectorImage image = Sample(kStateAccessOpen);
        Dlg dlg(image, false);
        Edit(&dlg, nId)->clear();
        // Typed key by key so the input filter runs as it does for a user.
        QTest::keyClicks(Edit(&dlg, nId), strTyped);
        QTest::mouseClick(DlgItem<QPushButton>(&dlg, Dlg::idWrite), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(messages.Messages().size(), size_t(0));
        // The write button fills WorkImage only when the dialog accepts.
        const DeviceSettings& s = dlg.WorkImage().m_Settings;
        const int nValue = nId == Dlg::idP ? s.P : nId == Dlg::idPb ? s.Pb : s.K;
        QCOMPARE(nValue, nStored);

        // A second dialog from the stored image shows the value formatted back; 1001 gives 1 plus
        // a point plus 001.
        Dlg again(dlg.WorkImage(), false);
        QCOMPARE(Edit(&again, nId)->text().toDouble(), strTyped.toDouble());
        QCOMPARE(Edit(&again, nId)->text(),
                 QString::number(nStored / 1000) + "." + QString::number(nStored % 1000).rightJustified(3, '0'));
    }

    // The checks run in order and stop at the first failure with its message.
    void RefusedValues_data()
    {
        QTest::addColumn<int>("nId");
        QTest::addColumn<QString>("strText");
        QTest::addColumn<QString>("strMessage");
        // Both templates are the same text; decimal limits appear with six decimals, integer ones
        // without.
        const QString strDecimal = "Значение поля \"%1\" должно находиться в пределах %2 - %3!";
        QTest::newRow("P 3.001") << int(Dlg::idP) << "3.001" << strDecimal.arg("P", "0.000000", "3.000000");
        QTest::newRow("Pb 1.11") << int(Dlg::idPb) << "1.11" << strDecimal.arg("Pб", "0.500000", "1.100000");
        QTest::newRow("Pb 0.499") << int(Dlg::idPb) << "0.499" << strDecimal.arg("Pб", "0.500000", "1.100000");
        QTest::newRow("K 1.301") << int(Dlg::idK) << "1.301" << strDecimal.arg("K", "0.700000", "1.300000");
        const QString strInt = "Значение поля \"%1\" должно находиться в пределах %2 - %3!";
        QTest::newRow("Tmin -100") << int(Dlg::idTmin) << "-100" << strInt.arg("Tmin", "-99", "99");
        QTest::newRow("Tmax 100") << int(Dlg::idTmax) << "100" << strInt.arg("Tmax", "-99", "99");
        // The Sample Tmax is 45, so a Tmin of 45 fails the ordering check, not the range check.
        QTest::newRow("Tmin = Tmax") << int(Dlg::idTmin) << "45" << QString("Значение Tmin должно быть меньше Tmax!");
        QTest::newRow("Tmin > Tmax") << int(Dlg::idTmin) << "46" << QString("Значение Tmin должно быть меньше Tmax!");
        QTest::newRow("hour 24") << int(Dlg::idReportHour) << "24" << strInt.arg("Час отчета", "0", "23");
        QTest::newRow("address 0") << int(Dlg::idNetAddress) << "0" << strInt.arg("Сетевой адрес", "1", "239");
        QTest::newRow("address 240") << int(Dlg::idNetAddress) << "240" << strInt.arg("Сетевой адрес", "1", "239");
        QTest::newRow("indicated 9") << int(Dlg::idIndicated) << "9"
                                     << strInt.arg("Число индиц. параметров:", "1", "8");
        // An empty count is refused with the same range message.
        QTest::newRow("indicated empty") << int(Dlg::idIndicated) << ""
                                         << strInt.arg("Число индиц. параметров:", "1", "8");
    }
    void RefusedValues()
    {
        QFETCH(int, nId);
        QFETCH(QString, strText);
        QFETCH(QString, strMessage);
        CMessageRecorder messages;
        Dlg dlg(Sample(kStateAccessOpen), false);
        // Shown so that isVisible can prove the dialog stayed open after the refused click.
        dlg.show();
        SetText(&dlg, nId, strText);
        QTest::mouseClick(DlgItem<QPushButton>(&dlg, Dlg::idWrite), Qt::LeftButton);
        QVERIFY(dlg.isVisible()); // stays open
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(messages.Messages().size(), size_t(1));
        QCOMPARE(QString::fromStdString(messages.Messages()[0].strText), strMessage);
        QCOMPARE(messages.Messages()[0].strCaption, std::string("Контроль значений"));
        QCOMPARE(messages.Messages()[0].icon, MsgIcon::Information);
        // The refused text is left in the field for the user to correct.
        QCOMPARE(Edit(&dlg, nId)->text(), strText); // the field keeps its text
    }

    void TypingFilters()
    {
        Dlg dlg(Sample(kStateAccessOpen), false);
        // Each case types a string and states what the field keeps. For 1,2.3 the comma is taken
        // as the point and the later point dropped, giving 1.23; Tmin keeps at most three
        // characters with the minus only in front; the indicated count keeps one digit from 1 to
        // 8, so 90 leaves nothing and 35 leaves 3.
        const struct
        {
            int nId;
            const char* pszTyped;
            const char* pszShown;
        } cases[] = {
            {Dlg::idP, "1.0055", "1.005"},    {Dlg::idP, "1,2.3", "1.23"},
            {Dlg::idK, "1..2", "1.2"},        {Dlg::idTmin, "-5-", "-5"},
            {Dlg::idTmin, "1234", "123"},     {Dlg::idFlowmeter, "12a3456789", "12345678"},
            {Dlg::idReportHour, "123", "12"}, {Dlg::idIndicated, "90", ""},
            {Dlg::idIndicated, "35", "3"},
        };
        for (const auto& c : cases)
        {
            QLineEdit* pEdit = Edit(&dlg, c.nId);
            pEdit->clear();
            QTest::keyClicks(pEdit, QString::fromUtf8(c.pszTyped));
            QCOMPARE(pEdit->text(), QString::fromUtf8(c.pszShown));
        }
    }

    void FlowmeterNumberIsPaddedAndListsKeepStoredNumbers()
    {
        CorrectorImage image = Sample(kStateAccessOpen);
        // A stored value with no list entry leaves the combo at index -1.
        image.m_Settings.LineControl = 7; // no entry for it
        Dlg dlg(image, false);
        QCOMPARE(DlgItem<QComboBox>(&dlg, Dlg::idLineControl)->currentIndex(), -1);
        SetText(&dlg, Dlg::idFlowmeter, "123");
        // Index 4 is stored as B 4, the same index-to-number mapping that showed B 2 as 1.
        DlgItem<QComboBox>(&dlg, Dlg::idB)->setCurrentIndex(4);
        QTest::mouseClick(DlgItem<QPushButton>(&dlg, Dlg::idWrite), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const DeviceSettings& s = dlg.WorkImage().m_Settings;
        QCOMPARE(std::string(s.FlowmeterNo, 8), std::string("00000123"));
        QCOMPARE(int(s.B), 4);
        // Index -1 does not overwrite the stored number.
        QCOMPARE(int(s.LineControl), 7); // not 0xFFFF
    }

    // Access closed: only the indication is checked and stored.
    void AccessClosedWritesOnlyTheIndication()
    {
        CMessageRecorder messages;
        // Status byte 0 means access closed, the state in which the button text names only the
        // indicated count.
        Dlg dlg(Sample(0), false);
        auto* pWrite = DlgItem<QPushButton>(&dlg, Dlg::idWrite);
        QCOMPARE(pWrite->text(), QString("Записать число индиц. параметров"));
        SetText(&dlg, Dlg::idP, "9.999");
        // Tmin 50 is above the Sample Tmax of 45 yet gives no message, since only the indicated
        // count is checked.
        SetText(&dlg, Dlg::idTmin, "50");
        SetText(&dlg, Dlg::idIndicated, "6");
        QTest::mouseClick(pWrite, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(messages.Messages().size(), size_t(0));
        QCOMPARE(int(dlg.WorkImage().m_Settings.P), 1200);
        QCOMPARE(int(dlg.WorkImage().m_Settings.Tmin), -20);
        QCOMPARE(int(dlg.WorkImage().m_Indication.IndicatedCount), 6);
    }

    // Through the link: the dialog's result decides what is written and to where.
    void LinkWritesWhatTheDialogAllows_data()
    {
        QTest::addColumn<int>("nState");
        QTest::addColumn<bool>("bViewOnly");
        QTest::addColumn<int>("nOperation"); // -1: nothing started
        // Access open writes all settings, access closed only the indication, and view-only starts
        // nothing.
        QTest::newRow("access open") << int(kStateAccessOpen) << false << int(opWriteAllSettings);
        QTest::newRow("access closed") << 0 << false << int(opWriteIndication);
        QTest::newRow("view only") << int(kStateAccessOpen) << true << -1;
    }
    void LinkWritesWhatTheDialogAllows()
    {
        QFETCH(int, nState);
        QFETCH(bool, bViewOnly);
        QFETCH(int, nOperation);
        CRecordingHost host;
        CMemoryProfile profile;
        // The operation still reports its end, so OperationEndedSince tells which one was started.
        CRecordedSession recorded(host, profile); // no transport: the operation fails at once
        bool bWriteEnabled = true;
        host.m_fnDeviceSettingsDlg = [&](CorrectorImage& work, bool bView) {
            Dlg dlg(work, bView);
            SetText(&dlg, Dlg::idP, "1.005");
            SetText(&dlg, Dlg::idIndicated, "7");
            auto* pWrite = DlgItem<QPushButton>(&dlg, Dlg::idWrite);
            bWriteEnabled = pWrite->isEnabled();
            QTest::mouseClick(pWrite, Qt::LeftButton);
            QTest::keyClick(&dlg, Qt::Key_Return);
            // Closed tells the commands to start no write.
            if (dlg.result() != QDialog::Accepted)
                return DeviceSettingsResult::Closed;
            work = dlg.WorkImage();
            return DeviceSettingsResult::Write;
        };
        CorrectorImage image = Sample(static_cast<uint8_t>(nState));
        QCOMPARE(int(recorded.m_Commands.EditDeviceSettings(image, bViewOnly)), 1);
        // The write, when started, runs on the worker, so its end is awaited before the checks.
        QVERIFY(QTest::qWaitFor([&] { return !recorded.m_Session.Snapshot().bRunning; }, 60000));
        QCOMPARE(bWriteEnabled, !bViewOnly);
        QCOMPARE(recorded.OperationEndedSince(0), nOperation);
        // P reaches the caller's image only with the full write, while the indicated count 7 comes
        // back with either write; view-only keeps the sample's 4.
        QCOMPARE(int(image.m_Settings.P), nOperation == opWriteAllSettings ? 1005 : 1200);
        QCOMPARE(int(image.m_Indication.IndicatedCount), nOperation >= 0 ? 7 : 4);
    }
};

QTEST_MAIN(CSettingsDialogTest)
#include "settings_dialog_uitest.moc"
