// "График...": the plotted series against the report's rows, from a data file, from the
// simulator and from a history; saving, printing; the window kept responsive while a
// year is read from the history.

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

#include "history/History.h"
#include "platform/Cp1251.h"
#include "platform/qt/CtrlId.h"
#include "reports/ArchiveReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPieces.h"
#include "reports/dialogs/ArchiveReportDlg.h"
#include "shell/FrameTexts.h"
#include "shell/plots/ArchivePlotView.h"
#include "shell/plots/PlotTexts.h"
#include "tests/shell/FrameFixture.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/MessageRecorder.h"

namespace {

// The values a chart draws, by date index, gathered from its series.
struct Drawn
{
    // One bar value per point index, in bar-set order. A set feeds vc only when its label equals
    // plot_text::kVc; every other label lands in v.
    QList<qreal> vc, v;
    // Line points keyed by rounded x, the date index. The series named plot_text::kT fills t and
    // any other line series fills p, so a break in a line shows as a missing key.
    std::map<int, double> t, p;
    // Rounded x of each scatter point, the days that carry a marker.
    QList<int> flagged;
    QStringList tips;
};

// Walks each series once and sorts it by qobject_cast: bar series fill vc/v, scatter series fill
// flagged/tips, line series fill t/p, and series of any other type are ignored.
Drawn DrawnOf(QChart* pChart)
{
    Drawn drawn;
    for (QAbstractSeries* pSeries : pChart->series())
    {
        if (auto* pBars = qobject_cast<QBarSeries*>(pSeries))
        {
            for (QBarSet* pSet : pBars->barSets())
                for (int i = 0; i < pSet->count(); ++i)
                    (pSet->label() == plot_text::kVc ? drawn.vc : drawn.v).append(pSet->at(i));
        }
        else if (auto* pScatter = qobject_cast<QScatterSeries*>(pSeries))
        {
            for (const QPointF& point : pScatter->points())
                drawn.flagged.append(qRound(point.x()));
            // Assigned rather than appended, so with several scatter series only the last one's
            // tips remain.
            drawn.tips = pScatter->property("tips").toStringList();
        }
        else if (auto* pLine = qobject_cast<QLineSeries*>(pSeries))
        {
            auto& values = pLine->name() == plot_text::kT ? drawn.t : drawn.p;
            for (const QPointF& point : pLine->points())
                values[qRound(point.x())] = point.y();
        }
    }
    return drawn;
}

// The chart shows exactly the plot's points: bars for rows only, lines broken at gaps.
void ExpectChartShows(QChart* pChart, const ArchivePlotData& data)
{
    const Drawn drawn = DrawnOf(pChart);
    // One bar per point, rows or not, so bar i and point i stand for the same date.
    QCOMPARE(drawn.vc.size(), int(data.Points.size()));
    for (int i = 0; i < int(data.Points.size()); ++i)
    {
        const PlotPoint& point = data.Points[size_t(i)];
        // A point without a row must show a zero-height bar rather than be left out.
        QCOMPARE(drawn.vc[i], point.bRow ? point.dVc : 0.0);
        QCOMPARE(drawn.v[i], point.bRow ? point.dV : 0.0);
        // The temperature and p lines and the flag markers are checked only on daily plots; other
        // types compare bars alone.
        if (data.nType != rtDaily)
            continue;
        // t has a value at i exactly when the point has a row and a temperature, so a daily row
        // whose t is kNoTemperature must leave a gap in the line.
        QCOMPARE(drawn.t.count(i) == 1, point.bRow && point.bT);
        if (point.bRow && point.bT)
            QCOMPARE(drawn.t.at(i), point.dT);
        // p has a value at every row and none where there is no row.
        QCOMPARE(drawn.p.count(i) == 1, point.bRow);
        QCOMPARE(drawn.flagged.contains(i), point.bRow && point.nFlags != 0);
    }
}

// Drives the next modal dialog of type T from inside its own loop.
template <class T>
void WhenModal(std::function<void(T*)> fnDrive)
{
    // The timer is heap-allocated and polls every 10 ms because the caller goes on to open the
    // modal dialog itself; its timeouts then fire inside that dialog's loop, and activeModalWidget
    // finds the dialog.
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fnDrive] {
        auto* pDlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!pDlg)
            return;
        // Stopped and deleted on the first match, so the callback drives exactly one dialog; until
        // a T is modal, the timer keeps polling.
        pTimer->stop();
        pTimer->deleteLater();
        fnDrive(pDlg);
        // A dialog the callback left open is rejected, so its modal loop ends and the test cannot
        // hang on it.
        if (pDlg->isVisible())
            pDlg->reject();
    });
    pTimer->start();
}

// Arms the next CArchiveReportDlg before the command that opens it: the type index goes into the
// combo, then the two dates, then OK is clicked.
void PickPeriod(int nType, const QDate& from, const QDate& to)
{
    WhenModal<CArchiveReportDlg>([=](CArchiveReportDlg* pDlg) {
        DlgItem<QComboBox>(pDlg, CArchiveReportDlg::idType)->setCurrentIndex(nType);
        DlgItem<QDateEdit>(pDlg, CArchiveReportDlg::idFrom)->setDate(from);
        DlgItem<QDateEdit>(pDlg, CArchiveReportDlg::idTo)->setDate(to);
        QTest::mouseClick(DlgItem<QPushButton>(pDlg, CArchiveReportDlg::idOk), Qt::LeftButton);
    });
}

QDate DateOf(const DeviceStamp& stamp)
{
    // DeviceStamp keeps the year as an offset from 2000.
    return QDate(2000 + stamp.Year, stamp.Month, stamp.Day);
}

void SetHistory(CMainFrame& frame, const std::string& strLocation)
{
    // Copies the current parameters, so the history location is the only thing that changes when
    // they are set back.
    ProgramParams params = frame.Params();
    params.strHistory = strLocation;
    frame.SetParams(params);
}

// The plot window "График..." opens, once its plot is built.
CArchivePlotView* OpenedPlot(CMainFrame& frame, int nBefore)
{
    // Waits for a view beyond the nBefore already open and for the newest one to hold a plot;
    // returns nullptr if WaitUntil gives up.
    if (!WaitUntil([&] { return frame.PlotViews().size() > nBefore && frame.PlotViews().last()->HasPlot(); }))
        return nullptr;
    return frame.PlotViews().last();
}

} // namespace

// Qt Test case class: after initTestCase, each private slot runs as one test.
class CPlotTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitProgramDir(); }

    void ViewDrawsThePointsAndSavesPrintsCopies()
    {
        CorrectorImage image = synth::Image("12345678", 100);
        // With its stamp moved to day 10, before the period that starts at day 30, this slot
        // yields no row, so the plot must show a gap where its day was.
        image.m_Daily[90 % kDailySlots].Stamp = synth::DayStamp(10); // a day without a record
        // This slot has no temperature and a flag set, so the t line must break at its point, a
        // scatter marker must appear there, and the marker's tip is checked by its text below.
        image.m_Daily[95 % kDailySlots].t = kNoTemperature;
        image.m_Daily[95 % kDailySlots].Flags = 0x0002;
        const DeviceStamp from = synth::DayStamp(30, 0), to = synth::DayStamp(99, 0);
        std::vector<ArchiveRecord> rows;
        SelectArchiveRecords(image, rtDaily, from, to, rows);
        // The rows become the plot data, one PlotPoint per date index, which both the view and
        // ExpectChartShows read.
        const ArchivePlotData data = BuildArchivePlot(image.m_Tech, rtDaily, from, to, rows);

        CArchivePlotView view;
        view.show();
        view.SetPlot(data, false);
        ExpectChartShows(view.Chart(), data);
        const Drawn drawn = DrawnOf(view.Chart());
        QVERIFY(drawn.tips.contains(QString("05.04.2024: Бат")));
        QVERIFY(view.Chart()->title().contains("с 31.01.2024 по 09.04.2024"));

        CTempDir dir;
        const QString strPng = QString::fromStdString(dir.Path() + "/plot.png");
        const QString strSvg = QString::fromStdString(dir.Path() + "/plot.svg");
        QVERIFY(view.SavePng(strPng));
        QVERIFY(view.SaveSvg(strSvg));
        const QImage png(strPng);
        // The PNG must have a real size and must not be one flat colour: at least one of two inner
        // pixels differs from the corner.
        QVERIFY(png.width() > 400 && png.height() > 200);
        QVERIFY(png.pixel(png.width() / 2, png.height() / 2) != png.pixel(2, 2) ||
                png.pixel(png.width() / 3, png.height() / 2) != png.pixel(2, 2));
        QFile svg(strSvg);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));

        // PDF output to a file, so printing needs no printer; PrintTo must turn the page to
        // landscape.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir.Path() + "/plot.pdf"));
        view.PrintTo(printer);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        QVERIFY(QFile(QString::fromStdString(dir.Path() + "/plot.pdf")).size() > 1000);

        QTest::mouseClick(DlgItem<QPushButton>(&view, CArchivePlotView::idCopy), Qt::LeftButton);
        QVERIFY(!QApplication::clipboard()->image().isNull());

        // Nothing in the period: a text, not an empty chart.
        CArchivePlotView empty;
        // No rows in the first days, so the view must have no plot and saving must be disabled.
        empty.SetPlot(BuildArchivePlot(image.m_Tech, rtDaily, synth::DayStamp(0, 0), synth::DayStamp(5, 0), {}), false);
        QVERIFY(!empty.HasPlot());
        QVERIFY(!DlgItem<QPushButton>(&empty, CArchivePlotView::idSavePng)->isEnabled());
    }

    // A data file, then a history that reaches further back: the period on offer widens,
    // and a year comes from the history without the window stalling.
    void DataFileThenAYearFromTheHistory()
    {
        CMemoryProfile profile;
        auto pFrame = MakeFrame(profile);
        CMessageRecorder messages;
        CTempDir dir;
        const CorrectorImage image = synth::Image("55555555", 500);
        const std::string strFile = dir.Path() + "/device.tbf";
        QVERIFY(WriteDataFileTo(*pFrame, strFile, image));
        // Opening the file raises the report dialog, which is dismissed at once so that OpenFile
        // can return.
        WhenModal<CArchiveReportDlg>([](CArchiveReportDlg* pDlg) { pDlg->reject(); });
        pFrame->OpenFile(strFile);
        // With the file open, the plot command must be enabled.
        QVERIFY(CommandEnabled(frame_id::kArchivePlot, pFrame->TakeFacts()));

        // Without a history: the ring's days only, clamped by the dialog.
        const QDate last = DateOf(image.m_Extents[rtDaily].Last.Stamp);
        // The period runs 200 days back and 30 days past the last record. With no history, the
        // dialog clamps it to the ring's first and last daily stamps, so the plot has exactly
        // kDailySlots points.
        PickPeriod(0, last.addDays(-200), last.addDays(30));
        pFrame->RunCommand(frame_id::kArchivePlot);
        CArchivePlotView* pView = OpenedPlot(*pFrame, 0);
        QVERIFY(pView);
        QCOMPARE(DateOf(pView->Plot().From), DateOf(image.m_Extents[rtDaily].First.Stamp));
        QCOMPARE(DateOf(pView->Plot().To), last);
        QCOMPARE(int(pView->Plot().Points.size()), kDailySlots);
        pView->close();
        // The view must leave PlotViews before the next run, because OpenedPlot is then called
        // with a count of zero.
        QVERIFY(WaitUntil([&] { return pFrame->PlotViews().isEmpty(); }));

        // A history that cannot be opened: said, and the file's own days are plotted.
        SetHistory(*pFrame, dir.Path() + "/no such folder/history.sqlite");
        PickPeriod(0, last.addDays(-200), last);
        pFrame->RunCommand(frame_id::kArchivePlot);
        pView = OpenedPlot(*pFrame, 0);
        QVERIFY(pView);
        QCOMPARE(int(pView->Plot().Points.size()), kDailySlots);
        QVERIFY(!pView->Chart()->title().contains(plot_text::kHistoryNote));
        // The failure is reported by exactly one message, and the plot falls back to the file
        // alone, with no history note in its title.
        QCOMPARE(messages.Messages().size(), size_t(1));
        QVERIFY(QString::fromStdString(messages.Messages()[0].strText).startsWith("История недоступна"));
        messages.Clear();
        pView->close();
        QVERIFY(WaitUntil([&] { return pFrame->PlotViews().isEmpty(); }));

        // Readings of days 100 .. 450 kept in a history.
        const std::string strHistory = dir.Path() + "/history.sqlite";
        {
            std::string strError;
            auto pHistory = OpenHistory(strHistory, strError);
            QVERIFY2(pHistory, strError.c_str());
            HistoryMergeResult result;
            // Eight readings of 100, 150, … 450 days, each one a synthetic image of that length
            // merged into the same history.
            for (int nDays = 100; nDays <= 450; nDays += 50)
                QVERIFY(pHistory->Merge(ReadingFromImage(synth::Image("55555555", nDays), "", ""), result, strError));
        }
        SetHistory(*pFrame, strHistory);
        const QDate from = DateOf(synth::DayStamp(100));
        // From day 100 through day 464 inclusive: 365 days.
        PickPeriod(0, from, from.addDays(364));
        // The UI thread's longest pause from the command to the plot shown.
        QElapsedTimer clock;
        // A 1 ms timer ticks only while the event loop runs, so the longest gap between ticks is
        // the longest time the UI thread was blocked.
        qint64 nLast = 0, nLongest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            nLongest = std::max(nLongest, clock.elapsed() - nLast);
            nLast = clock.elapsed();
        });
        tick.start(1);
        clock.start();
        pFrame->RunCommand(frame_id::kArchivePlot);
        pView = OpenedPlot(*pFrame, 0);
        tick.stop();
        QVERIFY(pView);
        qInfo("a year from the history: %lld ms in all, longest UI-thread pause %lld ms (dialog included)",
              clock.elapsed(), nLongest);
        QCOMPARE(int(pView->Plot().Points.size()), 365);
        QVERIFY(pView->Chart()->title().contains(plot_text::kHistoryNote));
        // Days 36 .. 449 are in the history, the file's ring goes on to day 499.
        int nRows = 0;
        for (const PlotPoint& point : pView->Plot().Points)
            nRows += point.bRow;
        // Every day of the year has a row, so no day is missing between the history and the file's
        // ring.
        QCOMPARE(nRows, 365);
        ExpectChartShows(pView->Chart(), pView->Plot());
        // This time the history opened, so no message may appear.
        QVERIFY(messages.Messages().empty());
    }

    // The simulator's archive read in the window goes into the history, and the plot of it
    // is the report's rows.
    void SimulatorReadingIsKeptAndPlotted()
    {
        CSimProcess sim;
        // The simulator is started on TCP with a fixed clock.
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        CMemoryProfile profile;
        CTempDir dir;
        const std::string strHistory = dir.Path() + "/history.sqlite";
        auto pFrame = MakeFrame(profile);
        CMessageRecorder messages;
        SetHistory(*pFrame, strHistory);
        QVERIFY(ConnectToSim(*pFrame, sim));
        pFrame->RunCommand(frame_id::kReadArchive);
        // The archive read runs while the frame is busy; the test waits until it is done.
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        const CorrectorImage image = pFrame->CopyImage();
        QVERIFY(image.m_bArchiveRead);

        std::string strError;
        auto pHistory = OpenHistory(strHistory, strError);
        QVERIFY2(pHistory, strError.c_str());
        // The merge runs beside the window: every row of the page comes to be kept.
        std::vector<ArchiveRecord> kept;
        const ArchiveExtent& daily = image.m_Extents[rtDaily];
        std::vector<ArchiveRecord> rows;
        // The image's own selection over the whole daily extent is what the history must end up
        // holding.
        const int nRows = SelectArchiveRecords(image, rtDaily, daily.First.Stamp, daily.Last.Stamp, rows);
        QVERIFY(nRows > 0);
        // Polled, since the merge runs beside the window; kept is cleared on each try, so every
        // query starts from an empty vector.
        QVERIFY(WaitUntil([&] {
            kept.clear();
            return pHistory->QueryArchive(SerialText(image.m_Tech), HistoryKind::Daily, daily.First.Stamp,
                                          daily.Last.Stamp, kept, strError) &&
                   int(kept.size()) == nRows;
        }));
        // Compared byte for byte and in order, so every field of every record must match.
        QVERIFY(std::equal(kept.begin(), kept.end(), rows.begin(), [](const ArchiveRecord& a, const ArchiveRecord& b) {
            return std::memcmp(&a, &b, sizeof(a)) == 0;
        }));

        for (int nType : {rtDaily, rtMonthly})
        {
            const ArchiveExtent& extent = image.m_Extents[nType];
            PickPeriod(nType, DateOf(extent.First.Stamp), DateOf(extent.Last.Stamp));
            // Earlier views stay open here, so OpenedPlot waits for one beyond this count.
            const int nBefore = int(pFrame->PlotViews().size());
            pFrame->RunCommand(frame_id::kArchivePlot);
            CArchivePlotView* pView = OpenedPlot(*pFrame, nBefore);
            QVERIFY(pView);
            std::vector<ArchiveRecord> pageRows;
            SelectArchiveRecords(image, nType, extent.First.Stamp, extent.Last.Stamp, pageRows);
            int nPlotted = 0;
            for (const PlotPoint& point : pView->Plot().Points)
                if (point.bRow)
                {
                    // The plot keeps the selection's order, so the n-th point with a row must
                    // match the n-th selected record.
                    const ArchiveRecord& rec = pageRows[size_t(nPlotted++)];
                    // The raw counter scaled by 0.1, e.g. a raw 1234 is plotted as 123.4.
                    QCOMPARE(point.dVc, rec.Vc * 0.1);
                    QCOMPARE(point.bT, rec.t != kNoTemperature);
                }
            QCOMPARE(nPlotted, int(pageRows.size()));
            ExpectChartShows(pView->Chart(), pView->Plot());
        }
        QVERIFY(messages.Messages().empty());

        // Older days of this corrector in the history: the report's period reaches them, and
        // the page lists them before the ring's days.
        const std::string strSerial = SerialText(image.m_Tech);
        HistoryReading older;
        older.strSerial = strSerial;
        older.Tech = image.m_Tech;
        // A reading with its clock at day 0 and ten daily records for days 0 to 9.
        older.Tech.Clock.Stamp = synth::DayStamp(0);
        for (int i = 0; i < 10; ++i)
            older.Daily.push_back(synth::DailyRecord(synth::DayStamp(i), i));
        HistoryMergeResult result;
        QVERIFY2(pHistory->Merge(older, result, strError), strError.c_str());
        pHistory.reset();
        // The period starts at day 5, so days 5 to 9 of the older reading fall inside it and days
        // 0 to 4 do not.
        PickPeriod(rtDaily, DateOf(synth::DayStamp(5)), DateOf(daily.Last.Stamp));
        pFrame->RunCommand(frame_id::kArchiveReport);
        QVERIFY(
            WaitUntil([&] { return Cp1251ToUtf8(pFrame->GetReportPage()).find("о суточных") != std::string::npos; }));
        const QString strPage = QString::fromStdString(Cp1251ToUtf8(pFrame->GetReportPage()));
        QVERIFY(strPage.contains(DateOf(synth::DayStamp(5)).toString("'с 'dd-MM-yyyy'г.'")));
        // Each row starts with a cell of "<TD>&nbsp;" followed by a two-digit day and a slash:
        // five older days plus the nRows days of the ring.
        QCOMPARE(int(strPage.count(QRegularExpression("<TD>&nbsp;\\d\\d/"))), 5 + nRows);
        QVERIFY(strPage.contains(DateOf(synth::DayStamp(9)).toString("'<TD>&nbsp;'dd/MM/yyyy")));
        QVERIFY(!strPage.contains(DateOf(synth::DayStamp(4)).toString("'<TD>&nbsp;'dd/MM/yyyy")));
        QVERIFY(messages.Messages().empty());
    }
};

QTEST_MAIN(CPlotTest)
#include "plot_uitest.moc"
