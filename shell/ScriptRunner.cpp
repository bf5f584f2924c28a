/*
 * Drives the main window through a list of text steps on a 20 ms timer. Each tick runs steps in
 * order until one must wait, then returns to the event loop and retries that step on the next
 * tick. RunStep performs one attempt and returns false to wait. Step advances the index and resets
 * the per-step sleep and deadline. CheckDeadline turns a wait that lasts too long into Fail, which
 * ends the process. Verbs not handled here go to RunDialogStep.
 */
#include "shell/ScriptRunner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/DataPaths.h"
#include "reports/ReportTexts.h"
#include "shell/MainFrame.h"
#include "shell/ReportView.h"
#include "shell/ScriptDialogSteps.h"
#include "shell/plots/ArchivePlotView.h"

CScriptRunner::CScriptRunner(CMainFrame& frame, QStringList steps)
    : QObject(&frame), m_Frame(frame), m_Steps(std::move(steps))
{
    m_Timer.setInterval(20);
    // Unset, non-numeric, zero or negative values keep the default wait; 30 gives 30000 ms.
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
    // The number is the 1-based position in the list, counting blank and comment lines.
    std::fprintf(stderr, "kvelmar: script step %d: %s\n", m_nNext + 1, qPrintable(strWhy));
    // The link's worker may still run: leave without the static destructors it could race.
    std::fflush(nullptr);
    // _Exit runs no atexit handlers and does not flush stdio, hence the flush of all streams just
    // before it.
    std::_Exit(3);
}

void CScriptRunner::Step()
{
    while (m_nNext < m_Steps.size())
    {
        const QString strStep = m_Steps.at(m_nNext).trimmed();
        // Cleared on each attempt, so a deadline message names only what the current attempt
        // waited for.
        m_strWaitingFor.clear();
        if (!strStep.isEmpty() && !strStep.startsWith(QLatin1Char('#')) && !RunStep(strStep))
        {
            CheckDeadline(strStep);
            return;
        }
        ++m_nNext;
        // Both belong to the step just finished. Left set, they would make the next step's sleep
        // or deadline start from stale times.
        m_nSleepUntil = 0;
        m_nDeadline = 0;
    }
    m_Timer.stop();
}

void CScriptRunner::CheckDeadline(const QString& strStep)
{
    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    if (!m_nDeadline)
        m_nDeadline = nNow + m_nWaitMs + (m_nSleepUntil ? m_nSleepUntil - nNow : 0);
    else if (nNow > m_nDeadline)
        Fail(QStringLiteral("\"%1\" not reached in %2 s%3")
                 .arg(strStep)
                 .arg(m_nWaitMs / 1000)
                 .arg(m_strWaitingFor.isEmpty() ? QString() : QStringLiteral(": ") + m_strWaitingFor));
}

bool CScriptRunner::RunStep(const QString& strStep)
{
    const QString strVerb = strStep.section(QLatin1Char(' '), 0, 0);
    const QString strArg = strStep.section(QLatin1Char(' '), 1).trimmed();
    if (strVerb == QLatin1String("add-node"))
    {
        // NAME HOST:PORT: a node on TCP with one corrector, network number 1.
        const QString strName = strArg.section(QLatin1Char(' '), 0, -2);
        const QString strAddress = strArg.section(QLatin1Char(' '), -1);
        CNodeBase base;
        if (strName.isEmpty() || !strAddress.contains(QLatin1Char(':')) || !base.Load(m_Frame, NodeBasePath()))
            Fail(QStringLiteral("add-node NAME HOST:PORT"));
        CNodeRecord* pNode = base.m_List.AddNew();
        SetNodeFieldText(pNode->m_Info.szName, strName.toStdString());
        SetNodeFieldText(pNode->m_Info.szConnType, node_text::kTcp);
        DeviceInfo device{};
        SetNodeFieldText(device.szName, "Корректор");
        SetNodeFieldText(device.szNetNumber, "1");
        SetNodeFieldText(device.szIpAddress, strAddress.section(QLatin1Char(':'), 0, 0).toStdString());
        // Everything after the first colon becomes the port text.
        SetNodeFieldText(device.szPort, strAddress.section(QLatin1Char(':'), 1).toStdString());
        pNode->m_Devices.push_back(device);
        if (!base.Save(m_Frame, NodeBasePath()))
            Fail(QStringLiteral("node base not written"));
    }
    else if (strVerb == QLatin1String("choose"))
    {
        CNodeBase base;
        if (!base.Load(m_Frame, NodeBasePath()))
            Fail(QStringLiteral("node base not read"));
        for (const auto& pNode : base.m_List.m_Nodes)
            if (QString::fromStdString(NodeFieldText(pNode->m_Info.szName)) == strArg && !pNode->m_Devices.empty())
            {
                m_Frame.ApplyChosenDevice(pNode->m_Info, pNode->m_Devices.front());
                return true;
            }
        Fail(QStringLiteral("no node ") + strArg);
    }
    else if (strVerb == QLatin1String("command"))
    {
        // Runs synchronously, unlike the dialog verb open, which posts the command.
        m_Frame.RunCommand(strArg.toInt());
    }
    else if (strVerb == QLatin1String("wait-idle"))
    {
        return !m_Frame.IsBusy();
    }
    else if (strVerb == QLatin1String("wait-page"))
    {
        return m_Frame.ReportView()->toPlainText().contains(strArg);
    }
    else if (strVerb == QLatin1String("report"))
    {
        const int nType = strArg.toInt();
        const CorrectorImage image = m_Frame.CopyImage();
        // The range test comes first, so m_Extents is indexed only for 0 to 2.
        if (nType < 0 || nType > 2 || !image.m_Extents[nType].NonEmpty)
            Fail(QStringLiteral("no archive of type ") + strArg);
        std::string strBody;
        const ArchiveExtent& extent = image.m_Extents[nType];
        // The report spans the type's whole archive, from its first to its last record stamp.
        if (!m_Frame.BuildArchiveReport(image, nType, extent.First.Stamp, extent.Last.Stamp, strBody))
            Fail(QStringLiteral("report not built"));
        m_Frame.BuildReportPage(strBody, nType == 2 || m_Frame.Params().bPrintNsTechMode, rpt::kScale);
        m_Frame.ShowReportPage();
    }
    else if (strVerb == QLatin1String("print-pdf"))
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(strArg);
        m_Frame.ReportView()->SetUpPrinter(printer);
        m_Frame.ReportView()->PrintTo(printer);
    }
    else if (strVerb == QLatin1String("save-plot"))
    {
        const QList<CArchivePlotView*> views = m_Frame.PlotViews();
        // Returns false rather than failing, so the step waits, under the deadline, for the plot
        // to appear.
        if (views.isEmpty() || !views.last()->HasPlot())
            return false;
        const bool bSvg = strArg.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
        if (!(bSvg ? views.last()->SaveSvg(strArg) : views.last()->SavePng(strArg)))
            Fail(QStringLiteral("plot not saved"));
    }
    else if (strVerb == QLatin1String("poll"))
    {
        m_Frame.SetPollPlan(m_Frame.Poll(), 1);
        m_Frame.StartOp(opReadCurrent);
    }
    else if (strVerb == QLatin1String("sleep"))
    {
        const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
        // The end time is fixed on the first attempt and kept across retries until Step resets it.
        if (!m_nSleepUntil)
            m_nSleepUntil = nNow + strArg.toInt();
        return nNow >= m_nSleepUntil;
    }
    else if (strVerb == QLatin1String("close"))
    {
        m_Frame.close();
    }
    else
    {
        // Steps that work the modal dialogs.
        QString strError;
        switch (RunDialogStep(m_Frame, strVerb, strArg, strError))
        {
        case DialogStepResult::Done:
            break;
        case DialogStepResult::Wait:
            m_strWaitingFor = strError;
            return false;
        case DialogStepResult::Failed:
            Fail(strError);
            break;
        case DialogStepResult::NotMine:
            // As the last fallback, this makes any misspelled verb fail the run.
            Fail(QStringLiteral("unknown step ") + strVerb);
            break;
        }
    }
    return true;
}
