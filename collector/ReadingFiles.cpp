#include "collector/ReadingFiles.h"

#include "collector/BatchTexts.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/StagedFiles.h"
#include "platform/StagedFolder.h"
#include "reports/ArchiveReport.h"
#include "reports/CsvExport.h"
#include "reports/CurrentReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPage.h"
#include "reports/ReportTexts.h"

namespace {

// Every file of a reading is staged under a private name beside its place and renamed
// into place only once all are written, so a failure never leaves a mix of old and new
// files, and a symbolic link named like an output file is replaced, not followed.
// A whole folder (a device's folder of a collection run) is written beside its place
// and swapped in at once, so even a run killed between two renames leaves it whole.
class CFileWriter
{
public:
    CFileWriter(IMessageHost& host, const std::string& strDir, bool bWholeFolder)
        : m_Host(host), m_strDir(strDir), m_bWholeFolder(bWholeFolder)
    {
    }

    // False with m_strError set when the file could not be staged.
    bool Text(const char* pszName, const std::string& strBytes)
    {
        const std::string strPath = m_strDir + "/" + pszName;
        if (m_bWholeFolder && m_Folder.StagingPath().empty())
            if (const int nError = m_Folder.Begin(m_strDir); nError != 0)
                return Fail(nError, m_strDir);
        const std::string strStaged = m_bWholeFolder ? m_Folder.StagingPath() + "/" + pszName : strPath;
        if (const int nError = m_Staged.Stage(strStaged, strBytes); nError != 0)
            return Fail(nError, strPath);
        m_Paths.push_back(strPath);
        return true;
    }

    bool Commit(const FileWrittenFn& onWritten)
    {
        if (const int nError = m_Staged.Commit(); nError != 0)
            return Fail(nError, m_strDir);
        if (m_bWholeFolder)
            if (const int nError = m_Folder.Commit(); nError != 0)
                return Fail(nError, m_strDir);
        if (onWritten)
            for (const std::string& strPath : m_Paths)
                onWritten(strPath);
        return true;
    }

    bool Fail(int nError, const std::string& strPath)
    {
        ShowSystemError(m_Host, nError);
        m_strError = FormatText(batch_text::kWriteFailed, strPath.c_str()) + ": " + SystemErrorMessage(nError);
        return false;
    }

    IMessageHost& m_Host;
    std::string m_strDir;
    bool m_bWholeFolder;
    CStagedFolder m_Folder; // declared first: staged files are discarded before their folder
    CStagedFiles m_Staged;
    std::vector<std::string> m_Paths;
    std::string m_strError;
};

} // namespace

bool WriteReadingFiles(const CorrectorImage& image, const ProgramParams& params, IMessageHost& host,
                       const std::string& strDir, bool bArchive, bool bCsv, const FileWrittenFn& onWritten,
                       std::string& strError, const ReadingExtras* pExtras, bool bWholeFolder)
{
    CFileWriter writer(host, strDir, bWholeFolder);
    const bool bTechMode = params.bPrintNsTechMode != 0;
    auto page = [&](const char* pszName, const std::string& strBody, bool bLandscape) {
        return writer.Text(pszName, ComposeReportPage(strBody, bLandscape, rpt::kScale));
    };
    auto fail = [&] {
        strError = writer.m_strError;
        return false;
    };

    if (pExtras)
        for (const auto& [strName, strBytes] : pExtras->keptFiles)
            if (!writer.Text(strName.c_str(), strBytes))
                return fail();
    const bool bOwnDataFile = pExtras && !pExtras->strDataFile.empty();
    if (!writer.Text("data.tbf", bOwnDataFile ? pExtras->strDataFile : DataFileBytes(image)))
        return fail();

    std::string strBody;
    BuildCurrentValuesBody(image, strBody);
    if (!page("current.xls", strBody, false) || (bCsv && !writer.Text("current.csv", CurrentCsv(image))))
        return fail();
    if (!bArchive)
        return writer.Commit(onWritten) || fail();

    // Daily and monthly pages over the whole extent of their archive; the CSV files take
    // the same range, so they hold the same rows.
    static const char* const kPageNames[] = {"daily.xls", "monthly.xls", "events.xls"};
    static const char* const kCsvNames[] = {"daily.csv", "monthly.csv", "events.csv"};
    for (int nType = rtDaily; nType <= rtEvents; ++nType)
    {
        const ArchiveExtent& extent = image.m_Extents[nType];
        // Whole days, as the report dialog gives them: a record's hour follows "Час
        // отчета", so after it was lowered the newest record's hour is below the oldest's.
        DeviceStamp from = extent.First.Stamp;
        DeviceStamp to = extent.Last.Stamp;
        from.Hour = to.Hour = 0;
        BuildArchiveReportBody(image, nType, from, to, bTechMode, strBody);
        if (!extent.NonEmpty && nType != rtEvents)
            strBody = rpt::kEmptyArchive;
        if (!page(kPageNames[nType], strBody, nType == rtEvents || bTechMode))
            return fail();
        if (!bCsv)
            continue;
        std::string strCsv;
        if (nType == rtEvents)
            strCsv = EventsCsv(image);
        else if (!extent.NonEmpty)
            strCsv = ArchiveRecordsCsv({});
        else if (nType == rtDaily)
            strCsv = DailyCsv(image, from, to);
        else
            strCsv = MonthlyCsv(image, from, to);
        if (!writer.Text(kCsvNames[nType], strCsv))
            return fail();
    }
    return writer.Commit(onWritten) || fail();
}
