// The plot's points against the page: a value per date the page lists, the same numbers
// as printed, gaps where the page has no row or prints "-----", flags on the right days.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "device/ArchiveRing.h"
#include "reports/ArchivePlot.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPieces.h"
#include "tests/support/SyntheticImages.h"

namespace {

struct PageRow
{
    int nDay, nMonth, nYear;
    std::string strT, strV, strVc, strP;
};

std::vector<PageRow> PageRows(const std::string& strBody)
{
    static const std::regex row("<TD>&nbsp;(\\d\\d)/(\\d\\d)/(\\d{4}) : \\d\\d</TD>\r\n\t<TD>([^<]*)</TD>\r\n"
                                "\t<TD>([^<]*)</TD>\r\n\t<TD>([^<]*)</TD>\r\n\t<TD>([^<]*)</TD>");
    std::vector<PageRow> rows;
    for (auto it = std::sregex_iterator(strBody.begin(), strBody.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back(
            {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[4], (*it)[5], (*it)[6], (*it)[7]});
    return rows;
}

// Every point with a row matches the page row of its date, in order; every other date
// of the period has no page row.
void ExpectPlotMatchesPage(const CorrectorImage& image, int nType, DeviceStamp from, DeviceStamp to)
{
    std::string strBody;
    ASSERT_TRUE(BuildArchiveReportBody(image, nType, from, to, false, strBody));
    const std::vector<PageRow> page = PageRows(strBody);
    std::vector<ArchiveRecord> rows;
    SelectArchiveRecords(image, nType, from, to, rows);
    const ArchivePlotData plot = BuildArchivePlot(image.m_Tech, nType, from, to, rows);

    size_t nPage = 0;
    for (const PlotPoint& point : plot.Points)
    {
        const bool bOnPage = nPage < page.size() && page[nPage].nMonth == point.Date.Month &&
                             page[nPage].nYear == 2000 + point.Date.Year &&
                             (nType == rtMonthly || page[nPage].nDay == point.Date.Day);
        ASSERT_EQ(point.bRow, bOnPage) << int(point.Date.Day) << "." << int(point.Date.Month);
        if (!bOnPage)
            continue;
        const PageRow& row = page[nPage++];
        EXPECT_EQ(point.bT ? FixedText(point.dT, 2) : std::string("-----"), row.strT);
        EXPECT_EQ(FixedText(point.dV, 1), row.strV);
        EXPECT_EQ(FixedText(point.dVc, 1), row.strVc);
        EXPECT_EQ(FixedText(point.dP, 3), row.strP);
    }
    EXPECT_EQ(nPage, page.size()) << "page rows outside the plotted period";
}

} // namespace

TEST(ArchivePlot, PointsAreThePageRowsWithGapsAndFlags)
{
    CorrectorImage image = synth::Image("12345678", 100); // the daily ring has wrapped
    // A day without a record (its slot holds an older day again) and a day without t.
    const int nGapSlot = 90 % kDailySlots, nNoTSlot = 95 % kDailySlots;
    image.m_Daily[nGapSlot].Stamp = synth::DayStamp(10);
    image.m_Daily[nNoTSlot].t = kNoTemperature;
    image.m_Daily[nNoTSlot].Flags = 0x0005; // t and КЗ
    ComputeExtents(image);

    DeviceStamp from = synth::DayStamp(30, 0), to = synth::DayStamp(99, 0); // starts before the ring
    ExpectPlotMatchesPage(image, rtDaily, from, to);

    std::vector<ArchiveRecord> rows;
    SelectArchiveRecords(image, rtDaily, from, to, rows);
    const ArchivePlotData plot = BuildArchivePlot(image.m_Tech, rtDaily, from, to, rows);
    ASSERT_EQ(plot.Points.size(), 70u);
    EXPECT_EQ(plot.strSerial, "12345678");
    EXPECT_FALSE(plot.Points[90 - 30].bRow);
    EXPECT_FALSE(plot.Points[95 - 30].bT);
    EXPECT_EQ(plot.Points[95 - 30].nFlags, 0x0005);
    EXPECT_EQ(PlotFlagNames(plot.Points[95 - 30].nFlags), "t, КЗ");
    // The synthetic service bits (0x0100) are not diagnostic situations.
    for (const PlotPoint& point : plot.Points)
        EXPECT_EQ(point.nFlags & 0xFFF0, 0);
}

TEST(ArchivePlot, PeriodsAsThePageTakesThem)
{
    const CorrectorImage image = synth::Image("00000042", 400);
    struct Case
    {
        int nType;
        int nFrom, nTo; // days after 1 January 2024
        size_t nPoints;
    };
    const Case cases[] = {
        {rtDaily, 380, 399, 20}, {rtDaily, 399, 399, 1},
        {rtDaily, 399, 380, 0},  // from after to: nothing, as the page lists nothing
        {rtMonthly, 0, 399, 14}, // January 2024 .. February 2025, whole months
        {rtMonthly, 45, 50, 1},  // mid-February: one month
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nType << " " << c.nFrom << ".." << c.nTo);
        const DeviceStamp from = synth::DayStamp(c.nFrom, 0), to = synth::DayStamp(c.nTo, 0);
        ExpectPlotMatchesPage(image, c.nType, from, to);
        std::vector<ArchiveRecord> rows;
        SelectArchiveRecords(image, c.nType, from, to, rows);
        EXPECT_EQ(BuildArchivePlot(image.m_Tech, c.nType, from, to, rows).Points.size(), c.nPoints);
    }
}

TEST(ArchivePlot, AVeryLongPeriodIsCut)
{
    const std::vector<ArchiveRecord> none;
    const ArchivePlotData plot = BuildArchivePlot(TechParams{}, rtDaily, {1, 1, 0, 0}, {31, 12, 255, 0}, none);
    EXPECT_EQ(plot.Points.size(), static_cast<size_t>(kMaxPlotPoints));
}
