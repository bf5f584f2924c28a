#pragma once
// What the link tells its host has changed (the session passes each on as a SessionChange).

#include "session/SessionOp.h"

// Armed on the host from any thread; a host may coalesce them.
enum class TimerId
{
    BusyLamp = 50,
    Status = 51,
    NodeCaption = 52,
    DeviceCaption = 53,
    Progress = 54,
    Phase = 55,
    ReceiveLamp = 58,
    SendLamp = 59,
};
