/*
 * Runs a script of text steps, one per line, on a 20 ms timer. Each verb is looked up in kVerbs,
 * and its function is called with the frame, the rest of the line and a StepState that lasts for
 * that one step. Done moves on to the next line; Wait leaves the line to be tried again on a later
 * tick; Failed prints the step number and the reason to stderr and ends the process with code 3.
 * The first wait of a step sets a deadline, and passing it also fails the run. Blank lines and
 * lines starting with '#' are skipped. Nothing runs until Start is called.
 */
#include "window/ScriptRunner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/DataPaths.h"
#include "reports/ReportTexts.h"
#include "window/MainFrame.h"
#include "window/ReportView.h"
#include "window/ScriptDialogSteps.h"
#include "window/plots/ArchivePlotView.h"

namespace {

StepResult Failed(const QString& strWhy, StepState& state)
{
    state.strError = strWhy;
    return StepResult::Failed;
}

StepResult Done(bool bDone)
{
    return bDone ? StepResult::Done : StepResult::Wait;
}

// NAME HOST:PORT: a node on TCP with one corrector, network number 1.
StepResult AddNode(CMainFrame& frame, const QString& strArg, StepState& state)
{
    const QString strName = strArg.section(QLatin1Char(' '), 0, -2);
    const QString strAddress = strArg.section(QLatin1Char(' '), -1);
    CNodeBase base;
    // Any of the three problems, including a node base that cannot be read, fails the step with
    // the usage text.
    if (strName.isEmpty() || !strAddress.contains(QLatin1Char(':')) || !base.Load(frame, NodeBasePath()))
        return Failed(QStringLiteral("add-node NAME HOST:PORT"), state);
    CNodeRecord* pNode = base.m_List.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, strName.toStdString());
    SetNodeFieldText(pNode->m_Info.szConnType, node_text::kTcp);
    DeviceInfo device{};
    SetNodeFieldText(device.szName, "Корректор");
    SetNodeFieldText(device.szNetNumber, "1");
    SetNodeFieldText(device.szIpAddress, strAddress.section(QLatin1Char(':'), 0, 0).toStdString());
    SetNodeFieldText(device.szPort, strAddress.section(QLatin1Char(':'), 1).toStdString());
    pNode->m_Devices.push_back(device);
    if (!base.Save(frame, NodeBasePath()))
        return Failed(QStringLiteral("node base not written"), state);
    return StepResult::Done;
}

// Aims the session at the first node, in base order, whose name matches exactly and that has at
// least one device; nodes without devices are passed over.
StepResult Choose(CMainFrame& frame, const QString& strArg, StepState& state)
{
    CNodeBase base;
    if (!base.Load(frame, NodeBasePath()))
        return Failed(QStringLiteral("node base not read"), state);
    for (const auto& pNode : base.m_List.m_Nodes)
        if (QString::fromStdString(NodeFieldText(pNode->m_Info.szName)) == strArg && !pNode->m_Devices.empty())
        {
            SessionTarget target;
            target.bFromBase = true;
            target.node = pNode->m_Info;
            target.device = pNode->m_Devices.front();
            frame.Session().Aim(target);
            return StepResult::Done;
        }
    return Failed(QStringLiteral("no node ") + strArg, state);
}

StepResult Report(CMainFrame& frame, const QString& strArg, StepState& state)
{
    // A non-numeric argument reads as 0, the daily archive.
    const int nType = strArg.toInt();
    const CorrectorImage image = frame.Session().CopyImage();
    // The range is checked before m_Extents is indexed.
    if (nType < 0 || nType > 2 || !image.m_Extents[nType].NonEmpty)
        return Failed(QStringLiteral("no archive of type ") + strArg, state);
    std::string strBody;
    const ArchiveExtent& extent = image.m_Extents[nType];
    // The report spans the whole archive, from the first stamp of the extent to its last.
    if (!frame.Commands().BuildArchiveReport(image, nType, extent.First.Stamp, extent.Last.Stamp, strBody))
        return Failed(QStringLiteral("report not built"), state);
    // The flag is true for the events archive, or when the snapshot's bPrintNsTechMode is set.
    frame.Commands().BuildReportPage(strBody, nType == 2 || frame.Session().Snapshot().params.bPrintNsTechMode,
                                     rpt::kScale);
    frame.Commands().ShowReportPage();
    return StepResult::Done;
}

// A fresh printer is used, given the page's orientation by SetUpPrinter, so choices made in the
// view's page setup do not reach the file. The step returns Done whatever happens.
StepResult PrintPdf(CMainFrame& frame, const QString& strArg, StepState&)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(strArg);
    frame.ReportView()->SetUpPrinter(printer);
    frame.ReportView()->PrintTo(printer);
    return StepResult::Done;
}

StepResult SavePlot(CMainFrame& frame, const QString& strArg, StepState& state)
{
    const QList<CArchivePlotView*> views = frame.PlotViews();
    // Waits until the plot window opened last shows its plot; only the runner's deadline ends that
    // wait.
    if (views.isEmpty() || !views.last()->HasPlot())
        return StepResult::Wait;
    const bool bSvg = strArg.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (!(bSvg ? views.last()->SaveSvg(strArg) : views.last()->SavePng(strArg)))
        return Failed(QStringLiteral("plot not saved"), state);
    return StepResult::Done;
}

StepResult Sleep(CMainFrame&, const QString& strArg, StepState& state)
{
    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    // Set on the first call only and kept in the step's state; "sleep 500" called at 1000 ms waits
    // until 1500 ms. The state is reset when the step ends, so the next sleep starts fresh.
    if (!state.nSleepUntil)
        state.nSleepUntil = nNow + strArg.toInt();
    return Done(nNow >= state.nSleepUntil);
}

// One row of the table that RunStep searches by exact verb name.
struct ScriptVerb
{
    const char* pszVerb;
    const char* pszArgs; // what it takes
    const char* pszHelp; // what it does
    RunScriptStep pfnRun;
};

// clang-format off
const ScriptVerb kVerbs[] = {
    {"add-node", "NAME HOST:PORT", "add a TCP node with one corrector (number 1) to the base", AddNode},
    {"choose", "NODE", "take the first device of the node NODE from the node base", Choose},
    {"command", "ID", "run command ID as the menu would",
     [](CMainFrame& frame, const QString& strArg, StepState&) { frame.RunCommand(strArg.toInt()); return StepResult::Done; }},
    {"wait-idle", "", "until no operation runs",
     [](CMainFrame& frame, const QString&, StepState&) { return Done(!frame.IsBusy()); }},
    {"wait-page", "TEXT", "until the page shown holds TEXT",
     [](CMainFrame& frame, const QString& strArg, StepState&) {
         // Compares against the page's plain text, so markup in TEXT never matches.
         return Done(frame.ReportView()->toPlainText().contains(strArg));
     }},
    {"report", "TYPE", "show the archive report 0 daily, 1 monthly, 2 events, whole archive", Report},
    {"print-pdf", "PATH", "print the page shown to a PDF file", PrintPdf},
    {"save-plot", "PATH",
     "once the plot window opened last shows its plot, save it (SVG when PATH ends in .svg, else PNG)", SavePlot},
    {"poll", "", "start polling current values (the poll dialog's stored choice)",
     [](CMainFrame& frame, const QString&, StepState&) {
         // The settings are copied, changed, configured back, and polling is started; the step is
         // done as soon as the start call returns.
         SessionSettings settings = frame.Session().Settings();
         settings.bCurrentReport = true;
         frame.Session().Configure(settings);
         frame.Session().Start(opReadCurrent);
         return StepResult::Done;
     }},
    {"sleep", "MS", "wait MS milliseconds", Sleep},
    {"close", "", "close the window",
     [](CMainFrame& frame, const QString&, StepState&) { frame.close(); return StepResult::Done; }},
    {"open", "ID", "run command ID from the event loop (it may open a modal dialog, which the next steps then work)",
     OpenStep},
    {"wait-dialog", "TITLE",
     "until the active modal dialog has this title; \"-\": until none is open. A message box in its place fails "
     "the run with its text", WaitDialogStep},
    {"set", "ID TEXT",
     "a control of the active modal dialog: a line edit takes the text, a combo box the entry with this text (an "
     "editable one the text itself), a date picker the date dd.MM.yyyy, a tree selects the item at the path "
     "\"A/B/C\"", SetStep},
    {"click", "ID",
     "press the button ID of the active modal dialog once it can be pressed (from the event loop, so a dialog it "
     "opens does not hold up the script)", ClickStep},
    {"wait-connected", "",
     "until the corrector is connected and no operation runs; a message box meanwhile fails the run",
     WaitConnectedStep},
};
// clang-format on

} // namespace

CScriptRunner::CScriptRunner(CMainFrame& frame, QStringList steps)
    : QObject(&frame), m_Frame(frame), m_Steps(std::move(steps))
{
    // Each tick runs every step that can finish and stops at the first one that waits.
    m_Timer.setInterval(20);
    // A positive KVELMAR_SCRIPT_WAIT, in seconds, replaces the default wait; zero, a negative
    // value or an unset variable keeps it.
    if (const int nSeconds = qEnvironmentVariableIntValue("KVELMAR_SCRIPT_WAIT"); nSeconds > 0)
        m_nWaitMs = qint64(nSeconds) * 1000;
    connect(&m_Timer, &QTimer::timeout, this, &CScriptRunner::Step);
}

void CScriptRunner::Start()
{
    m_Timer.start();
}

void CScriptRunner::Fail(const QString& strWhy)
{
    // The step number is one-based.
    std::fprintf(stderr, "kvelmar: script step %d: %s\n", m_nNext + 1, qPrintable(strWhy));
    // The link's worker may still run: leave without the static destructors it could race.
    std::fflush(nullptr);
    // std::_Exit skips static destructors and does not flush stdio, hence the fflush before it.
    std::_Exit(3);
}

void CScriptRunner::Step()
{
    while (m_nNext < m_Steps.size())
    {
        const QString strStep = m_Steps.at(m_nNext).trimmed();
        // Cleared before each try, so a reason left by an earlier tick of the same step is not
        // reported.
        m_State.strError.clear();
        if (!strStep.isEmpty() && !strStep.startsWith(QLatin1Char('#')) && !RunStep(strStep))
        {
            CheckDeadline(strStep);
            return;
        }
        ++m_nNext;
        // Fresh state and no deadline for the next step.
        m_State = StepState();
        m_nDeadline = 0;
    }
    // Reached after the last line; the window stays open unless a close step closed it.
    m_Timer.stop();
}

void CScriptRunner::CheckDeadline(const QString& strStep)
{
    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    // The deadline is set on the first wait and checked only on later ones. It is pushed back by
    // whatever a sleep has left: a 30 s wait with 5000 ms of sleep to go gives a deadline 35 s
    // ahead.
    if (!m_nDeadline)
        m_nDeadline = nNow + m_nWaitMs + (m_State.nSleepUntil ? m_State.nSleepUntil - nNow : 0);
    else if (nNow > m_nDeadline)
        Fail(QStringLiteral("\"%1\" not reached in %2 s%3")
                 .arg(strStep)
                 .arg(m_nWaitMs / 1000)
                 .arg(m_State.strError.isEmpty() ? QString() : QStringLiteral(": ") + m_State.strError));
}

bool CScriptRunner::RunStep(const QString& strStep)
{
    // "set 12 a b" gives the verb "set" and the argument "12 a b".
    const QString strVerb = strStep.section(QLatin1Char(' '), 0, 0);
    const QString strArg = strStep.section(QLatin1Char(' '), 1).trimmed();
    const auto* pVerb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                     [&](const ScriptVerb& verb) { return strVerb == verb.pszVerb; });
    // Fail never returns, so pVerb is a table entry from here on.
    if (pVerb == std::end(kVerbs))
        Fail(QStringLiteral("unknown step ") + strVerb);
    switch (pVerb->pfnRun(m_Frame, strArg, m_State))
    {
    case StepResult::Done:
        break;
    case StepResult::Wait:
        return false;
    case StepResult::Failed:
        // Ends the process with the reason the step left in the state.
        Fail(m_State.strError);
        break;
    }
    return true;
}
