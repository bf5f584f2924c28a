/*
 * Lets the operator pick an archive report type and, for the daily and monthly archives, a date
 * range. It works on a copy of ArchiveReportDlgData, which Run writes back only on OK. The
 * constructor fills the type list from the archive extents and the extra flags, selects the
 * remembered type and seeds the pickers. Changing the type reseeds the pickers, and each user edit
 * of a picker is clamped to the type's extent. SetPicker raises m_bSettingPicker so the dialog's
 * own writes do not re-enter the clamp.
 */
#include "window/reports/ArchiveReportDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "device/ArchiveRing.h"
#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DatePlaceholder.h"
#include "platform/qt/QtMessageBox.h"
#include "reports/ReportTexts.h"
#include "window/reports/ReportDlgTexts.h"

namespace txt = report_dlg_text;

namespace {

// Indexes into rpt::kTypeNames, aExtents and aRanges. The combo box lists only some types, so its
// row is not the type and TypeOfText maps back by text.
constexpr int kDaily = 0;
constexpr int kMonthly = 1;
constexpr int kEvents = 2;
constexpr int kSettings = 3;
constexpr int kCurrent = 4;

// Device stamps keep the year as an offset from 2000: Year 24, Month 3, Day 5 gives 05.03.2024.
QDate StampDate(const DeviceStamp& stamp)
{
    return QDate(2000 + stamp.Year, stamp.Month, stamp.Day);
}

// Inverse of StampDate with the fourth field set to 0: 05.03.2024 gives Day 5, Month 3, Year 24.
DeviceStamp DateStamp(const QDate& date)
{
    return DeviceStamp{static_cast<uint8_t>(date.day()), static_cast<uint8_t>(date.month()),
                       static_cast<uint8_t>(date.year() - 2000), 0};
}

// Returns -1 for a text that names none of the five types, including the empty text of an
// unselected combo box.
int TypeOfText(const QString& strText)
{
    for (int i = kDaily; i <= kCurrent; ++i)
        if (strText == QString::fromUtf8(rpt::kTypeNames[i]))
            return i;
    return -1;
}

QDateEdit* MakePicker(int nId)
{
    auto* pPicker = new QDateEdit;
    SetCtrlId(pPicker, nId);
    pPicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    pPicker->setCalendarPopup(true);
    pPicker->setDateRange(QDate(2000, 1, 1), QDate(2255, 12, 31)); // the year is a byte from 2000
    return pPicker;
}

} // namespace

CArchiveReportDlg::CArchiveReportDlg(const ArchiveReportDlgData& data, QWidget* pParent)
    : QDialog(pParent), m_Data(data)
{
    setWindowTitle(QString::fromUtf8(txt::kReportTitle));

    m_pType = new QComboBox;
    SetCtrlId(m_pType, idType);
    auto* pTypeBox = new QGroupBox(QString::fromUtf8(txt::kGroupType));
    (new QVBoxLayout(pTypeBox))->addWidget(m_pType);

    m_pFrom = MakePicker(idFrom);
    m_pTo = MakePicker(idTo);
    auto* pRangeBox = new QGroupBox(QString::fromUtf8(txt::kGroupRange));
    auto* pRange = new QFormLayout(pRangeBox);
    pRange->addRow(QString::fromUtf8(txt::kLabelFrom), m_pFrom);
    pRange->addRow(QString::fromUtf8(txt::kLabelTo), m_pTo);

    auto* pOk = new QPushButton(QString::fromUtf8(txt::kOk));
    SetCtrlId(pOk, idOk);
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(QString::fromUtf8(txt::kCancel));
    SetCtrlId(pCancel, idCancel);
    pCancel->setAutoDefault(false);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);

    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(pTypeBox);
    pMain->addWidget(pRangeBox);
    pMain->addStretch();
    pMain->addLayout(pButtons);

    // The types on offer: the archives that hold records, then the extras.
    for (int i = kDaily; i <= kEvents; ++i)
        if (m_Data.aExtents[i].NonEmpty)
            m_pType->addItem(QString::fromUtf8(rpt::kTypeNames[i]));
    // Settings are offered only when extras are allowed; current values need bCurrentRead as well.
    if (m_Data.bAllowExtra)
    {
        m_pType->addItem(QString::fromUtf8(rpt::kTypeNames[kSettings]));
        if (m_Data.bCurrentRead)
            m_pType->addItem(QString::fromUtf8(rpt::kTypeNames[kCurrent]));
    }
    // A remembered type that is not on offer any more selects nothing.
    const int nType = m_Data.nType;
    // A type outside 0..4, or one whose name is not in the list, gives -1, which leaves the combo
    // box with no selection.
    const int nIndex =
        nType >= kDaily && nType <= kCurrent ? m_pType->findText(QString::fromUtf8(rpt::kTypeNames[nType])) : -1;
    m_pType->setCurrentIndex(nIndex);
    if (nType == kDaily || nType == kMonthly)
        PreparePickers(nType);
    else
        PreparePickers(-1);

    // Connected only after the first selection and dates are set, so building the dialog fires
    // neither OnTypeChanged nor the clamp.
    connect(m_pType, &QComboBox::currentIndexChanged, this, &CArchiveReportDlg::OnTypeChanged);
    connect(m_pFrom, &QDateEdit::dateChanged, this, &CArchiveReportDlg::OnFromChanged);
    connect(m_pTo, &QDateEdit::dateChanged, this, &CArchiveReportDlg::OnToChanged);
    connect(pOk, &QPushButton::clicked, this, &CArchiveReportDlg::OnOk);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CArchiveReportDlg::SetPicker(QDateEdit* pPicker, const QDate& date)
{
    // The flag spans the write so that the dateChanged it may raise is ignored by OnFromChanged
    // and OnToChanged and not clamped again.
    m_bSettingPicker = true;
    ShowDate(pPicker, date);
    m_bSettingPicker = false;
}

// Daily and monthly: the full extent of the archive (not the remembered range);
// other types: no dates.
void CArchiveReportDlg::PreparePickers(int nType)
{
    const bool bDates = nType == kDaily || nType == kMonthly;
    m_pFrom->setEnabled(bDates);
    m_pTo->setEnabled(bDates);
    if (!bDates)
    {
        // A type without dates shows none, not the pickers' first possible day.
        m_bSettingPicker = true;
        ShowNoDate(m_pFrom);
        ShowNoDate(m_pTo);
        m_bSettingPicker = false;
        return;
    }
    SetPicker(m_pFrom, StampDate(m_Data.aExtents[nType].First.Stamp));
    SetPicker(m_pTo, StampDate(m_Data.aExtents[nType].Last.Stamp));
}

void CArchiveReportDlg::OnTypeChanged()
{
    // -1 when nothing is selected, which disables and blanks both pickers.
    m_Data.nType = TypeOfText(m_pType->currentText());
    PreparePickers(m_Data.nType);
}

void CArchiveReportDlg::Clamp(QDateEdit* pPicker, bool bLowerFirst)
{
    const int nType = m_Data.nType;
    if (nType != kDaily && nType != kMonthly)
        return;
    QDate date = pPicker->date();
    if (nType == kMonthly)
    {
        // The picked day moves to the month's end, so 15.02.2024 becomes 29.02.2024. It is written
        // through SetPicker so Clamp does not recurse.
        date.setDate(date.year(), date.month(), DaysInMonth(static_cast<uint16_t>(date.year()), date.month()));
        SetPicker(pPicker, date);
    }
    const ArchiveExtent& extent = m_Data.aExtents[nType];
    const DeviceStamp first = extent.First.Stamp;
    const DeviceStamp last = extent.Last.Stamp;
    // Two passes, one per limit, each reading what the previous pass set. bLowerFirst chooses the
    // order, and when only one limit can hold, the one checked second wins. Example: with a
    // monthly Last of 10.05.2024, picking May gives 31.05.2024, then the upper pass brings it back
    // to 10.05.2024.
    for (int nStep = 0; nStep < 2; ++nStep)
    {
        const DeviceStamp picked = DateStamp(pPicker->date());
        const bool bLower = (nStep == 0) == bLowerFirst;
        if (bLower && !StampNotAfter(first, picked))
            SetPicker(pPicker, StampDate(first));
        else if (!bLower && !StampNotAfter(picked, last))
            SetPicker(pPicker, StampDate(last));
    }
}

void CArchiveReportDlg::OnFromChanged()
{
    if (!m_bSettingPicker)
        Clamp(m_pFrom, true);
}

void CArchiveReportDlg::OnToChanged()
{
    if (!m_bSettingPicker)
        Clamp(m_pTo, false);
}

void CArchiveReportDlg::OnOk()
{
    // An index of -1 reads as empty text, which TypeOfText turns into -1 and the error below.
    const int nType = TypeOfText(m_pType->currentIndex() >= 0 ? m_pType->currentText() : QString());
    if (nType == kSettings || nType == kCurrent)
    {
        m_Data.nType = nType;
        accept();
        return;
    }
    if (nType < 0)
    {
        ShowMessageBox(this, txt::kBadType, txt::kCaptionError, MsgIcon::Error);
        return;
    }
    // The events table takes no dates, but the pickers are read and tested all the same.
    m_Data.nType = nType;
    // The picked dates go into the type's entry of aRanges; aExtents, which bounds the pickers, is
    // left unchanged.
    ArchiveExtent& range = m_Data.aRanges[nType];
    range.First.Stamp = DateStamp(PickerDate(m_pFrom));
    range.Last.Stamp = DateStamp(PickerDate(m_pTo));
    // A From date after the To date shows an information box and keeps the dialog open; equal
    // dates pass.
    if (!StampNotAfter(range.First.Stamp, range.Last.Stamp))
    {
        ShowMessageBox(this, txt::kBadRange, txt::kCaptionInfo, MsgIcon::Information);
        return;
    }
    accept();
}

bool CArchiveReportDlg::Run(QWidget* pParent, ArchiveReportDlgData& data)
{
    // data is copied back only on OK, so Cancel or closing the window leaves the caller's values
    // as they were.
    CArchiveReportDlg dlg(data, pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    data = dlg.Data();
    return true;
}
