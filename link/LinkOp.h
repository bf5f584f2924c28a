#pragma once

enum LinkOp : int
{
    opConnect = 0,
    opWriteSettings = 1,
    opWriteIndication = 2,
    opWriteAllSettings = 3,
    opTechMode = 4,
    opCalibration = 5,
    opReset = 6,
    opWriteClock = 7,
    opWriteBattery = 8,
    opWriteSerial = 9,
    opReadCurrent = 10,
    opWriteCurrent = 11,
    opReadState = 12,
    opReadTech = 13,
    opReadArchive = 14,
    opRemoteModemInit = 15,
};

// Timers the link arms on the main window.
constexpr int kTimerBusyLamp = 50;
constexpr int kTimerStatus = 51;
constexpr int kTimerNodeCaption = 52;
constexpr int kTimerDeviceCaption = 53;
constexpr int kTimerProgress = 54;
constexpr int kTimerPhase = 55;
constexpr int kTimerReceiveLamp = 58;
constexpr int kTimerSendLamp = 59;

// Archive numbers of the archive reading.
constexpr int kArchiveDaily = 1;
constexpr int kArchiveMonthly = 2;
constexpr int kArchiveEvents = 3;
