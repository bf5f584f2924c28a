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
//   click ID           press the button ID of the active modal dialog (from the event
//                      loop, so a dialog it opens does not hold up the script)
//   wait-connected     until no operation runs; fails unless the corrector is then
//                      connected, or when a message box comes up meanwhile

#include <QString>

class CMainFrame;

enum class DialogStepResult
{
    NotMine, // not one of these verbs
    Done,
    Wait,   // try again on the next tick
    Failed, // strError says why
};

DialogStepResult RunDialogStep(CMainFrame& frame, const QString& strVerb, const QString& strArg, QString& strError);
