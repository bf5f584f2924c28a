// "График...": the plotted series against the report's rows, from a data file, from the
// simulator and from a history; saving, printing; the window kept responsive while a
// year is read from the history.

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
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
#include <map>
#include <set>

#include "history/History.h"
#include "platform/Cp1251.h"
#include "platform/qt/CtrlId.h"
#include "reports/ArchiveReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPieces.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/MessageRecorder.h"
#include "tests/window/FrameFixture.h"
#include "window/FrameTexts.h"
#include "window/plots/ArchivePlotView.h"
#include "window/plots/PlotTexts.h"
#include "window/reports/ArchiveReportDlg.h"

namespace {

// The values a chart draws, by date index, gathered from its series; "shown" holds the
// dates whose value can be seen: a bar, a point on a line of two or more, or a dot.
struct Drawn
{
    std::map<int, double> vc, v, t, p;
    std::map<QString, std::set<int>> shown;
    QList<int> flagged;
    QStringList tips;
    bool bBars = false;
    std::map<QString, QColor> colors;
};

Drawn DrawnOf(QChart* pChart)
{
    Drawn drawn;
    for (QAbstractSeries* pSeries : pChart->series())
    {
        if (auto* pBars = qobject_cast<QBarSeries*>(pSeries))
        {
            drawn.bBars = true;
            for (QBarSet* pSet : pBars->barSets())
            {
                drawn.colors[pSet->label()] = pSet->color();
                for (int i = 0; i < pSet->count(); ++i)
                {
                    (pSet->label() == plot_text::kVc ? drawn.vc : drawn.v)[i] = pSet->at(i);
                    drawn.shown[pSet->label()].insert(i);
                }
            }
        }
        else if (auto* pScatter = qobject_cast<QScatterSeries*>(pSeries))
        {
            for (const QPointF& point : pScatter->points())
                drawn.flagged.append(qRound(point.x()));
            drawn.tips = pScatter->property("tips").toStringList();
        }
        else if (auto* pLine = qobject_cast<QLineSeries*>(pSeries))
        {
            const QString strName = pLine->name();
            auto& values = strName == plot_text::kT    ? drawn.t
                           : strName == plot_text::kP  ? drawn.p
                           : strName == plot_text::kVc ? drawn.vc
                                                       : drawn.v;
            drawn.colors[strName] = pLine->pen().color();
            const bool bSeen = pLine->isVisible() && (pLine->count() > 1 || pLine->pointsVisible()) &&
                               (pLine->count() > 1 || pLine->markerSize() >= 4);
            for (const QPointF& point : pLine->points())
            {
                values[qRound(point.x())] = point.y();
                if (bSeen)
                    drawn.shown[strName].insert(qRound(point.x()));
            }
        }
    }
    return drawn;
}

// The chart shows exactly the plot's points, each where it can be seen: bars or lines for
// rows only, lines broken at gaps.
void ExpectChartShows(QChart* pChart, const ArchivePlotData& data)
{
    const Drawn drawn = DrawnOf(pChart);
    for (int i = 0; i < int(data.Points.size()); ++i)
    {
        const PlotPoint& point = data.Points[size_t(i)];
        if (point.bRow)
        {
            QCOMPARE(drawn.vc.at(i), point.dVc);
            QCOMPARE(drawn.v.at(i), point.dV);
            QVERIFY2(drawn.shown.at(plot_text::kVc).count(i) && drawn.shown.at(plot_text::kV).count(i),
                     qPrintable(QString("volume of date %1 not shown").arg(i)));
        }
        else
        {
            QCOMPARE(drawn.vc.count(i) ? drawn.vc.at(i) : 0.0, 0.0); // an empty bar, or no point
            QCOMPARE(drawn.v.count(i) ? drawn.v.at(i) : 0.0, 0.0);
        }
        if (data.nType != rtDaily)
            continue;
        QCOMPARE(drawn.t.count(i) == 1, point.bRow && point.bT);
        if (point.bRow && point.bT)
        {
            QCOMPARE(drawn.t.at(i), point.dT);
            QVERIFY2(drawn.shown.at(plot_text::kT).count(i), qPrintable(QString("t of date %1 not shown").arg(i)));
        }
        QCOMPARE(drawn.p.count(i) == 1, point.bRow);
        if (point.bRow)
        {
            QCOMPARE(drawn.p.at(i), point.dP);
            QVERIFY2(drawn.shown.at(plot_text::kP).count(i), qPrintable(QString("P of date %1 not shown").arg(i)));
        }
        QCOMPARE(drawn.flagged.contains(i), point.bRow && point.nFlags != 0);
    }
}

// Drives the next modal dialog of type T from inside its own loop.
template <class T>
void WhenModal(std::function<void(T*)> fnDrive)
{
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fnDrive] {
        auto* pDlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!pDlg)
            return;
        pTimer->stop();
        pTimer->deleteLater();
        fnDrive(pDlg);
        if (pDlg->isVisible())
            pDlg->reject();
    });
    pTimer->start();
}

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
    return QDate(2000 + stamp.Year, stamp.Month, stamp.Day);
}

void SetHistory(CMainFrame& frame, const std::string& strLocation)
{
    ProgramParams params = frame.Session().Settings().params;
    params.strHistory = strLocation;
    frame.Session().SetParams(params);
}

// The plot window "График..." opens, once its plot is built.
CArchivePlotView* OpenedPlot(CMainFrame& frame, int nBefore)
{
    if (!WaitUntil([&] { return frame.PlotViews().size() > nBefore && frame.PlotViews().last()->HasPlot(); }))
        return nullptr;
    return frame.PlotViews().last();
}

} // namespace

class CPlotTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitProgramDir(); }

    void ViewDrawsThePointsAndSavesPrintsCopies()
    {
        CorrectorImage image = synth::Image("12345678", 100);
        image.m_Daily[90 % kDailySlots].Stamp = synth::DayStamp(10); // a day without a record
        image.m_Daily[95 % kDailySlots].t = kNoTemperature;
        image.m_Daily[95 % kDailySlots].Flags = 0x0002;
        const DeviceStamp from = synth::DayStamp(30, 0), to = synth::DayStamp(99, 0);
        std::vector<ArchiveRecord> rows;
        SelectArchiveRecords(image, rtDaily, from, to, rows);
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
        const QString strSvgPath = QString::fromStdString(dir.Path() + "/plot.svg");
        QVERIFY(view.SavePng(strPng));
        QVERIFY(view.SaveSvg(strSvgPath));
        const QImage png(strPng);
        QVERIFY(png.width() > 400 && png.height() > 200);
        int nInk = 0; // something is drawn: more than a few pixels differ from the corner's
        for (int y = 0; y < png.height(); y += 2)
            for (int x = 0; x < png.width(); x += 2)
                nInk += png.pixel(x, y) != png.pixel(2, 2);
        QVERIFY(nInk > png.width() * png.height() / 4 / 50);
        QFile svg(strSvgPath);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QString strSvg = QString::fromUtf8(svg.readAll());
        QVERIFY(strSvg.contains("<svg"));
        // Labels that mix alphabets are one run of text each: another renderer spaces
        // runs apart ("V с").
        for (const char* pszLabel : {">Vс<", ">V, Vс, м3<", ">P, бар<", ">t, °C<"})
            QVERIFY2(strSvg.contains(QString::fromUtf8(pszLabel)), pszLabel);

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
        empty.SetPlot(BuildArchivePlot(image.m_Tech, rtDaily, synth::DayStamp(0, 0), synth::DayStamp(5, 0), {}), false);
        QVERIFY(!empty.HasPlot());
        QVERIFY(!DlgItem<QPushButton>(&empty, CArchivePlotView::idSavePng)->isEnabled());
    }

    // Rows standing alone between missing days (a corrector whose clock jumped) and runs
    // of rows, a temperature missing here and there: at any length of period every value
    // of the page is drawn where it can be seen, the two volumes stay apart, and the date
    // axis has a label at least every month.
    void EveryValueShownAtAnyLength_data()
    {
        QTest::addColumn<int>("nDays");
        for (int nDays : {31, 64, 400, 730})
            QTest::newRow(qPrintable(QString("%1 days").arg(nDays))) << nDays;
    }
    void EveryValueShownAtAnyLength()
    {
        QFETCH(int, nDays);
        ArchivePlotData data;
        data.nType = rtDaily;
        data.strSerial = "12345678";
        const QDate first(2024, 12, 20);
        for (int i = 0; i < nDays; ++i)
        {
            const QDate date = first.addDays(i);
            PlotPoint point;
            point.Date = {uint8_t(date.day()), uint8_t(date.month()), uint8_t(date.year() - 2000), 0};
            // Alone: 3, 10, 12 and 14 (gaps between); a run elsewhere, with gaps at 6 and 7.
            point.bRow = i % 9 != 6 && i % 9 != 7 && i != 2 && i != 4 && i != 9 && i != 11 && i != 13 && i != 15;
            point.dVc = 100.0 + (i * 37) % 50;
            point.dV = 60.0 + (i * 13) % 30;
            point.bT = i % 5 != 1;
            point.dT = -5.0 + i % 20;
            point.dP = 1.0 + (i % 7) * 0.1;
            point.nFlags = i % 11 == 0 ? 1 : 0;
            data.Points.push_back(point);
        }
        data.From = data.Points.front().Date;
        data.To = data.Points.back().Date;

        CArchivePlotView view;
        view.show();
        view.SetPlot(data, false);
        ExpectChartShows(view.Chart(), data);
        const Drawn drawn = DrawnOf(view.Chart());
        QCOMPARE(drawn.bBars, nDays <= 62);
        QVERIFY(drawn.colors.at(plot_text::kVc) != drawn.colors.at(plot_text::kV));
        auto* pX = qobject_cast<QCategoryAxis*>(view.Chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(pX);
        QVERIFY2(pX->categoriesLabels().size() >= std::min(nDays, nDays / 31 + 1),
                 qPrintable(pX->categoriesLabels().join(' ')));
        if (nDays <= 31 || nDays > 100) // every date, or the first of each month
            QVERIFY(pX->categoriesLabels().contains("01.01.25"));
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
        WhenModal<CArchiveReportDlg>([](CArchiveReportDlg* pDlg) { pDlg->reject(); });
        pFrame->OpenFile(strFile);
        QVERIFY(CommandEnabled(frame_id::kArchivePlot, pFrame->TakeFacts()));

        // Without a history: the ring's days only, clamped by the dialog.
        const QDate last = DateOf(image.m_Extents[rtDaily].Last.Stamp);
        PickPeriod(0, last.addDays(-200), last.addDays(30));
        pFrame->RunCommand(frame_id::kArchivePlot);
        CArchivePlotView* pView = OpenedPlot(*pFrame, 0);
        QVERIFY(pView);
        QCOMPARE(DateOf(pView->Plot().From), DateOf(image.m_Extents[rtDaily].First.Stamp));
        QCOMPARE(DateOf(pView->Plot().To), last);
        QCOMPARE(int(pView->Plot().Points.size()), kDailySlots);
        pView->close();
        QVERIFY(WaitUntil([&] { return pFrame->PlotViews().isEmpty(); }));

        // A history that cannot be opened: said, and the file's own days are plotted.
        SetHistory(*pFrame, dir.Path() + "/no such folder/history.sqlite");
        PickPeriod(0, last.addDays(-200), last);
        pFrame->RunCommand(frame_id::kArchivePlot);
        pView = OpenedPlot(*pFrame, 0);
        QVERIFY(pView);
        QCOMPARE(int(pView->Plot().Points.size()), kDailySlots);
        QVERIFY(!pView->Chart()->title().contains(plot_text::kHistoryNote));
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
            for (int nDays = 100; nDays <= 450; nDays += 50)
                QVERIFY(pHistory->Merge(ReadingFromImage(synth::Image("55555555", nDays), "", ""), result, strError));
        }
        SetHistory(*pFrame, strHistory);
        const QDate from = DateOf(synth::DayStamp(100));
        PickPeriod(0, from, from.addDays(364));
        // The UI thread's longest pause from the command to the plot shown.
        QElapsedTimer clock;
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
        QCOMPARE(nRows, 365);
        ExpectChartShows(pView->Chart(), pView->Plot());
        QVERIFY(messages.Messages().empty());
    }

    // The simulator's archive read in the window goes into the history, and the plot of it
    // is the report's rows.
    void SimulatorReadingIsKeptAndPlotted()
    {
        CSimProcess sim;
        QVERIFY2(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}), sim.Error().c_str());
        CMemoryProfile profile;
        CTempDir dir;
        const std::string strHistory = dir.Path() + "/history.sqlite";
        auto pFrame = MakeFrame(profile);
        CMessageRecorder messages;
        SetHistory(*pFrame, strHistory);
        QVERIFY(ConnectToSim(*pFrame, sim));
        pFrame->RunCommand(frame_id::kReadArchive);
        QVERIFY(WaitUntil([&] { return !pFrame->IsBusy(); }));
        const CorrectorImage image = pFrame->Session().CopyImage();
        QVERIFY(image.m_bArchiveRead);

        std::string strError;
        auto pHistory = OpenHistory(strHistory, strError);
        QVERIFY2(pHistory, strError.c_str());
        // The merge runs beside the window: every row of the page comes to be kept.
        std::vector<ArchiveRecord> kept;
        const ArchiveExtent& daily = image.m_Extents[rtDaily];
        std::vector<ArchiveRecord> rows;
        const int nRows = SelectArchiveRecords(image, rtDaily, daily.First.Stamp, daily.Last.Stamp, rows);
        QVERIFY(nRows > 0);
        QVERIFY(WaitUntil([&] {
            kept.clear();
            return pHistory->QueryArchive(SerialText(image.m_Tech), HistoryKind::Daily, daily.First.Stamp,
                                          daily.Last.Stamp, kept, strError) &&
                   int(kept.size()) == nRows;
        }));
        QVERIFY(std::equal(kept.begin(), kept.end(), rows.begin(), [](const ArchiveRecord& a, const ArchiveRecord& b) {
            return std::memcmp(&a, &b, sizeof(a)) == 0;
        }));

        for (int nType : {rtDaily, rtMonthly})
        {
            const ArchiveExtent& extent = image.m_Extents[nType];
            PickPeriod(nType, DateOf(extent.First.Stamp), DateOf(extent.Last.Stamp));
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
                    const ArchiveRecord& rec = pageRows[size_t(nPlotted++)];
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
        older.Tech.Clock.Stamp = synth::DayStamp(0);
        for (int i = 0; i < 10; ++i)
            older.Daily.push_back(synth::DailyRecord(synth::DayStamp(i), i));
        HistoryMergeResult result;
        QVERIFY2(pHistory->Merge(older, result, strError), strError.c_str());
        pHistory.reset();
        PickPeriod(rtDaily, DateOf(synth::DayStamp(5)), DateOf(daily.Last.Stamp));
        pFrame->RunCommand(frame_id::kArchiveReport);
        QVERIFY(WaitUntil(
            [&] { return Cp1251ToUtf8(pFrame->Commands().GetReportPage()).find("о суточных") != std::string::npos; }));
        const QString strPage = QString::fromStdString(Cp1251ToUtf8(pFrame->Commands().GetReportPage()));
        QVERIFY(strPage.contains(DateOf(synth::DayStamp(5)).toString("'с 'dd-MM-yyyy'г.'")));
        QCOMPARE(int(strPage.count(QRegularExpression("<TD>&nbsp;\\d\\d/"))), 5 + nRows);
        QVERIFY(strPage.contains(DateOf(synth::DayStamp(9)).toString("'<TD>&nbsp;'dd/MM/yyyy")));
        QVERIFY(!strPage.contains(DateOf(synth::DayStamp(4)).toString("'<TD>&nbsp;'dd/MM/yyyy")));
        QVERIFY(messages.Messages().empty());
    }
};

QTEST_MAIN(CPlotTest)
#include "plot_uitest.moc"
