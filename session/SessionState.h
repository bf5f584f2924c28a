#pragma once
// What a session is doing, taken whole under one lock (CSession::Snapshot).

#include <cstdint>
#include <string>

#include "session/SessionOp.h"
#include "session/SessionSettings.h"

struct SessionState
{
    bool bRunning = false;         // an operation runs
    bool bStopAsked = false;       // a stop was asked for and the operation has not ended
    bool bTransportBound = false;  // Transport.so is loaded and a transport made
    bool bHwConnected = false;     // the channel is open
    bool bModemConnected = false;  // a modem call stands
    bool bNeedHwConnect = true;    // the next connect opens the channel afresh
    bool bConnectDone = false;     // the connect-time reading has completed
    bool bDeviceConnected = false; // the corrector answered
    bool bDeviceSelected = false;  // a node and a device were taken from the base
    bool bArchiveRunsRefused = false;
    bool bStatusMenuPending = false; // a state reading for an open menu has not ended
    int nOperation = -1;             // the operation running or run last; -1 none
    uint8_t nNetNum = 0;             // the ModBus address in use
    // The texts the operator sees (UTF-8).
    std::string strStatus;
    std::string strProgress;
    std::string strPhase;
    std::string strLastEvent;
    std::string strNodeCaption;
    std::string strDeviceCaption;
    // How the corrector is reached now, and the node and device chosen from the base.
    SessionLine line;
    NodeInfo chosenNode{};
    DeviceInfo chosenDevice{};
    // The program parameters as they stand (they may change while a reading runs);
    // params.nNetAddress is the address in use.
    ProgramParams params;
};
