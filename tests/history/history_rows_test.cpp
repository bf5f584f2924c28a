// Page rows and picker extents from a history, filled in from an image where the
// history has nothing yet.

#include <gtest/gtest.h>

#include <cstring>

#include "history/HistoryRows.h"
#include "reports/ArchivePlot.h"
#include "reports/ArchiveReport.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"

namespace {

bool SameDay(const DeviceStamp& a, const DeviceStamp& b)
{
    return a.Day == b.Day && a.Month == b.Month && a.Year == b.Year;
}

} // namespace

TEST(HistoryRows, LongPeriodFromHistoryAndTheRestFromTheImage)
{
    CTempDir dir;
    std::string strError;
    auto pHistory = OpenHistory(dir.Path() + "/history.sqlite", strError);
    ASSERT_TRUE(pHistory) << strError;
    // Read at day 100 and day 150 (each brings its last 64 days), then an image of day 260
    // that was never merged.
    HistoryMergeResult result;
    for (int nDays : {100, 150})
        ASSERT_TRUE(pHistory->Merge(ReadingFromImage(synth::Image("77", nDays), "", ""), result, strError)) << strError;
    const CorrectorImage image = synth::Image("77", 260);

    const DeviceStamp from = synth::DayStamp(0, 0), to = synth::DayStamp(259, 0);
    std::vector<ArchiveRecord> imageRows, rows;
    SelectArchiveRecords(image, rtDaily, from, to, imageRows);
    ASSERT_TRUE(HistoryArchiveRows(*pHistory, "77", rtDaily, from, to, imageRows, rows, strError)) << strError;

    // Days 36..149 from the history, 196..259 from the image, nothing between.
    ASSERT_EQ(rows.size(), (150u - 36u) + 64u);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int nDay = i < 114 ? 36 + static_cast<int>(i) : 196 + static_cast<int>(i - 114);
        ASSERT_TRUE(SameDay(rows[i].Stamp, synth::DayStamp(nDay))) << i;
        EXPECT_EQ(rows[i].V, synth::DailyRecord(synth::DayStamp(nDay), nDay).V);
    }
    const ArchivePlotData plot = BuildArchivePlot(image.m_Tech, rtDaily, from, to, rows);
    ASSERT_EQ(plot.Points.size(), 260u);
    EXPECT_FALSE(plot.Points[35].bRow);
    EXPECT_TRUE(plot.Points[36].bRow);
    EXPECT_FALSE(plot.Points[150].bRow);
    EXPECT_TRUE(plot.Points[196].bRow);

    // The pickers reach back to the oldest day the history holds, and on to the image's last.
    ArchiveExtent extents[3];
    std::memcpy(extents, image.m_Extents, sizeof(extents));
    ASSERT_TRUE(WidenExtentsByHistory(*pHistory, "77", extents, strError)) << strError;
    EXPECT_TRUE(SameDay(extents[rtDaily].First.Stamp, synth::DayStamp(36)));
    EXPECT_TRUE(SameDay(extents[rtDaily].Last.Stamp, image.m_Extents[rtDaily].Last.Stamp));
    EXPECT_TRUE(SameDay(extents[rtMonthly].First.Stamp, synth::DayStamp(0)));

    // Another corrector's history widens nothing.
    std::memcpy(extents, image.m_Extents, sizeof(extents));
    ASSERT_TRUE(WidenExtentsByHistory(*pHistory, "other", extents, strError));
    EXPECT_EQ(std::memcmp(extents, image.m_Extents, sizeof(extents)), 0);
}
