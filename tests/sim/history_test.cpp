// The generated archives: ring index words, record order, plausible and consistent
// values, determinism, and records appended as the corrector's clock runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "sim/CorrectorModel.h"

namespace {

// The clock is fixed, so the same seed and counts always give the same history for the tests below
// to compare.
CorrectorConfig Config(int nDays = 70, int nMonths = 14, int nEvents = 140, uint64_t nSeed = 3)
{
    CorrectorConfig config;
    config.nSeed = nSeed;
    config.nDays = nDays;
    config.nMonths = nMonths;
    config.nEvents = nEvents;
    ParseClockText("2026-12-16 08:30:00", config.nClock);
    return config;
}

// With the wrapped flag set, the low bits name the next slot to write, which is also the oldest
// record; before the ring wraps, the oldest record is in slot 0.
int Oldest(uint16_t nIndex)
{
    return (nIndex & kRingWrapped) ? (nIndex & ~kRingWrapped) : 0;
}

int Count(uint16_t nIndex, int nSlots)
{
    // A wrapped ring is full; otherwise the low bits count the records written.
    return (nIndex & kRingWrapped) ? nSlots : (nIndex & ~kRingWrapped);
}

// Records from the oldest to the newest.
template <typename Record>
std::vector<Record> InAgeOrder(const Record* pRing, uint16_t nIndex, int nSlots)
{
    std::vector<Record> records;
    // NextSlot is given the highest slot number, nSlots - 1, as its limit.
    int nSlot = Oldest(nIndex);
    for (int i = 0; i < Count(nIndex, nSlots); ++i)
    {
        records.push_back(pRing[nSlot]);
        nSlot = NextSlot(nSlot, nSlots - 1);
    }
    return records;
}

bool SameStamp(const DeviceStamp& a, const DeviceStamp& b)
{
    // Compares the stamps byte for byte rather than field by field.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(HistoryTest, IndexWordsFollowTheNumberOfRecordsWritten)
{
    struct Case
    {
        int nDays, nMonths, nEvents;
        uint16_t nDaily, nMonthly, nEventsIndex;
    };
    // Worked numbers: 64 days fill the ring, so the index returns to slot 0 with the wrap flag
    // (0x0080). 70 days give 70 - 64 = 6, so 0x0086. 130 days give 130 mod 64 = 2, so 0x0082. The
    // monthly ring fills at 16, so 33 months give 33 mod 16 = 1, 0x0081. The event ring fills at
    // 128, so 300 events give 300 mod 128 = 44, 0x2C, which is 0x00AC with the flag.
    const Case cases[] = {
        {0, 0, 0, 0x0000, 0x0000, 0x0000},     {5, 1, 10, 0x0005, 0x0001, 0x000A},
        {63, 15, 127, 0x003F, 0x000F, 0x007F}, {64, 16, 128, 0x0080, 0x0080, 0x0080},
        {70, 14, 140, 0x0086, 0x000E, 0x008C}, {130, 33, 300, 0x0082, 0x0081, 0x00AC},
    };
    for (const Case& c : cases)
    {
        CCorrectorModel model(Config(c.nDays, c.nMonths, c.nEvents));
        const ArchiveIndexes& ix = model.Image().m_Indexes;
        EXPECT_EQ(ix.DailyIndex, c.nDaily) << c.nDays;
        EXPECT_EQ(ix.MonthlyIndex, c.nMonthly) << c.nMonths;
        EXPECT_EQ(ix.EventsIndex, c.nEventsIndex) << c.nEvents;
    }
}

// Each record is one day (mode 0) or one month (mode 1) after the one before it.
void ExpectSteps(const std::vector<ArchiveRecord>& records, int nMode)
{
    for (size_t i = 1; i < records.size(); ++i)
    {
        DeviceStamp expected = records[i - 1].Stamp;
        StepStamp(expected, nMode);
        EXPECT_TRUE(SameStamp(records[i].Stamp, expected)) << i;
    }
}

TEST(HistoryTest, RecordsFollowEachOtherUpToTheClock)
{
    CCorrectorModel model(Config());
    const CorrectorImage& image = model.Image();
    // 70 days written into 64 slots: only the newest 64 remain.
    const auto daily = InAgeOrder(image.m_Daily, image.m_Indexes.DailyIndex, kDailySlots);
    ASSERT_EQ(daily.size(), 64u);
    ExpectSteps(daily, 0);
    // The gas day ends at 10:00; at 08:30 on the 16th the last closed day is the 14th.
    EXPECT_TRUE(SameStamp(daily.back().Stamp, DeviceStamp{14, 12, 26, 10}));

    const auto monthly = InAgeOrder(image.m_Monthly, image.m_Indexes.MonthlyIndex, kMonthlySlots);
    ASSERT_EQ(monthly.size(), 14u);
    ExpectSteps(monthly, 1);
    // The newest monthly record carries the 1st of November, the last month closed by the 16th of
    // December.
    EXPECT_TRUE(SameStamp(monthly.back().Stamp, DeviceStamp{1, 11, 26, 10}));

    const auto events = InAgeOrder(image.m_Events, image.m_Indexes.EventsIndex, kEventSlots);
    // 140 events written into 128 slots: the ring holds 128.
    ASSERT_EQ(events.size(), 128u);
    const SimSeconds nClock = Config().nClock;
    for (size_t i = 0; i < events.size(); ++i)
    {
        // Every stored event has at least one alarm or service bit set.
        EXPECT_NE(events[i].AlarmEvents | events[i].ServiceEvents, 0) << i;
        // No event lies after the configured clock, and events are stored in time order.
        EXPECT_LE(ToSimSeconds(events[i].Stamp), nClock) << i;
        if (i > 0)
        {
            EXPECT_LE(ToSimSeconds(events[i - 1].Stamp), ToSimSeconds(events[i].Stamp)) << i;
        }
    }
}

TEST(HistoryTest, ValuesArePlausibleAndAgree)
{
    CCorrectorModel model(Config());
    const CorrectorImage& image = model.Image();
    const DeviceSettings& s = image.m_Settings;
    int64_t nNovV = 0, nNovVc = 0;
    uint16_t nNovFlags = 0;
    std::set<int> weekdayShape;
    for (const ArchiveRecord& r : image.m_Daily)
    {
        EXPECT_EQ(r.P, s.P);
        EXPECT_EQ(r.Pb, s.Pb);
        EXPECT_EQ(r.K, s.K);
        EXPECT_GT(+r.V, 0);
        // t is in hundredths of a degree (it is divided by 100 below), so the range is -40.00 to
        // +40.00 unless the day has no reading.
        EXPECT_TRUE(r.t == kNoTemperature || (r.t > -4000 && r.t < 4000)) << r.t;
        // The stored factor must match the ratio of corrected to working volume.
        EXPECT_NEAR(+r.C, static_cast<double>(+r.Vc) / +r.V, 1e-3);
        if (r.t != kNoTemperature)
        {
            // C from the absolute pressure, the temperature and K.
            const double dC = (s.P + s.Pb) / 1000.0 / 1.01325 * 293.15 / (273.15 + r.t / 100.0) / (s.K / 1000.0);
            EXPECT_NEAR(+r.C, dC, 0.01);
        }
        if (r.Stamp.Month == 11 && r.Stamp.Year == 26)
        {
            nNovV += r.V;
            nNovVc += r.Vc;
            nNovFlags |= r.Flags;
        }
    }
    // November is complete in the daily ring: its monthly record is the sum of its days.
    const ArchiveRecord& nov = image.m_Monthly[(image.m_Indexes.MonthlyIndex & ~kRingWrapped) - 1];
    ASSERT_EQ(nov.Stamp.Month, 11);
    EXPECT_EQ(+nov.V, nNovV);
    EXPECT_EQ(+nov.Vc, nNovVc);
    EXPECT_EQ(nov.Flags, nNovFlags);

    // Winter days use more gas than summer days.
    const auto monthly = InAgeOrder(image.m_Monthly, image.m_Indexes.MonthlyIndex, kMonthlySlots);
    int64_t nJanuary = 0, nJuly = 0;
    for (const ArchiveRecord& r : monthly)
    {
        if (r.Stamp.Month == 1)
            nJanuary = r.V;
        if (r.Stamp.Month == 7)
            nJuly = r.V;
    }
    // January must use more than one and a half times July's volume.
    EXPECT_GT(nJanuary, nJuly * 3 / 2);
}

TEST(HistoryTest, SameSeedSameImageOtherSeedOtherImage)
{
    CCorrectorModel a(Config()), b(Config()), c(Config(70, 14, 140, 4));
    // The whole image is compared as raw bytes: equal for the same seed, different for seed 4.
    EXPECT_EQ(std::memcmp(&a.Image(), &b.Image(), sizeof(CorrectorImage)), 0);
    EXPECT_NE(std::memcmp(&a.Image(), &c.Image(), sizeof(CorrectorImage)), 0);
}

TEST(HistoryTest, NowAndThenADayHasNoTemperatureAndSituationsAppear)
{
    int nNoTemperature = 0;
    uint16_t nFlags = 0;
    uint8_t nAlarms = 0, nService = 0;
    // Rare situations need many histories, so thirty seeds are pooled before the counts are
    // checked.
    for (uint64_t nSeed = 1; nSeed <= 30; ++nSeed)
    {
        CCorrectorModel model(Config(70, 14, 140, nSeed));
        const CorrectorImage& image = model.Image();
        for (const ArchiveRecord& r : image.m_Daily)
        {
            nNoTemperature += r.t == kNoTemperature;
            nFlags |= r.Flags;
        }
        for (const EventRecord& e : image.m_Events)
        {
            nAlarms |= e.AlarmEvents;
            nService |= e.ServiceEvents;
        }
    }
    EXPECT_GT(nNoTemperature, 0);
    // Across all seeds, each of the low four daily flag bits appears at least once.
    EXPECT_EQ(nFlags & 0x0F, 0x0F);
    EXPECT_EQ(nAlarms, 0xFF);
    // Every service event but the reset (a reset would have cleared the history).
    EXPECT_EQ(nService, 0xFF & ~kSvcReset);
}

TEST(HistoryTest, TheRunningClockAppendsRecords)
{
    CCorrectorModel model(Config());
    const ArchiveIndexes before = model.Image().m_Indexes;
    // Read once: the day in which the corrector was read is marked so.
    uint8_t buf[8];
    // The read is what marks the current day as read; the flag is checked once that day closes.
    ASSERT_EQ(model.ReadRegisters(reg::kIndexes, 4, buf), 0);
    model.Advance(2 * 3600); // 10:30: the 15th has closed
    const CorrectorImage& image = model.Image();
    // One more daily record, written to slot 6: 0x0086 becomes 0x0087.
    EXPECT_EQ(image.m_Indexes.DailyIndex, 0x0087);
    const ArchiveRecord& day = image.m_Daily[6];
    EXPECT_TRUE(SameStamp(day.Stamp, DeviceStamp{15, 12, 26, 10}));
    // Service event bits sit in the high byte of a daily record's Flags.
    EXPECT_TRUE(day.Flags & (kSvcRead << 8));
    EXPECT_GT(+day.V, 0);
    EXPECT_EQ(image.m_Indexes.MonthlyIndex, before.MonthlyIndex);

    // To the 1st of January, 10:00: December closes as a monthly record.
    model.Advance(16.0 * 86400);
    // Sixteen more days close December: 14 monthly records become 15, stored in slot 14.
    EXPECT_EQ(model.Image().m_Indexes.MonthlyIndex, 0x000F);
    EXPECT_TRUE(SameStamp(model.Image().m_Monthly[14].Stamp, DeviceStamp{1, 12, 26, 10}));
    // The 15th went to slot 6, and 16 more days up to the 31st bring the next slot to 6 + 17 = 23,
    // still with the wrap flag.
    EXPECT_EQ(model.Image().m_Indexes.DailyIndex, 0x0080 | (6 + 17));
    EXPECT_EQ(model.Image().m_Tech.Clock.Stamp.Year, 27);

    // Two more months: the monthly ring wraps.
    model.Advance(62.0 * 86400);
    // January and February close as well: 17 records in 16 slots wrap the ring, and the next slot
    // is 1.
    EXPECT_EQ(model.Image().m_Indexes.MonthlyIndex, 0x0081);
}

TEST(HistoryTest, TheBatteryRunsDown)
{
    CCorrectorModel model(Config());
    const int32_t nHours = model.Image().m_Tech.BatteryHours;
    model.Advance(10 * 3600 + 5);
    // The battery counter loses one per full hour: 10 h 5 s takes off 10.
    EXPECT_EQ(+model.Image().m_Tech.BatteryHours, nHours - 10);
}

} // namespace
