/*
 * Builds the program parameters dialog over a copy of ProgramParams: four check boxes, a hidden
 * network address field guarded by an edit rule, and a history location field. accept() writes the
 * controls back into that copy, stores each box as 1 or 0, masks the address to its low byte and
 * trims the history text. A history location that ShownHistoryLocation changes brings up an
 * information message and keeps the dialog open. Run() shows the dialog modally and copies the
 * copy back into the caller's params only on OK, so Cancel leaves them untouched.
 */
#include "window/settings/ParamsDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "history/History.h"
#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/EditRules.h"
#include "platform/qt/QtMessageBox.h"
#include "window/settings/SettingsDlgTexts.h"

namespace {

namespace txt = settings_dlg_text;

// The flag arrives as an int, and any nonzero value ticks the box, so 2 shows as checked. accept()
// then stores exactly 1 or 0.
QCheckBox* Check(QWidget* pParent, int nId, const char* pszText, int bValue)
{
    auto* pCheck = new QCheckBox(QString::fromUtf8(pszText), pParent);
    SetCtrlId(pCheck, nId);
    pCheck->setChecked(bValue != 0);
    return pCheck;
}

// The address field: a character that is not a digit goes, one at a time; a value
// above 255 loses its last digit.
EditFix NetAddressRule(const std::string& strText)
{
    // Scans from the left, so only the first non-digit is reported. Its position is the text
    // length of the prefix before it: "1a2" asks to delete at 1.
    for (size_t i = 0; i < strText.size(); ++i)
        if (strText[i] < '0' || strText[i] > '9')
            return {EditFix::DeleteChar, TextLength(strText.substr(0, i))};
    // Reached only when every character is a digit. For example, "300" is above 255, so its last
    // digit goes and "30" remains.
    if (FieldIntValue(strText) > 255)
        return {EditFix::DeleteChar, TextLength(strText) - 1};
    return {};
}

} // namespace

CParamsDlg::CParamsDlg(const ProgramParams& params, QWidget* pParent) : QDialog(pParent), m_Params(params)
{
    setWindowTitle(QString::fromUtf8(txt::kParamsTitle));

    m_pReadArchive = Check(this, IDC_READ_ARCHIVE, txt::kReadArchive, m_Params.bReadArchive);
    m_pFastArchive = Check(this, IDC_FAST_ARCHIVE, txt::kFastArchive, m_Params.bFastArchive);
    m_pPrintNs = Check(this, IDC_PRINT_NS, txt::kPrintNs, m_Params.bPrintNsTechMode);
    m_pCheckStatus = Check(this, IDC_CHECK_STATUS, txt::kCheckStatus, m_Params.bCheckDevStatus);

    // The address in use travels through the dialog unseen and comes back unchanged.
    m_pNetAddress = new QLineEdit(this);
    SetCtrlId(m_pNetAddress, IDC_NET_ADDRESS);
    BindEditRule(m_pNetAddress, NetAddressRule);
    m_pNetAddress->setText(QString::number(m_Params.nNetAddress));
    auto* pNetLabel = new QLabel(QString::fromUtf8(txt::kNetAddress), this);
    SetCtrlId(pNetLabel, IDC_NET_ADDRESS_LABEL);
    m_pNetAddress->hide();
    pNetLabel->hide();

    auto* pChecks = new QVBoxLayout;
    pChecks->addWidget(m_pReadArchive);
    pChecks->addWidget(m_pFastArchive);
    pChecks->addWidget(m_pPrintNs);
    pChecks->addWidget(m_pCheckStatus);
    m_pHistory = new QLineEdit(QString::fromStdString(m_Params.strHistory), this);
    SetCtrlId(m_pHistory, IDC_HISTORY);
    m_pHistory->setMinimumWidth(m_pHistory->fontMetrics().averageCharWidth() * 40);
    pChecks->addWidget(new QLabel(QString::fromUtf8(txt::kHistory), this));
    pChecks->addWidget(m_pHistory);
    pChecks->addStretch();

    auto* pOk = new QPushButton(QString::fromUtf8(txt::kOk), this);
    auto* pCancel = new QPushButton(QString::fromUtf8(txt::kCancel), this);
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &CParamsDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CParamsDlg::reject);
    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    pButtons->addStretch();

    auto* pMain = new QHBoxLayout(this);
    pMain->addLayout(pChecks, 1);
    pMain->addLayout(pButtons);
}

bool CParamsDlg::Run(QWidget* pParent, ProgramParams& params)
{
    CParamsDlg dlg(params, pParent);
    // On Cancel or close the caller's params stay as they were.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    params = dlg.Params();
    return true;
}

void CParamsDlg::accept()
{
    m_Params.bReadArchive = m_pReadArchive->isChecked() ? 1 : 0;
    m_Params.bFastArchive = m_pFastArchive->isChecked() ? 1 : 0;
    m_Params.bPrintNsTechMode = m_pPrintNs->isChecked() ? 1 : 0;
    m_Params.bCheckDevStatus = m_pCheckStatus->isChecked() ? 1 : 0;
    // Keeps only the low byte: 300 would become 44, while 0 to 255 pass through unchanged.
    m_Params.nNetAddress = FieldIntValue(m_pNetAddress->text().toStdString()) & 0xFF;
    // Trimmed, so surrounding spaces never become part of the stored location or of the comparison
    // below.
    const std::string strHistory = m_pHistory->text().trimmed().toStdString();
    // The profile is a plain file: a server password goes to libpq's own password file.
    if (ShownHistoryLocation(strHistory) != strHistory)
    {
        // Returning before QDialog::accept() keeps the dialog open for editing. The fields already
        // written to m_Params reach the caller only after a later OK.
        ShowMessageBox(this, txt::kHistoryPassword, txt::kCaptionInfo, MsgIcon::Information);
        return;
    }
    // Stored only after the check above passes, so m_Params never holds a rejected location.
    m_Params.strHistory = strHistory;
    QDialog::accept();
}
