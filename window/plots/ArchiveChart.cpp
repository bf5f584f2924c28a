#include "window/plots/ArchiveChart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QDate>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "reports/ArchiveReport.h"
#include "window/plots/PlotTexts.h"

namespace txt = plot_text;

namespace {

// Dots on the lines while each date has room for one.
constexpr size_t kDotsUpTo = 62;
// Volumes as pairs of bars while a bar is a few pixels wide, as lines beyond.
constexpr size_t kBarsUpTo = 62;

QDate DateOf(const DeviceStamp& stamp)
{
    return QDate(2000 + stamp.Year, stamp.Month, std::max<int>(stamp.Day, 1));
}

QString DateText(const DeviceStamp& stamp, bool bMonthly)
{
    return DateOf(stamp).toString(bMonthly ? QStringLiteral("MM.yyyy") : QStringLiteral("dd.MM.yyyy"));
}

// Labels on the date axis: every date while they fit, then every week, then the 1st and
// the 16th, then the first day of each month (of each quarter or year for the longest),
// so that two years still carry a label a month. Daily labels carry the year: a plot
// over New Year's day is read without guessing.
QCategoryAxis* MakeDateAxis(const ArchivePlotData& data)
{
    auto* pAxis = new QCategoryAxis;
    const bool bMonthly = data.nType == rtMonthly;
    const int nCount = static_cast<int>(data.Points.size());
    pAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    pAxis->setRange(-0.5, std::max(nCount, 1) - 0.5);
    pAxis->setTitleText(QString::fromUtf8(bMonthly ? txt::kMonthAxis : txt::kDateAxis));
    pAxis->setGridLineVisible(false);
    for (int i = 0; i < nCount; ++i)
    {
        const DeviceStamp& date = data.Points[static_cast<size_t>(i)].Date;
        bool bLabel = false;
        QString strLabel = DateOf(date).toString(QStringLiteral("dd.MM.yy"));
        if (bMonthly)
        {
            const int nStep = nCount <= 24 ? 1 : nCount <= 72 ? 3 : 12;
            bLabel = (date.Month - 1) % nStep == 0;
            strLabel = DateOf(date).toString(QStringLiteral("MM.yyyy"));
        }
        else if (nCount <= 31)
        {
            bLabel = true;
        }
        else if (nCount <= 100)
        {
            bLabel = i % 7 == 0;
        }
        else if (nCount <= 200)
        {
            bLabel = date.Day == 1 || date.Day == 16;
        }
        else
        {
            const int nMonthStep = nCount <= 1200 ? 1 : nCount <= 3000 ? 3 : 12;
            bLabel = date.Day == 1 && (date.Month - 1) % nMonthStep == 0;
        }
        if (bLabel)
            pAxis->append(strLabel, i);
    }
    if (nCount > 12 || !bMonthly)
        pAxis->setLabelsAngle(-90);
    pAxis->setTruncateLabels(false);
    return pAxis;
}

QValueAxis* MakeValueAxis(const char* pszTitle, double dMin, double dMax)
{
    auto* pAxis = new QValueAxis;
    pAxis->setTitleText(QString::fromUtf8(pszTitle));
    if (!(dMax > dMin))
        dMax = dMin + 1.0;
    pAxis->setRange(dMin, dMax);
    pAxis->applyNiceNumbers();
    return pAxis;
}

// One series per unbroken run of values, all under one name and colour; only the first
// shows in the legend. A value without neighbours has no line to be seen on: its run
// always shows its point, at any length of period.
void AddBrokenLine(QChart* pChart, const ArchivePlotData& data, const char* pszName, const QPen& pen, QAbstractAxis* pX,
                   QAbstractAxis* pY, bool (*has)(const PlotPoint&), double (*value)(const PlotPoint&))
{
    const bool bDots = data.Points.size() <= kDotsUpTo;
    QLineSeries* pRun = nullptr;
    bool bFirst = true;
    auto close = [&] {
        if (pRun && pRun->count() == 1)
            pRun->setPointsVisible(true);
        pRun = nullptr;
    };
    for (size_t i = 0; i < data.Points.size(); ++i)
    {
        const PlotPoint& point = data.Points[i];
        if (!has(point))
        {
            close();
            continue;
        }
        if (!pRun)
        {
            pRun = new QLineSeries;
            pRun->setName(QString::fromUtf8(pszName));
            pRun->setPen(pen);
            pRun->setPointsVisible(bDots);
            pRun->setMarkerSize(bDots ? 7.0 : 6.0);
            pChart->addSeries(pRun);
            pRun->attachAxis(pX);
            pRun->attachAxis(pY);
            if (!bFirst)
                pChart->legend()->markers(pRun).value(0)->setVisible(false);
            bFirst = false;
        }
        pRun->append(static_cast<double>(i), value(point));
    }
    close();
}

QPen LinePen(const QColor& color, qreal dWidth = 2.0)
{
    QPen pen(color);
    pen.setWidthF(dWidth);
    return pen;
}

} // namespace

QString ArchivePlotTitle(const ArchivePlotData& data, bool bFromHistory)
{
    const bool bMonthly = data.nType == rtMonthly;
    QString strTitle =
        QString::fromUtf8(bMonthly ? txt::kMonthlyTitle : txt::kDailyTitle)
            .arg(DateText(data.From, bMonthly), DateText(data.To, bMonthly), QString::fromStdString(data.strSerial));
    if (bFromHistory)
        strTitle += QString::fromUtf8(txt::kHistoryNote);
    return strTitle;
}

QChart* MakeArchiveChart(const ArchivePlotData& data, bool bFromHistory)
{
    auto* pChart = new QChart;
    pChart->setTitle(ArchivePlotTitle(data, bFromHistory));
    pChart->setAnimationOptions(QChart::NoAnimation);
    pChart->legend()->setAlignment(Qt::AlignBottom);

    QCategoryAxis* pX = MakeDateAxis(data);
    pChart->addAxis(pX, Qt::AlignBottom);

    double dMaxV = 0.0, dMinV = 0.0;
    for (const PlotPoint& point : data.Points)
        if (point.bRow)
        {
            dMaxV = std::max({dMaxV, point.dVc, point.dV});
            dMinV = std::min({dMinV, point.dVc, point.dV});
        }
    QValueAxis* pVolume = MakeValueAxis(txt::kVolumeAxis, dMinV, dMaxV * 1.1);
    pChart->addAxis(pVolume, Qt::AlignLeft);
    const QColor vcColor(0x1f, 0x5f, 0xa8);
    const QColor vColor(0x8d, 0xb8, 0xe2);
    if (data.Points.size() <= kBarsUpTo)
    {
        // Bars: a date without a row draws nothing (its bars are empty, not zero-valued rows).
        auto* pVc = new QBarSet(QString::fromUtf8(txt::kVc));
        auto* pV = new QBarSet(QString::fromUtf8(txt::kV));
        pVc->setColor(vcColor);
        pV->setColor(vColor);
        pVc->setPen(Qt::NoPen);
        pV->setPen(Qt::NoPen);
        for (const PlotPoint& point : data.Points)
        {
            pVc->append(point.bRow ? point.dVc : 0.0);
            pV->append(point.bRow ? point.dV : 0.0);
        }
        auto* pBars = new QBarSeries;
        pBars->append(pVc);
        pBars->append(pV);
        pBars->setBarWidth(0.8);
        pChart->addSeries(pBars);
        pBars->attachAxis(pX);
        pBars->attachAxis(pVolume);
    }
    else
    {
        // Past two months a pair of bars is a pixel or two wide and the two volumes
        // merge into one band: lines keep each day's value and the two apart (V dashed
        // and lighter under the solid Vс).
        QPen vPen = LinePen(vColor.darker(130), 1.5);
        vPen.setStyle(Qt::DashLine);
        AddBrokenLine(
            pChart, data, txt::kV, vPen, pX, pVolume, [](const PlotPoint& p) { return p.bRow; },
            [](const PlotPoint& p) { return p.dV; });
        AddBrokenLine(
            pChart, data, txt::kVc, LinePen(vcColor, 1.5), pX, pVolume, [](const PlotPoint& p) { return p.bRow; },
            [](const PlotPoint& p) { return p.dVc; });
    }

    if (data.nType == rtMonthly)
        return pChart;

    double dMinT = 0.0, dMaxT = 0.0, dMaxP = 0.0;
    bool bAnyT = false;
    for (const PlotPoint& point : data.Points)
    {
        if (point.bRow && point.bT)
        {
            dMinT = bAnyT ? std::min(dMinT, point.dT) : point.dT;
            dMaxT = bAnyT ? std::max(dMaxT, point.dT) : point.dT;
            bAnyT = true;
        }
        if (point.bRow)
            dMaxP = std::max(dMaxP, point.dP);
    }
    QValueAxis* pT = MakeValueAxis(txt::kTAxis, std::floor(dMinT) - 1.0, std::ceil(dMaxT) + 1.0);
    pT->setLinePenColor(QColor(0xc0, 0x39, 0x2b));
    pChart->addAxis(pT, Qt::AlignRight);
    QValueAxis* pP = MakeValueAxis(txt::kPAxis, 0.0, dMaxP * 1.2);
    pP->setLinePenColor(QColor(0x1e, 0x84, 0x49));
    pChart->addAxis(pP, Qt::AlignRight);
    AddBrokenLine(
        pChart, data, txt::kT, LinePen(QColor(0xc0, 0x39, 0x2b)), pX, pT,
        [](const PlotPoint& p) { return p.bRow && p.bT; }, [](const PlotPoint& p) { return p.dT; });
    AddBrokenLine(
        pChart, data, txt::kP, LinePen(QColor(0x1e, 0x84, 0x49)), pX, pP, [](const PlotPoint& p) { return p.bRow; },
        [](const PlotPoint& p) { return p.dP; });

    // Flag marks along the top of the plot, on an axis of their own that is not drawn.
    auto* pFlags = new QScatterSeries;
    pFlags->setName(QString::fromUtf8(txt::kFlags));
    pFlags->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    pFlags->setMarkerSize(data.Points.size() > kDotsUpTo ? 7.0 : 11.0);
    pFlags->setColor(QColor(0xe6, 0x7e, 0x22));
    pFlags->setBorderColor(QColor(0xa0, 0x40, 0x00));
    QStringList tips;
    for (size_t i = 0; i < data.Points.size(); ++i)
    {
        const PlotPoint& point = data.Points[i];
        if (!point.bRow || point.nFlags == 0)
            continue;
        pFlags->append(static_cast<double>(i), 0.96);
        tips.append(QString::fromUtf8(txt::kFlagTip)
                        .arg(DateText(point.Date, false), QString::fromStdString(PlotFlagNames(point.nFlags))));
    }
    pFlags->setProperty("tips", tips); // what the pointer shows, mark by mark
    pChart->addSeries(pFlags);
    auto* pMarks = new QValueAxis;
    pMarks->setRange(0.0, 1.0);
    pMarks->setVisible(false);
    pChart->addAxis(pMarks, Qt::AlignLeft);
    pFlags->attachAxis(pX);
    pFlags->attachAxis(pMarks);
    QObject::connect(pFlags, &QScatterSeries::hovered, pFlags, [pFlags, tips](const QPointF& point, bool bOver) {
        if (!bOver)
        {
            QToolTip::hideText();
            return;
        }
        const auto points = pFlags->points();
        for (int i = 0; i < points.size() && i < tips.size(); ++i)
            if (std::abs(points[i].x() - point.x()) < 0.5)
            {
                QToolTip::showText(QCursor::pos(), tips[i]);
                return;
            }
    });
    return pChart;
}
