#include "window/device/WriteCurrentDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/EditFilter.h"
#include "session/Session.h"
#include "window/device/DeviceDlgTexts.h"

namespace txt = device_dlg_text;

namespace {

constexpr int kIdlePollMs = 50;
constexpr int kStartSettleMs = 50;
constexpr int kReadPollMs = 100;

} // namespace

QString FormatTenths(long long nValue)
{
    const QString strSign = nValue < 0 ? QStringLiteral("-") : QString();
    const long long nAbs = nValue < 0 ? -nValue : nValue;
    return strSign + QStringLiteral("%1.%2").arg(nAbs / 10).arg(nAbs % 10);
}

CWriteCurrentDlg::CWriteCurrentDlg(CSession& session, const CurrentValues& values, QWidget* pParent)
    : QDialog(pParent), m_Session(session), m_Values(values)
{
    setWindowTitle(QString::fromUtf8(txt::kCurrentTitle));

    auto* pForm = new QFormLayout;
    m_pV = new QLineEdit;
    SetCtrlId(m_pV, idV);
    m_pVc = new QLineEdit;
    SetCtrlId(m_pVc, idVc);
    pForm->addRow(QString::fromUtf8(txt::kLabelV), m_pV);
    pForm->addRow(QString::fromUtf8(txt::kLabelVc), m_pVc);
    WireFloatFilter(m_pV, kDecimalChars, 1);
    WireFloatFilter(m_pVc, kDecimalChars, 1);

    m_pClearAccum = new QCheckBox(QString::fromUtf8(txt::kClearAccum));
    SetCtrlId(m_pClearAccum, idClearAccum);
    m_pClearCurrent = new QCheckBox(QString::fromUtf8(txt::kClearCurrent));
    SetCtrlId(m_pClearCurrent, idClearCurrent);

    m_pOk = new QPushButton(QString::fromUtf8(txt::kOk));
    SetCtrlId(m_pOk, idOk);
    m_pOk->setDefault(true);
    auto* pCancel = new QPushButton(QString::fromUtf8(txt::kCancel));
    SetCtrlId(pCancel, idCancel);
    pCancel->setAutoDefault(false);
    connect(m_pOk, &QPushButton::clicked, this, &CWriteCurrentDlg::OnOk);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(pCancel);
    auto* pMain = new QVBoxLayout(this);
    pMain->addLayout(pForm);
    pMain->addWidget(m_pClearAccum);
    pMain->addWidget(m_pClearCurrent);
    pMain->addStretch();
    pMain->addLayout(pButtons);

    SetFieldsEnabled(false);
    connect(&m_IdleTimer, &QTimer::timeout, this, &CWriteCurrentDlg::OnWaitIdle);
    connect(&m_ReadTimer, &QTimer::timeout, this, &CWriteCurrentDlg::OnWaitRead);
    m_IdleTimer.start(kIdlePollMs);
}

CWriteCurrentDlg::~CWriteCurrentDlg()
{
    // Closed while the reading still runs: the worker reads the polling members, so
    // they go back only once it is done.
    if (!m_Session.Snapshot().bRunning)
        RestorePolling();
}

void CWriteCurrentDlg::SetFieldsEnabled(bool bEnabled)
{
    // OK too: before the reading the fields hold nothing, and an empty total would be
    // written as zero.
    const QList<QWidget*> widgets{m_pV, m_pVc, m_pClearAccum, m_pClearCurrent, m_pOk};
    for (QWidget* w : widgets)
        w->setEnabled(bEnabled);
}

void CWriteCurrentDlg::RestorePolling()
{
    if (!m_bPollingSaved)
        return;
    SessionSettings settings = m_Session.Settings();
    settings.poll.nPollPeriod = m_nSavedPollPeriod;
    settings.bCurrentReport = m_bSavedCurrentReport;
    m_Session.Configure(settings);
    m_bPollingSaved = false;
}

void CWriteCurrentDlg::OnWaitIdle()
{
    if (m_Session.Snapshot().bRunning)
        return;
    m_IdleTimer.stop();
    // One reading: no polling, no report page.
    SessionSettings settings = m_Session.Settings();
    m_nSavedPollPeriod = settings.poll.nPollPeriod;
    m_bSavedCurrentReport = settings.bCurrentReport;
    m_bPollingSaved = true;
    settings.poll.nPollPeriod = -1;
    settings.bCurrentReport = false;
    m_Session.Configure(settings);
    m_Session.Start(opReadCurrent);
    QTimer::singleShot(kStartSettleMs, this, [this] { m_ReadTimer.start(kReadPollMs); });
}

void CWriteCurrentDlg::OnWaitRead()
{
    if (m_Session.Snapshot().bRunning)
        return;
    m_ReadTimer.stop();
    RestorePolling();
    m_bReadingEnded = true;
    // Only totals read just now may be changed and written back: after a failed reading
    // the image holds old values (or none at all, zeros), so only "Отмена" is left.
    if (!m_Session.LastOutcome().Ok())
        return;
    m_Values = m_Session.CopyImage().m_Current;
    m_pV->setText(FormatTenths(m_Values.V));
    m_pVc->setText(FormatTenths(m_Values.Vc));
    SetFieldsEnabled(true);
}

void CWriteCurrentDlg::OnOk()
{
    if (!m_pOk->isEnabled())
        return; // nothing read yet (the Enter key)
    // The check is made on the tenths that are written, not on a rounded float.
    if (!CheckScaledEditRange(m_pV, txt::kFieldV, 1, 0, 10000000))
        return;
    const auto nV = static_cast<int32_t>(FieldScaledValue(m_pV->text().toStdString(), 1));
    if (!CheckScaledEditRange(m_pVc, txt::kFieldVc, 1, 0, 10000000))
        return;
    m_Values.V = nV;
    m_Values.Vc = static_cast<int32_t>(FieldScaledValue(m_pVc->text().toStdString(), 1));
    if (m_pClearAccum->isChecked())
        m_Values.AccumFlags = 0;
    if (m_pClearCurrent->isChecked())
        m_Values.CurrentFlags = 0;
    accept();
}

bool CWriteCurrentDlg::Run(QWidget* pParent, CSession& session, CurrentValues& values)
{
    CWriteCurrentDlg dlg(session, values, pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    values = dlg.Values();
    return true;
}
