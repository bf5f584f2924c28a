#pragma once
// The steps of a scripted run (CScriptRunner), each a function over the window. A step
// does its work and is Done, or Waits for a state and is tried again on the runner's
// next tick, or has Failed.

#include <QString>
#include <QtGlobal>

class CMainFrame;

enum class StepResult
{
    Done,
    Wait,
    Failed,
};

// Kept for one step while it waits.
struct StepState
{
    qint64 nSleepUntil = 0; // sleep: when it ends; 0: not started
    QString strError;       // Wait: the state waited for (may be empty); Failed: why
};

using RunScriptStep = StepResult (*)(CMainFrame& frame, const QString& strArg, StepState& state);
