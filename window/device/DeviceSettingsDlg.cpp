/*
 * Shows the corrector's settings and display count in two form columns and edits them in a private
 * copy of the CorrectorImage. Fill copies the stored numbers into the widgets. The write button
 * runs StoreFields, which checks and stores field by field into the copy and stops at the first
 * failure. Run hands the copy back to the caller only when the dialog was accepted and is not
 * view-only. Free helpers convert thousandths to text and fixed-width code page 1251 record fields
 * to and from QString.
 */
#include "window/device/DeviceSettingsDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "device/RegisterMap.h"
#include "platform/Cp1251.h"
#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/EditFilter.h"
#include "platform/qt/QtMessageBox.h"
#include "window/device/DeviceDlgTexts.h"

namespace txt = device_dlg_text;

// The sign is split off so the division and the remainder work on the absolute value: -1005 gives
// "-" + "1.005", and 50 gives "0.050" through the three-digit zero fill.
QString FormatThousandths(int nValue)
{
    const QString strSign = nValue < 0 ? QStringLiteral("-") : QString();
    const int nAbs = nValue < 0 ? -nValue : nValue;
    return strSign + QStringLiteral("%1.%2").arg(nAbs / 1000).arg(nAbs % 1000, 3, 10, QLatin1Char('0'));
}

QString RecordFieldText(const char* pField, size_t nSize)
{
    // Stops at the first zero byte, or at nSize when there is none, so a field that fills its
    // whole width is still read within bounds.
    const size_t nLength = std::find(pField, pField + nSize, '\0') - pField;
    return QString::fromStdString(Cp1251ToUtf8(std::string_view(pField, nLength)));
}

void StoreZeroPaddedField(const QString& strText, char* pField, size_t nSize)
{
    // Converted before padding, so nSize counts code page 1251 bytes. Longer text keeps only its
    // first nSize bytes, and no terminator is written.
    std::string strBytes = Utf8ToCp1251(strText.toStdString());
    if (strBytes.size() < nSize)
        strBytes.insert(0, nSize - strBytes.size(), '0');
    std::memcpy(pField, strBytes.data(), nSize);
}

namespace {

// Adds a labelled row and tags the edit with its control id. The edit gets a parent only once the
// form ends up in the dialog's layout.
QLineEdit* AddEdit(QFormLayout* pForm, const char* pszLabel, int nId)
{
    auto* pEdit = new QLineEdit;
    SetCtrlId(pEdit, nId);
    pForm->addRow(QString::fromUtf8(pszLabel), pEdit);
    return pEdit;
}

// N is deduced from the array, and entries are added in order, so combo index i is entries[i].
template <size_t N>
QComboBox* AddCombo(QFormLayout* pForm, const char* pszLabel, int nId, const char* const (&entries)[N])
{
    auto* pCombo = new QComboBox;
    SetCtrlId(pCombo, nId);
    for (const char* pszEntry : entries)
        pCombo->addItem(QString::fromUtf8(pszEntry));
    pForm->addRow(QString::fromUtf8(pszLabel), pCombo);
    return pCombo;
}

// A number with no entry shows no selection.
void SelectStored(QComboBox* pCombo, int nStored)
{
    // A stored value outside the list, such as B = 7 with five weights, gives index -1 (no
    // selection) instead of a wrong entry.
    pCombo->setCurrentIndex(nStored >= 0 && nStored < pCombo->count() ? nStored : -1);
}

// The selected entry; a list with nothing selected keeps the number it was filled
// with, never the "no selection" of the list itself.
uint16_t SelectedOr(const QComboBox* pCombo, uint16_t nStored)
{
    // Keeps an unknown stored number through a write when the user picked nothing, instead of
    // turning it into -1 or 0xFFFF.
    return pCombo->currentIndex() >= 0 ? static_cast<uint16_t>(pCombo->currentIndex()) : nStored;
}

} // namespace

// Builds both columns, wires the input filters and buttons, and fills the widgets last, once every
// widget pointer is set.
CDeviceSettingsDlg::CDeviceSettingsDlg(const CorrectorImage& workImage, bool bViewOnly, QWidget* pParent)
    : QDialog(pParent), m_WorkImage(workImage), m_bViewOnly(bViewOnly)
{
    setWindowTitle(QString::fromUtf8(txt::kSettingsTitle));

    auto* pLeft = new QFormLayout;
    m_pP = AddEdit(pLeft, txt::kLabelP, idP);
    m_pPb = AddEdit(pLeft, txt::kLabelPb, idPb);
    m_pK = AddEdit(pLeft, txt::kLabelK, idK);
    m_pB = AddCombo(pLeft, txt::kLabelB, idB, txt::kPulseWeights);
    m_pBt = AddCombo(pLeft, txt::kLabelBt, idBt, txt::kTestPulseWeights);
    m_pTmin = AddEdit(pLeft, txt::kLabelTmin, idTmin);
    m_pTmax = AddEdit(pLeft, txt::kLabelTmax, idTmax);

    auto* pRight = new QFormLayout;
    m_pLineControl = AddCombo(pRight, txt::kLabelLineControl, idLineControl, txt::kLineControls);
    m_pFlowmeter = AddEdit(pRight, txt::kLabelFlowmeter, idFlowmeter);
    m_pReportHour = AddEdit(pRight, txt::kLabelReportHour, idReportHour);
    m_pNetAddress = AddEdit(pRight, txt::kLabelNetAddress, idNetAddress);
    m_pIndicated = AddEdit(pRight, txt::kLabelIndicated, idIndicated);

    // Three decimals for P, Pb and K, matching the scale 3 that StoreFields uses to turn them into
    // thousandths.
    WireFloatFilter(m_pP, kDecimalChars, 3);
    WireFloatFilter(m_pPb, kDecimalChars, 3);
    WireFloatFilter(m_pK, kDecimalChars, 3);
    // The allowed characters include '-' so negative temperatures can be typed; the range -99..99
    // is checked on write.
    WireIntFilter(m_pTmin, "0123456789.-", 3);
    WireIntFilter(m_pTmax, "0123456789.-", 3);
    WireIntFilter(m_pFlowmeter, kDigits, 8);
    WireIntFilter(m_pReportHour, kDigits, 2);
    WireIntFilter(m_pNetAddress, kDigits, 3);
    // One character from 1 to 8, the same bounds as the range check on the indicated count.
    WireIntFilter(m_pIndicated, "12345678", 1);

    m_pWrite = new QPushButton(QString::fromUtf8(txt::kWrite));
    SetCtrlId(m_pWrite, idWrite);
    // Write is the default button, so Enter goes to OnWrite. Close is kept from taking Enter even
    // when it has focus.
    m_pWrite->setDefault(true);
    auto* pClose = new QPushButton(QString::fromUtf8(txt::kClose));
    SetCtrlId(pClose, idClose);
    pClose->setAutoDefault(false);
    connect(m_pWrite, &QPushButton::clicked, this, &CDeviceSettingsDlg::OnWrite);
    // Close rejects, which makes Run report Closed and leave the caller's image unchanged.
    connect(pClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* pFields = new QHBoxLayout;
    pFields->addLayout(pLeft);
    pFields->addSpacing(16);
    pFields->addLayout(pRight);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pWrite);
    pButtons->addWidget(pClose);
    auto* pMain = new QVBoxLayout(this);
    pMain->addLayout(pFields);
    pMain->addStretch();
    pMain->addLayout(pButtons);

    Fill();
}

void CDeviceSettingsDlg::Fill()
{
    // The edits show P, Pb and K as thousandths, the combos select by stored index, and the rest
    // show plain integers.
    const DeviceSettings& s = m_WorkImage.m_Settings;
    m_pP->setText(FormatThousandths(s.P));
    m_pPb->setText(FormatThousandths(s.Pb));
    m_pK->setText(FormatThousandths(s.K));
    SelectStored(m_pB, s.B);
    SelectStored(m_pBt, s.Bt);
    m_pTmin->setText(QString::number(s.Tmin));
    m_pTmax->setText(QString::number(s.Tmax));
    SelectStored(m_pLineControl, s.LineControl);
    m_pFlowmeter->setText(RecordFieldText(s.FlowmeterNo, sizeof(s.FlowmeterNo)));
    m_pReportHour->setText(QString::number(s.ReportHour));
    m_pNetAddress->setText(QString::number(s.NetAddress));
    m_pIndicated->setText(QString::number(m_WorkImage.m_Indication.IndicatedCount));

    // The access bit changes only the button's text and what StoreFields checks; the button itself
    // is disabled only in view-only form.
    const bool bAccess = m_WorkImage.m_Indexes.State & kStateAccessOpen;
    m_pWrite->setText(QString::fromUtf8(bAccess ? txt::kWriteAll : txt::kWriteIndicated));
    m_pWrite->setEnabled(!m_bViewOnly);
}

bool CDeviceSettingsDlg::StoreFields()
{
    // Fields are stored one by one as they pass, so a failure part-way leaves earlier fields
    // changed in m_WorkImage. Run does not copy the image back in that case unless a later write
    // succeeds.
    DeviceSettings& s = m_WorkImage.m_Settings;
    // With access closed the corrector takes only the indication: the other fields are
    // neither checked nor stored.
    if (m_WorkImage.m_Indexes.State & kStateAccessOpen)
    {
        // Limits are in real units and the result is stored in thousandths, e.g. Pb "1.005" passes
        // 0.5..1.1 and is stored as 1005.
        const struct
        {
            QLineEdit* pEdit;
            const char* pszName;
            float fMin;
            float fMax;
            uint16_t* pValue;
        } decimals[] = {
            {m_pP, txt::kFieldP, 0.0f, 3.0f, &s.P},
            {m_pPb, txt::kFieldPb, 0.5f, 1.1f, &s.Pb},
            {m_pK, txt::kFieldK, 0.7f, 1.3f, &s.K},
        };
        for (const auto& d : decimals)
        {
            // The check runs before the conversion, so a failing field leaves its stored value
            // untouched and the method stops here.
            if (!CheckScaledEditRange(d.pEdit, d.pszName, 3, d.fMin, d.fMax))
                return false;
            *d.pValue = static_cast<uint16_t>(FieldScaledValue(d.pEdit->text().toStdString(), 3));
        }
        // Combo choices cannot fail; a list with nothing selected keeps the old number.
        s.B = SelectedOr(m_pB, s.B);
        s.Bt = SelectedOr(m_pBt, s.Bt);

        if (!CheckEditRange(m_pTmin, txt::kFieldTmin, -99, 99, false))
            return false;
        s.Tmin = static_cast<int16_t>(FieldIntValue(m_pTmin->text().toStdString()));
        if (!CheckEditRange(m_pTmax, txt::kFieldTmax, -99, 99, false))
            return false;
        s.Tmax = static_cast<int16_t>(FieldIntValue(m_pTmax->text().toStdString()));
        // The comparison is strict: Tmin 10 with Tmax 10 is refused, and focus goes to Tmin.
        if (!(s.Tmin < s.Tmax))
        {
            ShowMessageBox(this, txt::kTminNotBelowTmax, txt::kCaptionValueCheck, MsgIcon::Information);
            m_pTmin->setFocus();
            return false;
        }
        s.LineControl = SelectedOr(m_pLineControl, s.LineControl);
        // The flowmeter number gets no range check; its filter already limits it to eight digits,
        // which are then zero-padded to the field width.
        StoreZeroPaddedField(m_pFlowmeter->text(), s.FlowmeterNo, sizeof(s.FlowmeterNo));

        if (!CheckEditRange(m_pReportHour, txt::kFieldReportHour, 0, 23, false))
            return false;
        s.ReportHour = static_cast<uint16_t>(FieldIntValue(m_pReportHour->text().toStdString()));
        if (!CheckEditRange(m_pNetAddress, txt::kFieldNetAddress, 1, 239, false))
            return false;
        s.NetAddress = static_cast<uint16_t>(FieldIntValue(m_pNetAddress->text().toStdString()));
    }
    // Checked and stored whether access is open or closed, because it is the one value the
    // corrector takes with access closed.
    if (!CheckEditRange(m_pIndicated, txt::kFieldIndicated, 1, 8, false))
        return false;
    m_WorkImage.m_Indication.IndicatedCount = static_cast<uint16_t>(FieldIntValue(m_pIndicated->text().toStdString()));
    return true;
}

void CDeviceSettingsDlg::OnWrite()
{
    // Guards against a write in view-only form even if the handler is reached without the button.
    if (m_bViewOnly)
        return;
    if (StoreFields())
        accept();
}

// The dialog lives on the stack. On success the caller's whole image is replaced by the work copy,
// including the parts the dialog did not touch.
DeviceSettingsResult CDeviceSettingsDlg::Run(QWidget* pParent, CorrectorImage& workImage, bool bViewOnly)
{
    CDeviceSettingsDlg dlg(workImage, bViewOnly, pParent);
    if (dlg.exec() != QDialog::Accepted || bViewOnly)
        return DeviceSettingsResult::Closed;
    workImage = dlg.WorkImage();
    return DeviceSettingsResult::Write;
}
