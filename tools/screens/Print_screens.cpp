// The four report pages as they come out of the printer: printed to PDF, rendered to
// PNG with pdftoppm (poppler-utils) and shown first page first, so the whole width of
// each table can be looked at. The corrector is the simulator's model, run in-process.

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include "device/ArchiveRing.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/qt/QtMessageBox.h"
#include "reports/CurrentReport.h"
#include "reports/ReportTexts.h"
#include "sim/CorrectorModel.h"
#include "sim/SimTime.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/MainFrame.h"
#include "window/ReportView.h"

namespace {

// Builds the printed report pages for the screen renderer. ModelImage runs the simulator's
// corrector model at a fixed clock and marks the image as connected with current values read.
// PrintedPage takes that image through a real main frame: it builds the report body and page,
// shows the page in the report view, prints it to a PDF in a temporary directory, converts the
// first two pages to PNG with pdftoppm and lays them side by side in one widget. Each screen below
// only picks the report type and the orientation.
CorrectorImage ModelImage()
{
    CorrectorConfig config;
    // A fixed clock, 11 hours into one day, so the model's archives, and with them every picture,
    // come out the same on each run.
    config.nClock = DaysFromCivil(2026, 3, 14) * kSecondsPerDay + 11 * kSecondsPerHour;
    CCorrectorModel model(config);
    CorrectorImage image = model.Image();
    // ComputeExtents fills m_Extents, which PrintedPage indexes by report type to get the first
    // and last stamps of the archive report.
    ComputeExtents(image);
    image.m_bConnected = 1;
    image.m_bCurrentRead = 1;
    return image;
}

// nType 0 daily, 1 monthly, 2 events, 4 current values; up to two pages side by side.
std::unique_ptr<QWidget> PrintedPage(int nType, bool bLandscape)
{
    InitProgramDir();
    // Every message box answers OK at once without being shown, so building the page never waits
    // for a user.
    SetMessageBoxHook([](const std::string&, const std::string&, MsgIcon, MsgButtons) { return IDOK; });
    // Static, so one profile serves every call and outlives the frame built on it.
    static CMemoryProfile profile;
    CMainFrame frame(profile);
    frame.Create();
    const CorrectorImage image = ModelImage();
    std::string strBody;
    CSessionCommands& commands = frame.Commands();
    // Type 4 builds the current-values body; types 0 to 2 build an archive report over their whole
    // extent, from its first stamp to its last.
    if (nType == 4)
        BuildCurrentValuesBody(image, strBody);
    else
        commands.BuildArchiveReport(image, nType, image.m_Extents[nType].First.Stamp, image.m_Extents[nType].Last.Stamp,
                                    strBody);
    commands.BuildReportPage(strBody, bLandscape, rpt::kScale);
    CReportView& view = *frame.ReportView();
    view.ShowPage(commands.GetReportPage());

    QTemporaryDir dir;
    const QString strPdf = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(strPdf);
    view.SetUpPrinter(printer);
    view.PrintTo(printer);

    auto pSheet = std::make_unique<QWidget>();
    auto* pLayout = new QHBoxLayout(pSheet.get());
    QProcess render;
    // -r 110 renders at 110 dpi and -l 2 stops after page 2, so a report of any length gives at
    // most two PNGs, written into the temporary directory under the prefix "page".
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-l"), QStringLiteral("2"),
                  QStringLiteral("-png"), strPdf, dir.filePath(QStringLiteral("page"))});
    // waitForFinished is false when pdftoppm did not start or ran past 60 s. Either case, or a
    // non-zero exit code, leaves a text label in place of the pages.
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
    {
        pLayout->addWidget(new QLabel(QStringLiteral("pdftoppm (poppler-utils) could not render the page")));
        return pSheet;
    }
    // Sorting by name puts page 1 before page 2. The pixmaps are loaded here, before the temporary
    // directory is removed at return.
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& strPage : pages)
    {
        auto* pLabel = new QLabel;
        pLabel->setPixmap(QPixmap(dir.filePath(strPage)));
        pLabel->setStyleSheet(QStringLiteral("border: 1px solid gray"));
        pLayout->addWidget(pLabel);
    }
    return pSheet;
}

} // namespace

KVELMAR_SCREEN(printed_daily_portrait)
{
    return PrintedPage(0, false);
}

KVELMAR_SCREEN(printed_daily_landscape)
{
    return PrintedPage(0, true);
}

KVELMAR_SCREEN(printed_monthly)
{
    return PrintedPage(1, true);
}

KVELMAR_SCREEN(printed_events)
{
    return PrintedPage(2, true);
}

KVELMAR_SCREEN(printed_current)
{
    return PrintedPage(4, false);
}
