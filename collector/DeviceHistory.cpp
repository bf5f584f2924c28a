/*
 * Links a device's reading in a collection run to the history store. MergeDeviceReading merges the
 * corrector image and copies the counts of new, rejected and conflicting records into the
 * DeviceResult. It also adds notes and prints a conflict line when the merge succeeded.
 * KeepDeviceRun later copies the finished result into a HistoryRun row, and a failure there only
 * prints a note.
 */
#include "collector/DeviceHistory.h"

#include <string>

#include "collector/CollectOutput.h"
#include "collector/HistoryReportTexts.h"
#include "collector/HistorySink.h"
#include "platform/FormatText.h"

bool MergeDeviceReading(CHistorySink& history, CCollectOutput& output, const CollectDevice& dev,
                        const CorrectorImage& image, DeviceResult& result)
{
    HistoryMergeResult merged;
    bool bNoSerial = false;
    // On failure Merge leaves its reason in result.strError, which the next lines wrap in
    // kMergeFailed.
    if (!history.Merge(image, dev.strNodeName, dev.strDeviceName, merged, bNoSerial, result.strError))
    {
        result.bOk = false;
        result.strError = FormatText(history_text::kMergeFailed, result.strError.c_str());
    }
    // The counts are copied whether or not the merge succeeded.
    result.nNew = merged.nNew;
    result.nRejected = merged.nRejected;
    result.nConflicts = merged.nConflicts;
    if (bNoSerial)
        AddNote(result, history_text::kNoSerialNote);
    if (merged.nRejected > 0)
        AddNote(result, FormatText(history_text::kRejectedNote, merged.nRejected));
    if (!merged.strMovedFrom.empty())
        AddNote(result, FormatText(history_text::kMovedNote, merged.strMovedFrom.c_str()));
    // Conflicts are reported on the output only after a successful merge. They count as a note,
    // not as a failure.
    if (result.bOk && merged.nConflicts > 0)
    {
        std::string strLine = FormatText(history_text::kDeviceConflicts, dev.strNodeName.c_str(),
                                         dev.strDeviceName.c_str(), merged.nConflicts);
        // Trailing newlines of the formatted text are stripped so that Note receives a single
        // line.
        while (!strLine.empty() && strLine.back() == '\n')
            strLine.pop_back();
        output.Note(strLine, false);
    }
    return result.bOk;
}

void KeepDeviceRun(CHistorySink& history, CCollectOutput& output, const CollectDevice& dev, const DeviceResult& result)
{
    HistoryRun run;
    run.nStarted = result.nStarted;
    run.strNode = dev.strNodeName;
    run.strDevice = dev.strDeviceName;
    run.strSerial = result.strSerial;
    run.strChannel = dev.strChannel;
    run.bOk = result.bOk;
    // A successful run stores its reason and note, and a failed run stores its error text in the
    // same field.
    run.strReason = result.bOk ? ReasonAndNote(result) : result.strError;
    run.nNew = result.nNew;
    run.nMisplaced = result.nMisplaced;
    run.nRejected = result.nRejected;
    run.nConflicts = result.nConflicts;
    run.nRequests = result.nRequests;
    run.dSeconds = result.dSeconds;
    run.bClockOffset = result.bClockOffset;
    run.nClockOffset = result.nClockOffset;
    std::string strError;
    // If the run cannot be kept, only a note is printed, and the device's result is left as it
    // was.
    if (!history.KeepRun(run, strError))
        output.Note(FormatText(history_text::kRunsNotKept, strError.c_str()), false);
}
