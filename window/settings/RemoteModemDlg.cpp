/*
 * Edits the initialisation string for the modem at the corrector's end in a modal dialog that
 * works on its own copy of the string. The constructor fills the field from that copy. accept()
 * reads the field back into m_strRemoteInit, and Run() hands it to the caller only when the dialog
 * returns Accepted.
 */
#include "window/settings/RemoteModemDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/CtrlId.h"
#include "platform/qt/DialogUnits.h"
#include "window/settings/SettingsDlgTexts.h"

namespace txt = settings_dlg_text;

CRemoteModemDlg::CRemoteModemDlg(const std::string& strRemoteInit, QWidget* pParent)
    : QDialog(pParent), m_strRemoteInit(strRemoteInit)
{
    setWindowTitle(QString::fromUtf8(txt::kRemoteTitle));

    auto* pGroup = new QGroupBox(QString::fromUtf8(txt::kRemoteGroup), this);
    m_pInit = new QLineEdit(pGroup);
    SetCtrlId(m_pInit, IDC_INIT);
    // Width is 200 dialog units converted to pixels for this dialog's font. Only the width of the
    // returned size is used.
    m_pInit->setMinimumWidth(DluSize(this, 200, 14).width());
    m_pInit->setText(QString::fromStdString(m_strRemoteInit));
    auto* pRestore = new QPushButton(QString::fromUtf8(txt::kRestoreDefault), pGroup);
    SetCtrlId(pRestore, IDC_RESTORE);
    connect(pRestore, &QPushButton::clicked, this,
            [this] { m_pInit->setText(QString::fromUtf8(txt::kDefaultRemoteInit)); });
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    pGroupLayout->addWidget(m_pInit);
    auto* pRestoreRow = new QHBoxLayout;
    pRestoreRow->addWidget(pRestore);
    pRestoreRow->addStretch();
    pGroupLayout->addLayout(pRestoreRow);

    auto* pOk = new QPushButton(QString::fromUtf8(txt::kOk), this);
    auto* pCancel = new QPushButton(QString::fromUtf8(txt::kCancel), this);
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &CRemoteModemDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CRemoteModemDlg::reject);
    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    pButtons->addStretch();

    auto* pMain = new QHBoxLayout(this);
    pMain->addWidget(pGroup, 1);
    pMain->addLayout(pButtons);
}

bool CRemoteModemDlg::Run(QWidget* pParent, std::string& strRemoteInit)
{
    CRemoteModemDlg dlg(strRemoteInit, pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Reads the public member that accept() filled, so this is the edited text only on OK.
    strRemoteInit = dlg.m_strRemoteInit;
    return true;
}

void CRemoteModemDlg::accept()
{
    // Taken exactly as typed, with no trimming or check, so an empty field is stored as an empty
    // string.
    m_strRemoteInit = m_pInit->text().toStdString();
    QDialog::accept();
}
