// The archive report dialog over real widgets: the types on offer, the pickers and
// their clamping, the messages of OK.

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

#include "platform/qt/CtrlId.h"
#include "tests/support/qt/MessageRecorder.h"
#include "window/reports/ArchiveReportDlg.h"

namespace {

using Dlg = CArchiveReportDlg;

ArchiveExtent Extent(DeviceStamp first, DeviceStamp last)
{
    // Builds an extent from a first and a last stamp, with each record's other fields set to zero.
    return ArchiveExtent{{first, 0, 0}, {last, 0, 0}, 0, 1};
}

// Daily 12.10.2026 .. 15.12.2026 (records at hour 10), monthly 09.2025 .. 11.2026,
// events present.
ArchiveReportDlgData AllArchives()
{
    // Stamps are day, month, two-digit year and hour, and the dialog's pickers show them as full
    // dates.
    ArchiveReportDlgData data;
    data.aExtents[0] = Extent({12, 10, 26, 10}, {15, 12, 26, 10});
    data.aExtents[1] = Extent({1, 9, 25, 0}, {1, 11, 26, 0});
    data.aExtents[2] = Extent({3, 8, 26, 9}, {16, 12, 26, 14});
    return data;
}

QStringList Entries(QWidget* pDlg)
{
    // Reads the type list in the order the combo box holds it.
    auto* pType = DlgItem<QComboBox>(pDlg, Dlg::idType);
    QStringList entries;
    for (int i = 0; i < pType->count(); ++i)
        entries << pType->itemText(i);
    return entries;
}

QDateEdit* From(QWidget* pDlg)
{
    return DlgItem<QDateEdit>(pDlg, Dlg::idFrom);
}

QDateEdit* To(QWidget* pDlg)
{
    return DlgItem<QDateEdit>(pDlg, Dlg::idTo);
}

void ClickOk(QWidget* pDlg)
{
    // A real mouse click, so OK is handled through the button's signal just as a user's click is.
    QTest::mouseClick(DlgItem<QPushButton>(pDlg, Dlg::idOk), Qt::LeftButton);
}

} // namespace

class CArchiveDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void TypesOnOffer_data()
    {
        QTest::addColumn<int>("nNonEmpty"); // bits: daily, monthly, events
        QTest::addColumn<bool>("bAllowExtra");
        QTest::addColumn<bool>("bCurrentRead");
        QTest::addColumn<int>("nType");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("strSelected");
        QTest::addColumn<bool>("bPickers");
        // Without the extras, only non-empty archives are offered (7 sets all three bits); the
        // pickers are enabled only for daily and monthly.
        QTest::newRow("all, menu") << 7 << false << false << 0 << QStringList{"Суточный", "Месячный", "Архив событий"}
                                   << "Суточный" << true;
        QTest::newRow("events only, menu")
            << 4 << false << false << 2 << QStringList{"Архив событий"} << "Архив событий" << false;
        // With every archive empty and a data file, Settings is offered, and Current is offered
        // only when current values were read.
        QTest::newRow("empty, data file with current values")
            << 0 << true << true << 3 << QStringList{"Настройки", "Текущие"} << "Настройки" << false;
        QTest::newRow("empty, data file without current values")
            << 0 << true << false << 3 << QStringList{"Настройки"} << "Настройки" << false;
        QTest::newRow("monthly remembered, data file")
            << 3 << true << true << 1 << QStringList{"Суточный", "Месячный", "Настройки", "Текущие"} << "Месячный"
            << true;
        // Bits 6 leave daily empty, so the remembered type 0 is not on offer: nothing is selected,
        // yet the pickers stay enabled.
        QTest::newRow("remembered daily now empty")
            << 6 << false << false << 0 << QStringList{"Месячный", "Архив событий"} << "" << true;
    }
    void TypesOnOffer()
    {
        QFETCH(int, nNonEmpty);
        QFETCH(bool, bAllowExtra);
        QFETCH(bool, bCurrentRead);
        QFETCH(int, nType);
        QFETCH(QStringList, entries);
        QFETCH(QString, strSelected);
        QFETCH(bool, bPickers);
        ArchiveReportDlgData data = AllArchives();
        for (int i = 0; i < 3; ++i)
            data.aExtents[i].NonEmpty = (nNonEmpty >> i) & 1;
        data.bAllowExtra = bAllowExtra;
        data.bCurrentRead = bCurrentRead;
        data.nType = nType;
        Dlg dlg(data);
        QCOMPARE(Entries(&dlg), entries);
        auto* pType = DlgItem<QComboBox>(&dlg, Dlg::idType);
        // An index of -1 means no selection and compares as an empty string.
        QCOMPARE(pType->currentIndex() >= 0 ? pType->currentText() : QString(), strSelected);
        QCOMPARE(From(&dlg)->isEnabled(), bPickers);
        QCOMPARE(To(&dlg)->isEnabled(), bPickers);
        // Pickers without a date to offer show none (not 01.01.2000).
        if (!bPickers)
        {
            QCOMPARE(From(&dlg)->text().trimmed(), QString());
            QCOMPARE(To(&dlg)->text().trimmed(), QString());
        }
    }

    // The pickers open on the whole archive, whatever range was chosen last time.
    void PickersShowTheWholeArchive()
    {
        ArchiveReportDlgData data = AllArchives();
        // A remembered daily range inside the archive, used to show that the pickers ignore it.
        data.aRanges[0] = Extent({1, 11, 26, 0}, {5, 11, 26, 0});
        Dlg dlg(data);
        QCOMPARE(From(&dlg)->date(), QDate(2026, 10, 12));
        QCOMPARE(To(&dlg)->date(), QDate(2026, 12, 15));
        // Switching the type moves both pickers to that archive's extent.
        DlgItem<QComboBox>(&dlg, Dlg::idType)->setCurrentIndex(1);
        QCOMPARE(From(&dlg)->date(), QDate(2025, 9, 1));
        QCOMPARE(To(&dlg)->date(), QDate(2026, 11, 1));
        DlgItem<QComboBox>(&dlg, Dlg::idType)->setCurrentIndex(2);
        // Events have no date range, so the pickers are disabled and blank.
        QVERIFY(!From(&dlg)->isEnabled());
        QCOMPARE(From(&dlg)->text().trimmed(), QString());
        DlgItem<QComboBox>(&dlg, Dlg::idType)->setCurrentIndex(0);
        QCOMPARE(From(&dlg)->date(), QDate(2026, 10, 12));
        // The picker's fixed minimum stays below the first record, so the clamping checked below
        // happens on each change rather than through the minimum.
        QCOMPARE(From(&dlg)->minimumDate(), QDate(2000, 1, 1));
    }

    void Clamping_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<bool>("bFrom");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QDate>("shown");
        // A daily pick outside the records moves to the nearer end, for either picker; a pick
        // inside stays as picked.
        QTest::newRow("from before the first record") << 0 << true << QDate(2026, 9, 30) << QDate(2026, 10, 12);
        QTest::newRow("from after the newest record") << 0 << true << QDate(2026, 12, 20) << QDate(2026, 12, 15);
        QTest::newRow("to past the newest record") << 0 << false << QDate(2027, 1, 3) << QDate(2026, 12, 15);
        QTest::newRow("to before the first record") << 0 << false << QDate(2026, 10, 1) << QDate(2026, 10, 12);
        QTest::newRow("inside") << 0 << false << QDate(2026, 11, 7) << QDate(2026, 11, 7);
        // A monthly pick moves to the last day of its month (28 for the February here); a pick
        // before the first month moves to the first record's date.
        QTest::newRow("monthly 15 March") << 1 << true << QDate(2026, 3, 15) << QDate(2026, 3, 31);
        QTest::newRow("monthly February") << 1 << false << QDate(2026, 2, 10) << QDate(2026, 2, 28);
        QTest::newRow("monthly before the first") << 1 << true << QDate(2025, 5, 15) << QDate(2025, 9, 1);
    }
    void Clamping()
    {
        QFETCH(int, nType);
        QFETCH(bool, bFrom);
        QFETCH(QDate, picked);
        QFETCH(QDate, shown);
        ArchiveReportDlgData data = AllArchives();
        data.nType = nType;
        Dlg dlg(data);
        QDateEdit* pPicker = bFrom ? From(&dlg) : To(&dlg);
        pPicker->setDate(picked); // as the calendar of the picker would
        QCOMPARE(pPicker->date(), shown);
    }

    void OkRemembersThePickedRange()
    {
        CMessageRecorder messages;
        ArchiveReportDlgData data = AllArchives();
        data.aRanges[0].Wrapped = 77; // bytes beyond the two stamps stay as they were
        Dlg dlg(data);
        // Both picks lie inside the daily records, so no clamping changes them.
        From(&dlg)->setDate(QDate(2026, 11, 2));
        To(&dlg)->setDate(QDate(2026, 11, 9));
        ClickOk(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const ArchiveExtent& range = dlg.Data().aRanges[0];
        QCOMPARE(dlg.Data().nType, 0);
        QCOMPARE(int(range.First.Stamp.Day), 2);
        QCOMPARE(int(range.First.Stamp.Month), 11);
        QCOMPARE(int(range.First.Stamp.Year), 26);
        // Hour 0: the picked day is stored without the records' hour of 10.
        QCOMPARE(int(range.First.Stamp.Hour), 0);
        QCOMPARE(int(range.Last.Stamp.Day), 9);
        QCOMPARE(range.Wrapped, 77);
        // A range in order produces no message.
        QCOMPARE(messages.Messages().size(), size_t(0));
    }

    void OkRefusals_data()
    {
        QTest::addColumn<int>("nNonEmpty");
        QTest::addColumn<int>("nType");
        QTest::addColumn<bool>("bReversed");
        QTest::addColumn<QString>("strText");
        QTest::addColumn<QString>("strCaption");
        // A reversed range gives an information message, and the dialog stays open.
        QTest::newRow("from after to") << 7 << 0 << true
                                       << "Недопустимый диапазон дат: дата \"с:\" превышает дату \"по:\"!"
                                       << "Информация";
        // The remembered daily type while daily is empty (bits 6) gives an error message instead.
        QTest::newRow("remembered type now empty") << 6 << 0 << false << "Недопустимый тип архива!"
                                                   << "Ошибка";
    }
    void OkRefusals()
    {
        QFETCH(int, nNonEmpty);
        QFETCH(int, nType);
        QFETCH(bool, bReversed);
        QFETCH(QString, strText);
        QFETCH(QString, strCaption);
        CMessageRecorder messages;
        ArchiveReportDlgData data = AllArchives();
        for (int i = 0; i < 3; ++i)
            data.aExtents[i].NonEmpty = (nNonEmpty >> i) & 1;
        data.nType = nType;
        Dlg dlg(data);
        // The dialog is shown so that isVisible can tell whether the refusal kept it open.
        dlg.show();
        if (bReversed)
        {
            From(&dlg)->setDate(QDate(2026, 12, 1));
            To(&dlg)->setDate(QDate(2026, 11, 1));
        }
        ClickOk(&dlg);
        QVERIFY(dlg.isVisible());
        QCOMPARE(messages.Messages().size(), size_t(1));
        QCOMPARE(QString::fromStdString(messages.Messages()[0].strText), strText);
        QCOMPARE(QString::fromStdString(messages.Messages()[0].strCaption), strCaption);
        // Putting it right makes OK work: a range in order, or a type on offer.
        auto* pType = DlgItem<QComboBox>(&dlg, Dlg::idType);
        // Moving "from" before "to" puts the range in order.
        if (bReversed)
            From(&dlg)->setDate(QDate(2026, 10, 20));
        else
            pType->setCurrentIndex(pType->count() - 1);
        ClickOk(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Data().nType, bReversed ? 0 : 2);
    }
};

// Runs each private slot as a test, with its _data slot supplying the rows; QTEST_MAIN also
// creates the application object the widgets need.
QTEST_MAIN(CArchiveDialogTest)
#include "archive_dialog_uitest.moc"
