// The report dialogs with sample archives.

#include <QDir>

#include "reports/ReportTexts.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/reports/ArchiveReportDlg.h"
#include "window/reports/ReportFileDlg.h"

namespace {

// Builds the archive-report and report-file dialogs for the screen renderer from fixed sample
// data. SampleArchives gives three archive extents with report type 0, and SampleFileDlg sets the
// title, the two filters and the start folder for either saving or opening. Each KVELMAR_SCREEN
// body registers under its name and returns a dialog, which the renderer shows, grabs and deletes.
ArchiveReportDlgData SampleArchives()
{
    ArchiveReportDlgData data;
    data.aExtents[0] = ArchiveExtent{{{12, 10, 26, 10}, 0, 0}, {{15, 12, 26, 10}, 0, 0}, 1, 1};
    data.aExtents[1] = ArchiveExtent{{{1, 9, 25, 0}, 0, 0}, {{1, 11, 26, 0}, 0, 0}, 0, 1};
    data.aExtents[2] = ArchiveExtent{{{3, 8, 26, 9}, 12, 0}, {{16, 12, 26, 14}, 30, 5}, 1, 1};
    data.nType = 0;
    return data;
}

FileDlgData SampleFileDlg(bool bSave)
{
    FileDlgData data;
    data.bSave = bSave;
    data.strTitle = bSave ? rpt::kSaveTitle : rpt::kOpenTitle;
    data.filters = {{rpt::kExcelFilter, rpt::kExcelPattern}, {rpt::kDataFilter, rpt::kDataPattern}};
    // The start folder is the home directory of whoever runs the renderer, so it can differ
    // between machines.
    data.strInitialDir = QDir::homePath().toStdString();
    data.nFilterIndex = 2;
    return data;
}

} // namespace

KVELMAR_SCREEN(archive_report)
{
    return std::make_unique<CArchiveReportDlg>(SampleArchives());
}

KVELMAR_SCREEN(archive_report_data_file)
{
    // Starts from default data rather than SampleArchives, with only the two flags and the type
    // set, so the extents are whatever ArchiveReportDlgData holds by default.
    ArchiveReportDlgData data;
    data.bAllowExtra = true;
    data.bCurrentRead = true;
    data.nType = 3;
    return std::make_unique<CArchiveReportDlg>(data);
}

KVELMAR_SCREEN(report_file_save)
{
    return std::make_unique<CReportFileDlg>(SampleFileDlg(true));
}

KVELMAR_SCREEN(report_file_open)
{
    return std::make_unique<CReportFileDlg>(SampleFileDlg(false));
}
