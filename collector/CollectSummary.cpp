/*
 * Turns the outcome of a collection run into the text of summary.csv and puts that file on disk.
 * SummaryCsv walks the plan's devices and the results side by side and writes one CSV row for each
 * device. IsoLocalTime formats the run's start, which goes into every row. WriteSummary swaps the
 * new text in whole through staged files. If that fails, it removes or empties any earlier
 * summary, so stale rows are never read as this run's.
 */
#include "collector/CollectSummary.h"

#include <cerrno>
#include <cstdio>

#include "collector/CollectTexts.h"
#include "platform/FormatText.h"
#include "platform/StagedFiles.h"
#include "reports/CsvExport.h"
#include "reports/ReportPieces.h"

// results is indexed in step with plan.devices, so it must hold at least as many entries as the
// plan has devices. Rows come out in plan order.
std::string SummaryCsv(const CollectPlan& plan, const std::vector<DeviceResult>& results, const std::string& strStarted)
{
    std::string strOut = collect_text::kSummaryHeader;
    for (size_t i = 0; i < plan.devices.size(); ++i)
    {
        const CollectDevice& dev = plan.devices[i];
        const DeviceResult& r = results[i];
        // These are the eleven columns of collect_text::kSummaryHeader, in its order. The error
        // column stays empty on an ok row even if strError holds text, and the reason column joins
        // strReason and strNote with "; ".
        const std::string fields[] = {dev.strNodeName,
                                      dev.strDeviceName,
                                      dev.strChannel,
                                      r.bOk ? "ok" : "failed",
                                      r.bOk ? std::string() : r.strError,
                                      std::to_string(r.nRecords),
                                      std::to_string(r.nRequests),
                                      FixedText(r.dSeconds, 1),
                                      r.strArchive,
                                      ReasonAndNote(r),
                                      strStarted};
        bool bFirst = true;
        for (const std::string& strField : fields)
        {
            if (!bFirst)
                strOut += ',';
            bFirst = false;
            // Each field is passed through CsvField before it is appended, and a comma goes before
            // every field except the first.
            strOut += CsvField(strField);
        }
        // Rows end in CRLF, the same ending as the header line.
        strOut += "\r\n";
    }
    return strOut;
}

std::string IsoLocalTime(std::time_t t)
{
    std::tm tm{};
    // localtime_r is the reentrant POSIX form, and it converts in the process's local time zone.
    localtime_r(&t, &tm);
    char szText[32];
    // The pattern gives 19 characters, so the 32-byte buffer holds it with room to spare.
    std::strftime(szText, sizeof szText, "%Y-%m-%dT%H:%M:%S", &tm);
    return szText;
}

int WriteSummary(const std::string& strPath, const std::string& strText)
{
    // Whole or not at all: a program that picks the summary up never sees half of it.
    const int nError = CStagedFiles::WriteReplacing(strPath, strText);
    // Zero from the staged write means the new summary fully replaced the old one.
    if (nError == 0)
        return 0;
    // An earlier run's summary left in place would pass for this run's: removed, or
    // emptied where the folder lets nothing be removed.
    if (std::remove(strPath.c_str()) != 0 && errno != ENOENT)
        if (FILE* pFile = std::fopen(strPath.c_str(), "w"))
            std::fclose(pFile);
    // The staged write's error is returned even when the old file was removed or emptied, so the
    // caller still sees the run as failed.
    return nError;
}
