#pragma once
// Steps of a scripted run that work the modal dialogs as an operator does: open one
// with a command, fill its controls by their ids, press its buttons.
//
//   open ID            run command ID from the event loop (it may open a modal dialog,
//                      which the next steps then work)
//   wait-dialog TITLE  until the active modal dialog has this title; "-": until none is
//                      open. A message box in its place fails the run with its text.
//   set ID TEXT        a control of the active modal dialog: a line edit takes the text,
//                      a combo box the entry with this text (an editable one the text
//                      itself), a date picker the date dd.MM.yyyy, a tree selects the
//                      item at the path "A/B/C"
//   click ID           press the button ID of the active modal dialog once it can be
//                      pressed (from the event loop, so a dialog it opens does not hold
//                      up the script)
//   wait-connected     until the corrector is connected and no operation runs; a message
//                      box meanwhile fails the run
//
// A dialog that has just been closed is still inside its exec() until its event loop
// unwinds, and the code after it (a tree filled again, a connect started) has not run
// yet. Every step here therefore waits until each open dialog's loop is the one running
// the script and no closed dialog's loop is left; a step waits, the runner's deadline
// ends a wait that never comes to its state.

#include <QString>

class CMainFrame;

enum class DialogStepResult
{
    NotMine, // not one of these verbs
    Done,
    Wait,   // try again on the next tick; strError names the state waited for
    Failed, // strError says why
};

DialogStepResult RunDialogStep(CMainFrame& frame, const QString& strVerb, const QString& strArg, QString& strError);
