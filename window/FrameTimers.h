#pragma once
// The main window's one-shot timers: each is coalesced into one run on the UI thread (the
// values are bit numbers, 0..63, of the window's hand-over, see CUiPost).

enum class FrameTimer
{
    // What the session says changed (ISessionEvents::Changed).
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
