/*
 * Edits a copy of PollSettings: whether current values are polled in a loop, and the poll period.
 * The loop check box updates the copy on each click and enables the period edit only while
 * looping. The period text is read in accept, and Run copies the result back only on OK.
 */
#include "window/settings/CurrentPollDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/EditRules.h"
#include "window/settings/SettingsDlgTexts.h"

namespace txt = settings_dlg_text;

CCurrentPollDlg::CCurrentPollDlg(const PollSettings& poll, QWidget* pParent) : QDialog(pParent), m_Poll(poll)
{
    setWindowTitle(QString::fromUtf8(txt::kPollTitle));

    m_pLoop = new QCheckBox(QString::fromUtf8(txt::kPollLoop), this);
    m_pPeriod = new QLineEdit(this);
    SetCtrlId(m_pLoop, IDC_LOOP);
    SetCtrlId(m_pPeriod, IDC_PERIOD);
    m_pPeriod->setMaximumWidth(DluSize(this, 40, 14).width());
    // Any character but a digit goes as soon as it is typed; the digits stay in place.
    BindEditRule(m_pPeriod, [](const std::string& strText) {
        int nValue = 0;
        // nValue is a local the call requires and is then dropped; the rule's result is whatever
        // FilterIntEdit returns.
        return FilterIntEdit(strText, nValue, "0123456789", -1);
    });
    m_pLoop->setChecked(m_Poll.bLoop != 0);
    m_pPeriod->setText(QString::number(m_Poll.nPollPeriod));
    // The period is editable only while looping, kept in step by the check box click below.
    m_pPeriod->setEnabled(m_Poll.bLoop != 0);
    connect(m_pLoop, &QCheckBox::clicked, this, [this](bool bChecked) {
        m_Poll.bLoop = bChecked ? 1 : 0;
        m_pPeriod->setEnabled(bChecked);
    });
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pLoop);
    pRow->addWidget(m_pPeriod);
    pRow->addStretch();

    auto* pOk = new QPushButton(QString::fromUtf8(txt::kOk), this);
    auto* pCancel = new QPushButton(QString::fromUtf8(txt::kCancel), this);
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &CCurrentPollDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CCurrentPollDlg::reject);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);

    auto* pMain = new QVBoxLayout(this);
    pMain->addLayout(pRow);
    pMain->addStretch();
    pMain->addLayout(pButtons);
}

bool CCurrentPollDlg::Run(QWidget* pParent, PollSettings& poll)
{
    CCurrentPollDlg dlg(poll, pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Written back only on OK; Cancel leaves the caller's values untouched.
    poll = dlg.Poll();
    return true;
}

void CCurrentPollDlg::accept()
{
    // The period is read even when looping is off, so the disabled edit's text is still stored.
    m_Poll.nPollPeriod = FieldIntValue(m_pPeriod->text().toStdString());
    m_Poll.bLoop = m_pLoop->isChecked() ? 1 : 0;
    QDialog::accept();
}
