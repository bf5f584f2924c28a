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

// Timers armed on the main window: a window coalesces each into one run on its UI thread
// (the values are bit numbers, 0..63, of the window's hand-over).
enum class TimerId
{
    // Armed by the link.
    BusyLamp = 50,
    Status = 51,
    NodeCaption = 52,
    DeviceCaption = 53,
    Progress = 54,
    Phase = 55,
    ReceiveLamp = 58,
    SendLamp = 59,
    // The window's own.
    ReceiveLampOff = 60,
    SendLampOff = 61,
    ShowPage = 62,
    MonitorLines = 63,
};

// Archive numbers of the archive reading.
constexpr int kArchiveDaily = 1;
constexpr int kArchiveMonthly = 2;
constexpr int kArchiveEvents = 3;
