#pragma once
// The operations a session runs on its worker, one at a time, and the archives it reads.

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

// Archive numbers of the archive reading.
constexpr int kArchiveDaily = 1;
constexpr int kArchiveMonthly = 2;
constexpr int kArchiveEvents = 3;
