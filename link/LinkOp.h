#pragma once
// The timers of the window that the link arms.

#include "session/SessionOp.h"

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
