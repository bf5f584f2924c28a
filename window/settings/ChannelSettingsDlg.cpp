/*
 * Edits a copy of ChannelSettings for the serial channel: COM number, baud rate, a device path per
 * COM number, retry count and pause, the modem init string, dial mode and the time-outs. Combo
 * boxes, radio buttons and the check box write into m_Settings as they change. The numeric edits
 * and the init string are read only in accept. Choosing a COM entry calls ShowComDevice, which
 * fills the device edit under m_bShowingDevice so its own write is not stored back. Run hands the
 * copy to the caller only on OK.
 */
#include "window/settings/ChannelSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/EditRules.h"
#include "window/settings/SettingsDlgTexts.h"

namespace {

namespace txt = settings_dlg_text;

// COM1..COM8; nCommNum n is combo row n - 1.
constexpr int kComCount = 8;
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Index 4 of kBaudRates is 19200. It is only shown; the stored rate changes only when the operator
// moves to another row.
constexpr int kBaudDefaultIndex = 4; // a rate not in the list is shown as 19200

QString Q(const char* psz)
{
    return QString::fromUtf8(psz);
}

// A digits-only edit showing nValue, at most 40 dialog units wide; its text is turned into a
// number only in accept.
QLineEdit* NumberEdit(QWidget* pParent, int nId, int nValue)
{
    auto* pEdit = new QLineEdit(pParent);
    SetCtrlId(pEdit, nId);
    BindEditRule(pEdit, DigitsOnlyRule);
    pEdit->setText(QString::number(nValue));
    pEdit->setMaximumWidth(DluSize(pParent, 40, 14).width());
    return pEdit;
}

// Placeholder for a COM number with no stored path: COM1 gives /dev/ttyS0 and COM3 gives
// /dev/ttyS2.
QString DefaultDevice(int nCom)
{
    return QStringLiteral("/dev/ttyS%1").arg(nCom - 1);
}

} // namespace

std::vector<SerialPortEntry> CChannelSettingsDlg::PresentSerialPorts()
{
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    {
        // The manufacturer is appended after a comma unless the description already contains it:
        // description D and manufacturer M give "D, M". An empty description gives just M.
        QString strDescription = info.description();
        if (!info.manufacturer().isEmpty() && !strDescription.contains(info.manufacturer()))
            strDescription += (strDescription.isEmpty() ? QString() : QStringLiteral(", ")) + info.manufacturer();
        ports.push_back({info.systemLocation().toStdString(), strDescription.toStdString()});
    }
    // Sorted by plain string comparison of the paths, so /dev/ttyS10 comes before /dev/ttyS2.
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.strPath < b.strPath; });
    return ports;
}

// Offers the ports present when the dialog is built; the other constructor takes an explicit list.
CChannelSettingsDlg::CChannelSettingsDlg(const ChannelSettings& settings, QWidget* pParent)
    : CChannelSettingsDlg(settings, PresentSerialPorts(), pParent)
{
}

CChannelSettingsDlg::CChannelSettingsDlg(const ChannelSettings& settings, const std::vector<SerialPortEntry>& ports,
                                         QWidget* pParent)
    : QDialog(pParent), m_Settings(settings)
{
    setWindowTitle(Q(txt::kChannelTitle));

    m_pCom = new QComboBox(this);
    SetCtrlId(m_pCom, IDC_COM);
    for (int n = 1; n <= kComCount; ++n)
        m_pCom->addItem(QStringLiteral("COM%1").arg(n));
    m_pBaud = new QComboBox(this);
    SetCtrlId(m_pBaud, IDC_BAUD);
    for (int nRate : kBaudRates)
        m_pBaud->addItem(QString::number(nRate));

    m_pComDevice = new QComboBox(this);
    SetCtrlId(m_pComDevice, IDC_COM_DEVICE);
    m_pComDevice->setEditable(true);
    // Typed text is not added as an entry; it is kept only through editTextChanged, in
    // devicePaths.
    m_pComDevice->setInsertPolicy(QComboBox::NoInsert);
    m_pComDevice->setToolTip(Q(txt::kComDeviceHint));
    for (const SerialPortEntry& port : ports)
    {
        const QString strPath = QString::fromStdString(port.strPath);
        m_pComDevice->addItem(strPath);
        if (!port.strDescription.empty())
            m_pComDevice->setItemData(m_pComDevice->count() - 1, QString::fromStdString(port.strDescription),
                                      Qt::ToolTipRole);
    }
    m_pComDeviceLabel = new QLabel(Q(txt::kComDevice), this);
    m_pComDeviceLabel->setBuddy(m_pComDevice);

    m_pNumOfTry = NumberEdit(this, IDC_NUM_OF_TRY, m_Settings.nNumOfTry);
    m_pErrTimeout = NumberEdit(this, IDC_ERR_TIMEOUT, m_Settings.nErrTimeout);
    m_pModemTimeout = NumberEdit(this, IDC_MODEM_TIMEOUT, m_Settings.nModemConnectTimeout);
    m_pHwTout = NumberEdit(this, IDC_HW_TOUT, m_Settings.nHardwareTout);

    m_pInitString = new QLineEdit(this);
    SetCtrlId(m_pInitString, IDC_INIT_STRING);
    m_pInitString->setText(QString::fromStdString(m_Settings.strInitString));
    auto* pRestore = new QPushButton(Q(txt::kRestoreDefault), this);
    SetCtrlId(pRestore, IDC_RESTORE);
    // Only resets the edit; the string reaches the settings in accept.
    connect(pRestore, &QPushButton::clicked, this, [this] { m_pInitString->setText(Q(txt::kDefaultInitString)); });

    auto* pDialGroup = new QGroupBox(Q(txt::kDialMode), this);
    m_pTone = new QRadioButton(Q(txt::kTone), pDialGroup);
    m_pPulse = new QRadioButton(Q(txt::kPulse), pDialGroup);
    SetCtrlId(m_pTone, IDC_TONE);
    SetCtrlId(m_pPulse, IDC_PULSE);
    auto* pDialLayout = new QHBoxLayout(pDialGroup);
    pDialLayout->addWidget(m_pTone);
    pDialLayout->addWidget(m_pPulse);
    pDialLayout->addStretch();
    (m_Settings.nDialMode ? m_pTone : m_pPulse)->setChecked(true);
    connect(m_pTone, &QRadioButton::clicked, this, [this] { m_Settings.nDialMode = 1; });
    connect(m_pPulse, &QRadioButton::clicked, this, [this] { m_Settings.nDialMode = 0; });

    auto* pToutGroup = new QGroupBox(Q(txt::kHardwareTout), this);
    m_pUseCalc = new QCheckBox(Q(txt::kUseCalc), pToutGroup);
    SetCtrlId(m_pUseCalc, IDC_USE_CALC);
    auto* pToutLayout = new QHBoxLayout(pToutGroup);
    pToutLayout->addWidget(m_pUseCalc);
    pToutLayout->addWidget(m_pHwTout);
    pToutLayout->addStretch();
    m_pUseCalc->setChecked(m_Settings.bUseCalcHwTout != 0);
    // The manual time-out edit is enabled only while the calculated time-out is off; the check box
    // click keeps the two in step.
    m_pHwTout->setEnabled(m_Settings.bUseCalcHwTout == 0);
    connect(m_pUseCalc, &QCheckBox::clicked, this, [this](bool bChecked) {
        m_Settings.bUseCalcHwTout = bChecked ? 1 : 0;
        m_pHwTout->setEnabled(!bChecked);
    });

    // Port and rate: a stored value missing from the lists stays as it is until the
    // operator picks an entry; only a pick changes it.
    m_pCom->setCurrentIndex(m_Settings.nCommNum >= 1 && m_Settings.nCommNum <= kComCount ? m_Settings.nCommNum - 1
                                                                                         : -1);
    const int* pRate = std::find(std::begin(kBaudRates), std::end(kBaudRates), m_Settings.nBaudRate);
    m_pBaud->setCurrentIndex(pRate != std::end(kBaudRates) ? static_cast<int>(pRate - kBaudRates) : kBaudDefaultIndex);
    connect(m_pCom, &QComboBox::currentIndexChanged, this, &CChannelSettingsDlg::OnComChanged);
    // A -1 row changes nothing; only a row within kBaudRates sets the stored rate.
    connect(m_pBaud, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (nIndex >= 0 && nIndex < static_cast<int>(std::size(kBaudRates)))
            m_Settings.nBaudRate = kBaudRates[nIndex];
    });
    connect(m_pComDevice, &QComboBox::editTextChanged, this, [this](const QString& strText) {
        // Skipped while ShowComDevice writes the text, and while no COM number is chosen.
        // Otherwise the trimmed text is stored under the current COM number, so clearing the edit
        // stores an empty path rather than removing the entry.
        if (!m_bShowingDevice && m_Settings.nCommNum >= 1)
            m_Settings.devicePaths[m_Settings.nCommNum] = strText.trimmed().toStdString();
    });
    ShowComDevice();

    // Layout, top to bottom as the operator reads it.
    auto* pGrid = new QGridLayout;
    int nRow = 0;
    pGrid->addWidget(new QLabel(Q(txt::kComPort), this), nRow, 0);
    // The row index advances after the second column is placed, so each pair of widgets shares a
    // row.
    pGrid->addWidget(new QLabel(Q(txt::kBaudRate), this), nRow++, 1);
    pGrid->addWidget(m_pCom, nRow, 0);
    pGrid->addWidget(m_pBaud, nRow++, 1);
    pGrid->addWidget(m_pComDeviceLabel, nRow++, 0, 1, 2);
    pGrid->addWidget(m_pComDevice, nRow++, 0, 1, 2);
    auto addNumberRow = [&](QLineEdit* pEdit, const char* pszLabel) {
        auto* pLabel = new QLabel(Q(pszLabel), this);
        pLabel->setBuddy(pEdit);
        auto* pRow = new QHBoxLayout;
        pRow->addWidget(pEdit);
        pRow->addWidget(pLabel, 1);
        pGrid->addLayout(pRow, nRow++, 0, 1, 2);
    };
    addNumberRow(m_pNumOfTry, txt::kNumOfTry);
    addNumberRow(m_pErrTimeout, txt::kErrTimeout);
    auto* pInitLabel = new QLabel(Q(txt::kInitString), this);
    pInitLabel->setBuddy(m_pInitString);
    pGrid->addWidget(pInitLabel, nRow++, 0, 1, 2);
    pGrid->addWidget(m_pInitString, nRow++, 0, 1, 2);
    pGrid->addWidget(pRestore, nRow++, 0, 1, 2);
    pGrid->addWidget(pDialGroup, nRow++, 0, 1, 2);
    pGrid->addWidget(pToutGroup, nRow++, 0, 1, 2);
    auto* pModemLabel = new QLabel(Q(txt::kModemTimeout), this);
    pModemLabel->setBuddy(m_pModemTimeout);
    pGrid->addWidget(pModemLabel, nRow++, 0, 1, 2);
    pGrid->addWidget(m_pModemTimeout, nRow++, 0, 1, 2);

    auto* pOk = new QPushButton(Q(txt::kOk), this);
    auto* pCancel = new QPushButton(Q(txt::kCancel), this);
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &CChannelSettingsDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CChannelSettingsDlg::reject);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);

    auto* pMain = new QVBoxLayout(this);
    pMain->addLayout(pGrid);
    pMain->addStretch();
    pMain->addLayout(pButtons);
    // At least 182 dialog units wide, converted to pixels by DluSize.
    setMinimumWidth(DluSize(this, 182, 10).width());
}

bool CChannelSettingsDlg::Run(QWidget* pParent, ChannelSettings& settings)
{
    CChannelSettingsDlg dlg(settings, pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    settings = dlg.Settings();
    return true;
}

void CChannelSettingsDlg::OnComChanged(int nIndex)
{
    // A row of -1 leaves nCommNum as it was; the device display is refreshed either way.
    if (nIndex >= 0)
        m_Settings.nCommNum = nIndex + 1;
    ShowComDevice();
}

void CChannelSettingsDlg::ShowComDevice()
{
    const int nCom = m_Settings.nCommNum;
    m_bShowingDevice = true;
    m_pComDevice->setEnabled(nCom >= 1);
    // With a COM number, the label drops kComDevice's last character and appends " (COMn):", for
    // example " (COM3):". Without one, it shows kComDevice unchanged.
    m_pComDeviceLabel->setText(nCom >= 1 ? QStringLiteral("%1 (COM%2):").arg(Q(txt::kComDevice).chopped(1)).arg(nCom)
                                         : Q(txt::kComDevice));
    const auto it = m_Settings.devicePaths.find(nCom);
    // A COM number with no stored path shows an empty edit with the DefaultDevice placeholder.
    m_pComDevice->setEditText(it != m_Settings.devicePaths.end() ? QString::fromStdString(it->second) : QString());
    if (m_pComDevice->lineEdit())
        m_pComDevice->lineEdit()->setPlaceholderText(nCom >= 1 ? DefaultDevice(nCom) : QString());
    m_bShowingDevice = false;
}

void CChannelSettingsDlg::accept()
{
    // Only the edits and the check box are read here; port, rate, device paths and dial mode were
    // stored as they changed. Each number goes through FieldIntValue.
    m_Settings.strInitString = m_pInitString->text().toStdString();
    m_Settings.nModemConnectTimeout = FieldIntValue(m_pModemTimeout->text().toStdString());
    m_Settings.nNumOfTry = FieldIntValue(m_pNumOfTry->text().toStdString());
    m_Settings.nErrTimeout = FieldIntValue(m_pErrTimeout->text().toStdString());
    m_Settings.nHardwareTout = FieldIntValue(m_pHwTout->text().toStdString());
    m_Settings.bUseCalcHwTout = m_pUseCalc->isChecked() ? 1 : 0;
    QDialog::accept();
}
