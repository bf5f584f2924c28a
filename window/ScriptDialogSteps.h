#pragma once
// Steps of a scripted run that work the modal dialogs as an operator does: open one
// with a command, fill its controls by their ids, press its buttons (the verbs and what
// they take are in the runner's table, ScriptRunner.cpp).
//
// A dialog that has just been closed is still inside its exec() until its event loop
// unwinds, and the code after it (a tree filled again, a connect started) has not run
// yet. Every step here therefore waits until each open dialog's loop is the one running
// the script and no closed dialog's loop is left; a step waits, the runner's deadline
// ends a wait that never comes to its state.

#include "window/ScriptSteps.h"

StepResult OpenStep(CMainFrame& frame, const QString& strArg, StepState& state);
StepResult WaitDialogStep(CMainFrame& frame, const QString& strArg, StepState& state);
StepResult SetStep(CMainFrame& frame, const QString& strArg, StepState& state);
StepResult ClickStep(CMainFrame& frame, const QString& strArg, StepState& state);
StepResult WaitConnectedStep(CMainFrame& frame, const QString& strArg, StepState& state);
