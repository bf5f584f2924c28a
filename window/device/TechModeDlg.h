#pragma once
// "Технологический режим": the corrector's state, its clock, the technological and
// calibration modes, the reset, the battery resource and the corrector number. The
// date/time form ("Установка текущей даты/времени") shows only the clock part and the
// stop button.
//
// The dialog never talks to the corrector and never waits: a button sets the pending
// action, a timer starts its operation on the link once the link is idle, another
// timer sees it end and shows the result. The state is read every second from a copy
// of the link's image, also while an operation runs.

#include <QDialog>
#include <QTimer>
#include <functional>

#include "device/DeviceRecords.h"

class CSession;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class CTechModeDlg : public QDialog
{
    Q_OBJECT
public:
    // fnStopProcess: the main window's "Остановить процесс"; empty = the session's own stop.
    CTechModeDlg(CSession& session, bool bFullForm, std::function<void()> fnStopProcess = {},
                 QWidget* pParent = nullptr);

    enum Ctrl
    {
        idTime = 1009,
        idDate = 1011,
        idWriteClock = 1015,
        idTechMode = 1016,
        idTechModeLine = 1017,
        idCalibrationLine = 1018,
        idCalibration = 1019,
        idResetLine = 1020,
        idReset = 1021,
        idStop = 1022,
        idSystemTime = 1023,
        idRefresh = 1037,
        idBattery = 1038,
        idSerial = 1039,
        idWriteBattery = 1040,
        idWriteSerial = 1041,
        idClose = 1,
    };

    // The pending actions, each one operation of the link.
    enum Action
    {
        actTechMode = 0,
        actCalibration = 1,
        actReset = 2,
        actReadTech = 3,
        actWriteClock = 4,
        actWriteBattery = 5,
        actWriteSerial = 6,
        actReadState = 7,
    };

    // Timer periods.
    static constexpr int kStartupDelayMs = 1000; // before the first look at the image
    static constexpr int kStatusPeriodMs = 1000;
    static constexpr int kStartPollMs = 10;
    static constexpr int kStartSettleMs = 50;
    static constexpr int kEndPollMs = 100;

private:
    void OnStartup();
    void OnStatusTimer();
    void OnStartTimer();
    void OnEndTimer();
    void Pend(int nAction);
    void ShowTechParams(const CorrectorImage& image);
    void RefreshStatus(const CorrectorImage& image);
    void SetRunningState(bool bRunning);
    void SetSystemTime();
    void OnWriteClock();
    void OnWriteBattery();
    void OnWriteSerial();
    void OnStop();

    CSession& m_Session;
    bool m_bFullForm;
    std::function<void()> m_fnStopProcess;
    int m_nAction = actReadState;
    TechParams m_PendingArgs{}; // what the pending write hands to the link when it starts

    QDateEdit* m_pDate;
    QTimeEdit* m_pTime;
    QLineEdit* m_pBattery;
    QLineEdit* m_pSerial;
    QLabel* m_pTechModeLine;
    QLabel* m_pCalibrationLine;
    QLabel* m_pResetLine;
    QGroupBox* m_pModes;
    QGroupBox* m_pParams;
    QPushButton* m_pTechMode;
    QPushButton* m_pCalibration;
    QPushButton* m_pReset;
    QPushButton* m_pRefresh;
    QPushButton* m_pWriteClock;
    QPushButton* m_pSystemTime;
    QPushButton* m_pWriteBattery;
    QPushButton* m_pWriteSerial;
    QPushButton* m_pStop;

    QTimer m_StatusTimer; // every second: the status lines
    QTimer m_StartTimer;  // waits for an idle link, then starts the pending action
    QTimer m_EndTimer;    // waits for the started operation to end
};
