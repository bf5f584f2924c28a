#pragma once
// Scripted runs of the window: the demonstration and the end-to-end test drive the real
// program with a short list of steps, one a line, read from the file named by
// $KVELMAR_SCRIPT. The steps go through the window's own commands; the runner only
// waits between them, on timers, so the window stays responsive throughout.
//
//   add-node NAME HOST:PORT  add a TCP node with one corrector (number 1) to the base
//   choose NODE        take the first device of the node NODE from the node base
//   command ID         run command ID as the menu would
//   wait-idle          until no operation runs
//   wait-page TEXT     until the page shown holds TEXT
//   report TYPE        show the archive report 0 daily, 1 monthly, 2 events, whole archive
//   print-pdf PATH     print the page shown to a PDF file
//   save-plot PATH     once the plot window opened last shows its plot, save it (SVG
//                      when PATH ends in .svg, else PNG)
//   poll               start polling current values (the poll dialog's stored choice)
//   sleep MS           wait MS milliseconds
//   close              close the window
// and the steps that work modal dialogs by control id (ScriptDialogSteps.h).
// A step that fails ends the program with status 3 and a line on standard error. Every
// wait is for a state and has a deadline (KVELMAR_SCRIPT_WAIT seconds, 120 by default):
// a state not reached by then fails the step, naming what it waited for.

#include <QObject>
#include <QStringList>
#include <QTimer>

class CMainFrame;

class CScriptRunner : public QObject
{
    Q_OBJECT
public:
    CScriptRunner(CMainFrame& frame, QStringList steps);
    void Start();

private:
    void Step();
    bool RunStep(const QString& strStep); // false: wait and try this step again
    void CheckDeadline(const QString& strStep);
    void Fail(const QString& strWhy);

    CMainFrame& m_Frame;
    QStringList m_Steps;
    int m_nNext = 0;
    qint64 m_nSleepUntil = 0;
    qint64 m_nDeadline = 0; // of the step waiting, 0: it has not waited yet
    qint64 m_nWaitMs = 120000;
    QString m_strWaitingFor;
    QTimer m_Timer;
};
