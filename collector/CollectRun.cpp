/*
 * Runs kvelmar-batch --all. It makes a private settings copy, loads the node base, builds the plan
 * and writes path-named ports into the copy. It then creates and locks the output folder, sweeps
 * leftovers, opens the output and the history, and reads the lines through RunLinePool up to nJobs
 * at a time. At the end it writes summary.csv and the total lines. The exit code is 0 when every
 * device succeeded, 1 on any failure, 2 for a bad --port and 3 when another run holds the folder.
 */
#include "collector/CollectRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "collector/BatchTexts.h"
#include "collector/CollectFolder.h"
#include "collector/CollectOutput.h"
#include "collector/CollectPlan.h"
#include "collector/CollectSummary.h"
#include "collector/CollectTexts.h"
#include "collector/ConsoleHost.h"
#include "collector/HistoryReportTexts.h"
#include "collector/HistorySink.h"
#include "collector/JournalLevel.h"
#include "collector/LinePool.h"
#include "collector/LineReader.h"
#include "collector/PrivateConfig.h"
#include "collector/RunLock.h"
#include "nodes/NodeBase.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/IniProfile.h"

namespace {

constexpr int kExitBusy = 3;
constexpr const char* kCommSection = "Settings/CommPort";

} // namespace

int RunCollect(const BatchOptions& options)
{
    // Prints the reason and the failed-summary line, with "<3>" in front for the journal, and
    // returns exit code 1.
    auto failed = [](const std::string& strText) {
        PrintRunError(strText);
        const char* pszLevel = CCollectOutput::StdoutIsJournal() ? "<3>" : "";
        std::printf("%s%s", pszLevel, FormatText(batch_text::kSummaryFailed, strText.c_str()).c_str());
        return 1;
    };
    CPrivateConfig config;
    std::string strError;
    // The profile below reads and writes only this copy, never the user's own settings.
    if (!config.Create(CIniProfile::DefaultPath("Kvelmar"), strError))
        return failed(FormatText(batch_text::kConfigCopy, strError.c_str()));
    CIniProfile profile("Kvelmar", config.Path());

    CConsoleHost host;
    const std::string strBase = options.strBasePath.empty() ? CNodeBase::DefaultPath() : options.strBasePath;
    if (!FileExists(strBase))
        return failed(FormatText(collect_text::kBaseMissing, strBase.c_str()));
    CNodeBase base;
    if (!base.Load(host, strBase))
        return failed(FormatText(batch_text::kBaseUnread, strBase.c_str()));

    CollectPlan plan;
    // The settings' COM number, with 1 as the fallback, serves direct and modem nodes that have no
    // --port.
    if (!BuildCollectPlan(base.m_List, options, profile.GetInt(kCommSection, "CommNum", 1), plan, strError))
    {
        PrintLevelled(JournalLevel::Error, FormatText(batch_text::kUsageError, strError.c_str()));
        // Bad arguments give exit code 2, with no failed-summary line.
        return 2;
    }
    if (plan.devices.empty())
        return failed(FormatText(collect_text::kBaseEmpty, strBase.c_str()));
    // Ports named by path reach the transport as COM n of the private settings copy.
    for (const auto& [nComm, strPath] : plan.comPaths)
        profile.WriteString(kCommSection, "Device" + std::to_string(nComm), strPath);
    // The folder must exist before it can be locked.
    if (!MakeDirs(options.strOutDir, strError))
        return failed(strError);

    // One run per folder, held to the end: a second run leaves everything as it is.
    CRunLock lock;
    switch (lock.Take(options.strOutDir, strError))
    {
    case CRunLock::Result::Taken:
        break;
    case CRunLock::Result::Busy:
    {
        // The holder's pid is named only when the lock reports one.
        const std::string strPid = lock.HolderPid() > 0 ? FormatText(collect_text::kBusyPid, lock.HolderPid()) : "";
        PrintRunError(FormatText(collect_text::kBusy, options.strOutDir.c_str(), strPid.c_str()));
        return kExitBusy;
    }
    case CRunLock::Result::Failed:
        return failed(FormatText(collect_text::kLockFailed, strError.c_str()));
    }
    // Swept only while holding the lock, so the half-staged files of a live run are never removed.
    RemoveLeftovers(options.strOutDir);
    const std::string strStarted = IsoLocalTime(std::time(nullptr));

    CCollectOutput output;
    CCollectOutput::Options outputOptions;
    // With verbose, no progress block is drawn.
    outputOptions.bTerminal = isatty(STDOUT_FILENO) != 0 && !options.bVerbose;
    outputOptions.bQuiet = options.bQuiet;
    outputOptions.bJournal = CCollectOutput::StdoutIsJournal();
    outputOptions.strLogPath = options.strLogPath;
    if (!output.Open(outputOptions, strError))
        return failed(strError);
    RaiseDescriptorLimit();

    // What the history's server says comes as the run's own lines (and into --log).
    SetHistoryLog([&output](const std::string& strLine) { output.Note(strLine, false); });
    struct CLogReset
    {
        // Declared after output, so it is destroyed first and the callback never outlives output
        // on any return.
        ~CLogReset() { SetHistoryLog(nullptr); }
    } logReset;
    // The history lies in the folder by default: opened only once the folder is ours.
    CHistorySink history;
    const std::string strHistory =
        options.strHistory.empty() ? options.strOutDir + "/history.sqlite" : options.strHistory;
    if (!history.Open(strHistory, strError))
    {
        output.Close();
        return failed(strError);
    }

    // Indexed like plan.devices; each line's reader fills the entries of its devices.
    std::vector<DeviceResult> results(plan.devices.size());
    CollectShared shared{options, plan, profile, results, output, history};
    RunLinePool(static_cast<int>(plan.lines.size()), options.nJobs,
                [&](int nLine) { ReadCollectLine(shared, plan.lines[nLine]); });
    if (!history.FlushRuns(strError))
        output.Note(FormatText(history_text::kRunsNotKept, strError.c_str()), false);

    const std::string strSummary = options.strOutDir + "/summary.csv";
    const int nOk = static_cast<int>(std::count_if(results.begin(), results.end(), [](auto& r) { return r.bOk; }));
    const int nFailed = static_cast<int>(results.size()) - nOk;
    // The summary is written even when devices failed; only a failed write ends the run with 1
    // here.
    if (const int nError = WriteSummary(strSummary, SummaryCsv(plan, results, strStarted)); nError != 0)
    {
        output.Close();
        return failed(FormatText(batch_text::kWriteFailed, strSummary.c_str()) + ": " + SystemErrorText(nError));
    }
    std::string strMerged =
        FormatText(history_text::kTotalMerged, history.Location().c_str(), history.NewRecords(), history.Conflicts());
    strMerged.pop_back(); // the line end
    // The history total counts as a failure only when there were conflicts.
    output.RunLine(strMerged, history.Conflicts() == 0);
    output.RunLine(FormatText(collect_text::kTotal, static_cast<int>(results.size()), nOk, nFailed, strSummary.c_str()),
                   nFailed == 0);
    // One failed device is enough for exit code 1.
    return nFailed == 0 ? 0 : 1;
}
