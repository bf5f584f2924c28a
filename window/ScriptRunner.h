#pragma once
// Scripted runs of the window: the demonstration and the end-to-end test drive the real
// program with a short list of steps, one a line ("VERB ARGUMENTS"), read from the file
// named by $KVELMAR_SCRIPT. The verbs, what they take and what they do are the table in
// ScriptRunner.cpp. The steps go through the window's own commands; the runner only
// waits between them, on timers, so the window stays responsive throughout.
// A step that fails ends the program with status 3 and a line on standard error. Every
// wait is for a state and has a deadline (KVELMAR_SCRIPT_WAIT seconds, 120 by default):
// a state not reached by then fails the step, naming what it waited for.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "window/ScriptSteps.h"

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
    [[noreturn]] void Fail(const QString& strWhy);

    CMainFrame& m_Frame;
    QStringList m_Steps;
    int m_nNext = 0;
    StepState m_State;      // of the step running
    qint64 m_nDeadline = 0; // of the step waiting, 0: it has not waited yet
    qint64 m_nWaitMs = 120000;
    QTimer m_Timer;
};
