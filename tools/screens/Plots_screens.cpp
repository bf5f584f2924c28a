// The archive plots: a month of days, the monthly archive, and a year from a history.

#include <QDir>
#include <QFile>

#include "history/HistoryRows.h"
#include "reports/ArchiveReport.h"
#include "tests/support/SyntheticImages.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/plots/ArchivePlotView.h"

namespace {

// A corrector's image with a day missing, a day without temperature and a few flags.
CorrectorImage SampleImage(int nDays)
{
    // The daily archive is a ring of kDailySlots slots, so day d lives in slot d % kDailySlots.
    CorrectorImage image = synth::Image("10472263", nDays);
    const int nLast = nDays - 1;
    // Gives the slot of day nLast-12 a stamp from day nLast-70, so that day is missing from its
    // place; for 300 days, the slot of day 287 holds day 229.
    image.m_Daily[(nLast - 12) % kDailySlots].Stamp = synth::DayStamp(nLast - 70);
    image.m_Daily[(nLast - 5) % kDailySlots].t = kNoTemperature;
    image.m_Daily[(nLast - 5) % kDailySlots].Flags = 0x0001;
    image.m_Daily[(nLast - 20) % kDailySlots].Flags = 0x000C;
    // Overwrites volumes, temperature and pressure in the first min(nDays, kDailySlots) slots so
    // the plot varies; for i = 10: Vc 2870, V 2583, t 230, P 1970.
    for (int i = 0; i < nDays && i < kDailySlots; ++i)
    {
        ArchiveRecord& rec = image.m_Daily[i];
        rec.Vc = 2500 + (i * 37) % 900;
        rec.V = rec.Vc * 9 / 10;
        // The temperature is rewritten only where it is present, so the day without temperature
        // keeps its gap.
        if (rec.t != kNoTemperature)
            rec.t = static_cast<int16_t>(-300 + (i * 53) % 1500);
        rec.P = static_cast<uint16_t>(1800 + (i * 17) % 300);
    }
    // Recomputed after all the edits, so the extents take account of the changed stamps.
    ComputeExtents(image);
    return image;
}

std::unique_ptr<QWidget> PlotOf(const CorrectorImage& image, int nType, const DeviceStamp& from, const DeviceStamp& to)
{
    std::vector<ArchiveRecord> rows;
    // Selects the archive rows between the two stamps, then builds and sets the plot from them,
    // with false as the second argument.
    SelectArchiveRecords(image, nType, from, to, rows);
    auto pView = std::make_unique<CArchivePlotView>();
    pView->SetPlot(BuildArchivePlot(image.m_Tech, nType, from, to, rows), false);
    return pView;
}

} // namespace

KVELMAR_SCREEN(plot_daily)
{
    const CorrectorImage image = SampleImage(300);
    // The last 31 days of a 300-day image: days 269 to 299.
    return PlotOf(image, rtDaily, synth::DayStamp(269, 0), synth::DayStamp(299, 0));
}

KVELMAR_SCREEN(plot_monthly)
{
    const CorrectorImage image = SampleImage(480);
    // The whole monthly archive, from the first to the last stamp of its extent.
    return PlotOf(image, rtMonthly, image.m_Extents[rtMonthly].First.Stamp, image.m_Extents[rtMonthly].Last.Stamp);
}

KVELMAR_SCREEN(plot_history_year)
{
    // Readings every 50 days kept in a history; the plot asks for a year of it.
    const QString strPath = QDir::temp().filePath(QStringLiteral("kvelmar-screens-history.sqlite"));
    // Any file left from an earlier run is removed first, so the merges start from an empty
    // history.
    QFile::remove(strPath);
    std::string strError;
    auto pHistory = OpenHistory(strPath.toStdString(), strError);
    auto pView = std::make_unique<CArchivePlotView>();
    // If the history cannot be opened, the view shows the error text instead of a plot.
    if (!pHistory)
    {
        pView->SetFailure(QString::fromStdString(strError));
        return pView;
    }
    HistoryMergeResult result;
    // Merges nine readings, from images of 60, 110 and so on up to 460 days, so each reading adds
    // the days the previous one did not reach.
    for (int nDays = 60; nDays <= 480; nDays += 50)
        pHistory->Merge(ReadingFromImage(SampleImage(nDays), "", ""), result, strError);
    const CorrectorImage image = SampleImage(480);
    const DeviceStamp from = synth::DayStamp(100, 0), to = synth::DayStamp(464, 0);
    std::vector<ArchiveRecord> imageRows, rows;
    SelectArchiveRecords(image, rtDaily, from, to, imageRows);
    // Combines the history rows for the image's serial number ("10472263", as in SampleImage) with
    // the image's own rows over days 100 to 464, then plots them with true as the second argument.
    HistoryArchiveRows(*pHistory, "10472263", rtDaily, from, to, imageRows, rows, strError);
    pView->SetPlot(BuildArchivePlot(image.m_Tech, rtDaily, from, to, rows), true);
    // The history is closed before its file is deleted.
    pHistory.reset();
    QFile::remove(strPath);
    return pView;
}
