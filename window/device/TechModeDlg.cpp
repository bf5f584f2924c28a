/*
 * Shows and changes the corrector's clock, modes, reset, battery resource and number, talking to
 * the device only through CSession. A button stores an Action in m_nAction through Pend.
 * m_StartTimer polls until the session is idle, puts any pending write arguments into the session
 * settings, and starts the operation that kActionOperation maps to that action. m_EndTimer then
 * polls until the session stops running and shows the result. m_StatusTimer repaints the status
 * lines every second from a fresh copy of the session's image. Every control stays disabled until
 * OnStartup runs.
 */
#include "window/device/TechModeDlg.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cstring>

#include "device/RegisterMap.h"
#include "platform/FieldRules.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DatePlaceholder.h"
#include "platform/qt/EditFilter.h"
#include "platform/qt/QtMessageBox.h"
#include "session/Session.h"
#include "window/device/DeviceDlgTexts.h"
#include "window/device/DeviceSettingsDlg.h"

namespace txt = device_dlg_text;

namespace {

// Buttons are kept from becoming the default, so Enter in an edit does not start an operation.
QPushButton* MakeButton(const char* pszText, int nId)
{
    auto* pButton = new QPushButton(QString::fromUtf8(pszText));
    SetCtrlId(pButton, nId);
    pButton->setAutoDefault(false);
    return pButton;
}

// Status label with a control id; RefreshStatus sets its text.
QLabel* MakeLine(int nId)
{
    auto* pLabel = new QLabel;
    SetCtrlId(pLabel, nId);
    return pLabel;
}

// The operation each pending action starts.
constexpr LinkOp kActionOperation[] = {
    opTechMode, opCalibration, opReset, opReadTech, opWriteClock, opWriteBattery, opWriteSerial, opReadState,
};

} // namespace

CTechModeDlg::CTechModeDlg(CSession& session, bool bFullForm, std::function<void()> fnStopProcess, QWidget* pParent)
    : QDialog(pParent), m_Session(session), m_bFullForm(bFullForm), m_fnStopProcess(std::move(fnStopProcess))
{
    setWindowTitle(QString::fromUtf8(bFullForm ? txt::kTechTitle : txt::kClockTitle));

    // The clock.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    m_pDate = new QDateEdit;
    SetCtrlId(m_pDate, idDate);
    m_pDate->setLocale(russian);
    // The Russian locale's long date format, so the picker writes the month as a word.
    m_pDate->setDisplayFormat(russian.dateFormat(QLocale::LongFormat));
    m_pDate->setCalendarPopup(true);
    m_pDate->setDateRange(QDate(2000, 1, 1), QDate(2255, 12, 31)); // the year is a byte from 2000
    ShowNoDate(m_pDate);                                           // until the clock has been read
    m_pTime = new QTimeEdit;
    SetCtrlId(m_pTime, idTime);
    m_pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pWriteClock = MakeButton(txt::kWrite, idWriteClock);
    m_pSystemTime = MakeButton(txt::kSystemTime, idSystemTime);
    m_pRefresh = MakeButton(txt::kRefresh, idRefresh);
    auto* pClock = new QGroupBox(QString::fromUtf8(txt::kGroupClock));
    auto* pClockGrid = new QGridLayout(pClock);
    pClockGrid->addWidget(new QLabel(QString::fromUtf8(txt::kLabelDate)), 0, 0);
    pClockGrid->addWidget(m_pDate, 0, 1);
    pClockGrid->addWidget(new QLabel(QString::fromUtf8(txt::kLabelTime)), 1, 0);
    pClockGrid->addWidget(m_pTime, 1, 1);
    pClockGrid->addWidget(m_pWriteClock, 0, 2);
    pClockGrid->addWidget(m_pSystemTime, 1, 2);
    pClockGrid->addWidget(m_pRefresh, 2, 2);
    pClockGrid->setColumnStretch(1, 1);

    // The modes and the reset.
    m_pTechModeLine = MakeLine(idTechModeLine);
    m_pCalibrationLine = MakeLine(idCalibrationLine);
    m_pResetLine = MakeLine(idResetLine);
    m_pTechMode = MakeButton(txt::kSwitchOn, idTechMode);
    m_pCalibration = MakeButton(txt::kSwitchOn, idCalibration);
    m_pReset = MakeButton(txt::kExecute, idReset);
    m_pModes = new QGroupBox(QString::fromUtf8(txt::kGroupModes));
    auto* pModesGrid = new QGridLayout(m_pModes);
    pModesGrid->addWidget(m_pTechModeLine, 0, 0);
    pModesGrid->addWidget(m_pTechMode, 0, 1);
    pModesGrid->addWidget(m_pCalibrationLine, 1, 0);
    pModesGrid->addWidget(m_pCalibration, 1, 1);
    pModesGrid->addWidget(m_pResetLine, 2, 0);
    pModesGrid->addWidget(m_pReset, 2, 1);
    pModesGrid->setColumnStretch(0, 1);

    // Battery resource and corrector number.
    m_pBattery = new QLineEdit;
    SetCtrlId(m_pBattery, idBattery);
    m_pSerial = new QLineEdit;
    SetCtrlId(m_pSerial, idSerial);
    // Both fields take up to eight digits; the battery value is range-checked only when it is
    // written.
    WireIntFilter(m_pBattery, kDigits, 8);
    WireIntFilter(m_pSerial, kDigits, 8);
    m_pWriteBattery = MakeButton(txt::kWrite, idWriteBattery);
    m_pWriteSerial = MakeButton(txt::kWrite, idWriteSerial);
    m_pParams = new QGroupBox(QString::fromUtf8(txt::kGroupParams));
    auto* pParamsGrid = new QGridLayout(m_pParams);
    pParamsGrid->addWidget(new QLabel(QString::fromUtf8(txt::kLabelBattery)), 0, 0);
    pParamsGrid->addWidget(m_pBattery, 0, 1);
    pParamsGrid->addWidget(m_pWriteBattery, 0, 2);
    pParamsGrid->addWidget(new QLabel(QString::fromUtf8(txt::kLabelSerial)), 1, 0);
    pParamsGrid->addWidget(m_pSerial, 1, 1);
    pParamsGrid->addWidget(m_pWriteSerial, 1, 2);
    pParamsGrid->setColumnStretch(1, 1);

    m_pStop = MakeButton(txt::kStopProcess, idStop);
    auto* pClose = MakeButton(txt::kClose, idClose);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pStop);
    pButtons->addStretch();
    pButtons->addWidget(pClose);

    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(pClock);
    pMain->addWidget(m_pModes);
    pMain->addWidget(m_pParams);
    pMain->addStretch();
    pMain->addLayout(pButtons);
    // The date/time form keeps only the clock and the stop button in view.
    m_pModes->setVisible(bFullForm);
    m_pParams->setVisible(bFullForm);

    // These actions need no arguments and are pended directly. The write buttons go through
    // handlers that first fill m_PendingArgs.
    connect(m_pTechMode, &QPushButton::clicked, this, [this] { Pend(actTechMode); });
    connect(m_pCalibration, &QPushButton::clicked, this, [this] { Pend(actCalibration); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { Pend(actReset); });
    connect(m_pRefresh, &QPushButton::clicked, this, [this] { Pend(actReadTech); });
    connect(m_pWriteClock, &QPushButton::clicked, this, &CTechModeDlg::OnWriteClock);
    connect(m_pWriteBattery, &QPushButton::clicked, this, &CTechModeDlg::OnWriteBattery);
    connect(m_pWriteSerial, &QPushButton::clicked, this, &CTechModeDlg::OnWriteSerial);
    connect(m_pSystemTime, &QPushButton::clicked, this, &CTechModeDlg::SetSystemTime);
    connect(m_pStop, &QPushButton::clicked, this, &CTechModeDlg::OnStop);
    // Close accepts. No operation is cancelled by closing.
    connect(pClose, &QPushButton::clicked, this, &QDialog::accept);

    connect(&m_StatusTimer, &QTimer::timeout, this, &CTechModeDlg::OnStatusTimer);
    connect(&m_StartTimer, &QTimer::timeout, this, &CTechModeDlg::OnStartTimer);
    connect(&m_EndTimer, &QTimer::timeout, this, &CTechModeDlg::OnEndTimer);

    // Nothing to press until the first look at the image, a second from now: an
    // operation that was running when the dialog opened has had time to end by then.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_pDate, m_pTime, m_pBattery, m_pSerial, m_pTechMode, m_pCalibration, m_pReset,
                                         m_pRefresh, m_pWriteClock, m_pWriteBattery, m_pWriteSerial, m_pStop})
        w->setEnabled(false);
    // The first action, started by OnStartup, is the state read, and it does not go through Pend.
    m_nAction = actReadState;
    QTimer::singleShot(kStartupDelayMs, this, &CTechModeDlg::OnStartup);
}

void CTechModeDlg::OnStartup()
{
    // One copy feeds both the parameters and the status, so they agree with each other.
    const CorrectorImage image = m_Session.CopyImage();
    ShowTechParams(image);
    RefreshStatus(image);
    // Enables the buttons. The date, time, battery and serial fields are enabled by RefreshStatus,
    // according to the state bits.
    SetRunningState(false);
    m_StatusTimer.start(kStatusPeriodMs);
    // The state is read afresh as the first action.
    m_StartTimer.start(1);
}

void CTechModeDlg::ShowTechParams(const CorrectorImage& image)
{
    const DeviceDateTime& clock = image.m_Tech.Clock;
    // The year is stored as an offset from 2000, e.g. Year 24 is 2024; an all-zero clock gives
    // month 0 and therefore an invalid date.
    const QDate date(2000 + clock.Stamp.Year, clock.Stamp.Month, clock.Stamp.Day);
    const QTime time(clock.Stamp.Hour, clock.Minute, clock.Second);
    // A clock never read (all zeros) or garbled leaves the pickers as they are.
    ShowDate(m_pDate, date);
    if (time.isValid())
        m_pTime->setTime(time);
    m_pBattery->setText(QString::number(image.m_Tech.BatteryHours));
    // The corrector number is a fixed-width record field, read up to its first zero byte.
    m_pSerial->setText(RecordFieldText(image.m_Tech.SerialNo, sizeof(image.m_Tech.SerialNo)));
}

void CTechModeDlg::RefreshStatus(const CorrectorImage& image)
{
    // Runs every second and after startup, so the lines follow the state even while an operation
    // is running.
    const uint8_t nState = image.m_Indexes.State;
    m_pTechModeLine->setText(
        QString::fromUtf8(txt::kTechModeLine).arg(QString::fromUtf8(nState & kStateTechMode ? txt::kOn : txt::kOff)));
    m_pCalibrationLine->setText(QString::fromUtf8(txt::kCalibrationLine)
                                    .arg(QString::fromUtf8(nState & kStateCalibration ? txt::kOn : txt::kOff)));
    m_pResetLine->setText(QString::fromUtf8(txt::kResetLine)
                              .arg(QString::fromUtf8(nState & kStateResetDone ? txt::kResetDone : txt::kResetNotDone)));
    // While an operation runs, only the pickers are disabled; the battery and serial edits keep
    // whatever state they last had.
    if (m_Session.Snapshot().bRunning)
    {
        m_pDate->setEnabled(false);
        m_pTime->setEnabled(false);
    }
    else
    {
        // A date can be written only after a reset; the corrector keeps its own otherwise.
        m_pDate->setEnabled(nState & kStateResetDone);
        m_pTime->setEnabled(true);
        // Battery and serial can be edited only in technological mode, matching the enable rule of
        // their write buttons in SetRunningState.
        m_pBattery->setEnabled(nState & kStateTechMode);
        m_pSerial->setEnabled(nState & kStateTechMode);
    }
}

void CTechModeDlg::SetRunningState(bool bRunning)
{
    // Takes the tech-mode bit from a fresh image copy each time, not from the image that
    // RefreshStatus last showed.
    const bool bTechMode = m_Session.CopyImage().m_Indexes.State & kStateTechMode;
    for (QPushButton* p : {m_pTechMode, m_pCalibration, m_pReset, m_pRefresh, m_pWriteClock})
        p->setEnabled(!bRunning);
    m_pWriteBattery->setEnabled(!bRunning && bTechMode);
    m_pWriteSerial->setEnabled(!bRunning && bTechMode);
    // Stop is the only button enabled while an operation runs.
    m_pStop->setEnabled(bRunning);
}

void CTechModeDlg::OnStatusTimer()
{
    RefreshStatus(m_Session.CopyImage());
}

// A later press before the start replaces the earlier action: with the link busy, pressing reset
// and then refresh starts only the refresh.
void CTechModeDlg::Pend(int nAction)
{
    m_nAction = nAction;
    m_StartTimer.start(kStartPollMs);
}

void CTechModeDlg::OnStartTimer()
{
    // Returns without stopping the timer, so the check repeats every kStartPollMs until the link
    // is idle.
    if (m_Session.Snapshot().bRunning)
        return;
    m_StartTimer.stop();
    // The link is idle: the write arguments are ours until the operation has ended.
    SessionSettings settings = m_Session.Settings();
    TechParams& args = settings.writeArgs;
    switch (m_nAction)
    {
    case actWriteClock:
        args.Clock = m_PendingArgs.Clock;
        break;
    case actWriteBattery:
        args.BatteryHours = m_PendingArgs.BatteryHours;
        break;
    case actWriteSerial:
        // Copies the whole fixed-width field, padding included.
        std::memcpy(args.SerialNo, m_PendingArgs.SerialNo, sizeof(m_PendingArgs.SerialNo));
        break;
    case actReset:
        settings.bShowResetAdvice = false; // the dialog gives the advice itself
        break;
    default:
        break;
    }
    m_Session.Configure(settings);
    // m_nAction is always one of the eight Action values, so the index stays within
    // kActionOperation.
    m_Session.Start(kActionOperation[m_nAction]);
    SetRunningState(true);
    // Polling for the end begins kStartSettleMs after the start, then repeats every kEndPollMs.
    QTimer::singleShot(kStartSettleMs, this, [this] { m_EndTimer.start(kEndPollMs); });
}

void CTechModeDlg::OnEndTimer()
{
    if (m_Session.Snapshot().bRunning)
        return;
    m_EndTimer.stop();
    // Only actReadTech through actWriteSerial (3 to 6) reload the clock, battery and serial
    // fields; mode switches and the state read leave the user's edits alone.
    if (m_nAction >= actReadTech && m_nAction <= actWriteSerial)
        ShowTechParams(m_Session.CopyImage());
    if (m_nAction == actReset) // also after a failed reset
        ShowMessageBox(this, txt::kResetAdvice, txt::kCaptionInfo, MsgIcon::Information);
    // Re-enables the buttons, with battery and serial writes following the new tech-mode bit.
    SetRunningState(false);
}

// Only fills the pickers; nothing reaches the corrector until the clock's write button is pressed.
void CTechModeDlg::SetSystemTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    ShowDate(m_pDate, now.date());
    m_pTime->setTime(now.time());
}

// The picker is limited to 2000..2255, so year minus 2000 fits the byte: 2024-03-05 14:07:09 gives
// Year 24, Month 3, Day 5, Hour 14, Minute 7, Second 9.
void CTechModeDlg::OnWriteClock()
{
    const QDate date = PickerDate(m_pDate);
    const QTime time = m_pTime->time();
    DeviceDateTime& clock = m_PendingArgs.Clock;
    clock.Stamp.Day = static_cast<uint8_t>(date.day());
    clock.Stamp.Month = static_cast<uint8_t>(date.month());
    clock.Stamp.Year = static_cast<uint8_t>(date.year() - 2000);
    clock.Stamp.Hour = static_cast<uint8_t>(time.hour());
    clock.Minute = static_cast<uint8_t>(time.minute());
    clock.Second = static_cast<uint8_t>(time.second());
    Pend(actWriteClock);
}

void CTechModeDlg::OnWriteBattery()
{
    // A value outside 0..70128 leaves no pending action and nothing is started.
    if (!CheckEditRange(m_pBattery, txt::kFieldBattery, 0, 70128, false))
        return;
    m_PendingArgs.BatteryHours = FieldIntValue(m_pBattery->text().toStdString());
    Pend(actWriteBattery);
}

void CTechModeDlg::OnWriteSerial()
{
    // Zero-padded to the record width, e.g. "42" in an eight-byte field becomes "00000042"; there
    // is no range check.
    StoreZeroPaddedField(m_pSerial->text(), m_PendingArgs.SerialNo, sizeof(m_PendingArgs.SerialNo));
    Pend(actWriteSerial);
}

void CTechModeDlg::OnStop()
{
    // A given callback fully replaces the session's own stop.
    if (m_fnStopProcess)
    {
        m_fnStopProcess();
        return;
    }
    m_Session.Stop();
}
