/*
 * Tests for the archive ring and calendar helpers, each fed hand-built values and checked for an
 * exact result. ComputeExtents turns an image's index words into the oldest and newest stamps of
 * each ring, and the cases show how the word splits: 0x0085 is wrapped with next slot 5, and
 * 0x0005 is unwrapped slots 0..4. The date helpers step either a DeviceStamp, whose year counts
 * from 2000 and where 2100 is leap, or a CalendarHour, which has a full year and Gregorian leap
 * years. Name tables, CRC16 and DaysInMonth are checked against fixed values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/ArchiveRing.h"
#include "device/NameTables.h"
#include "platform/Crc16.h"

namespace {

// Argument order is day, month, year since 2000, hour. Every value is narrowed to uint8_t, so
// values above 255 would wrap.
DeviceStamp Stamp(int day, int month, int year, int hour)
{
    return DeviceStamp{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year),
                       static_cast<uint8_t>(hour)};
}

void ExpectStamp(const DeviceStamp& s, int day, int month, int year, int hour)
{
    EXPECT_EQ(s.Day, day);
    EXPECT_EQ(s.Month, month);
    EXPECT_EQ(s.Year, year);
    EXPECT_EQ(s.Hour, hour);
}

} // namespace

// The daily ring runs 0..63 and the event ring 0..127. The monthly ring wraps after 15, so it has
// 16 slots.
TEST(ArchiveRing, SlotStepsWrapAtTheRingEnds)
{
    EXPECT_EQ(NextSlot(62, kDailyLast), 63);
    EXPECT_EQ(NextSlot(63, kDailyLast), 0);
    EXPECT_EQ(PrevSlot(0, kDailyLast), 63);
    EXPECT_EQ(PrevSlot(0, kEventsLast), 127);
    EXPECT_EQ(NextSlot(15, kMonthlyLast), 0);
}

TEST(ArchiveRing, ExtentsFollowTheIndexWords)
{
    struct Case
    {
        uint16_t word;
        int oldest;
        int newest;
        int wrapped;
        int nonEmpty;
    };
    // 0x0085: wrapped, next slot 5; 0x0000: empty; 0x0080: wrapped, oldest 0, newest 63;
    // 0x0005: slots 0..4.
    // clang-format off
    const Case cases[] = {
        {0x0085, 5, 4, 1, 1},
        {0x0000, 0, 63, 0, 0},
        {0x0080, 0, 63, 1, 1},
        {0x0005, 0, 4, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        CorrectorImage image{};
        for (int slot = 0; slot < kDailySlots; ++slot)
            image.m_Daily[slot].Stamp = Stamp(slot % 28 + 1, 1, 6, slot);
        image.m_Indexes.DailyIndex = c.word;
        ComputeExtents(image);
        const ArchiveExtent& e = image.m_Extents[0];
        SCOPED_TRACE(c.word);
        EXPECT_EQ(int{e.Wrapped}, c.wrapped);
        EXPECT_EQ(int{e.NonEmpty}, c.nonEmpty);
        EXPECT_EQ(e.First.Stamp.Hour, c.oldest);
        EXPECT_EQ(e.Last.Stamp.Hour, c.newest);
        // Daily extents carry no minutes or seconds, so both stay zero.
        EXPECT_EQ(e.First.Minute, 0);
        EXPECT_EQ(e.Last.Second, 0);
    }
}

// With index 3 the events fill slots 0..2. First is slot 0 and Last is slot 2, and their minutes
// and seconds are kept.
TEST(ArchiveRing, EventExtentKeepsMinutesAndSeconds)
{
    CorrectorImage image{};
    image.m_Events[0].Stamp = DeviceDateTime{Stamp(1, 2, 6, 10), 15, 30};
    image.m_Events[2].Stamp = DeviceDateTime{Stamp(3, 2, 6, 11), 16, 31};
    image.m_Indexes.EventsIndex = 3;
    ComputeExtents(image);
    EXPECT_EQ(image.m_Extents[2].First.Minute, 15);
    EXPECT_EQ(image.m_Extents[2].Last.Second, 31);
}

TEST(ArchiveRing, IndexOutsideTheRingIsAnEmptyArchive)
{
    CorrectorImage image{};
    // The extents are pre-filled with 0x55, so a zero result proves ComputeExtents cleared them
    // rather than left them alone.
    std::memset(&image.m_Extents, 0x55, sizeof(image.m_Extents));
    image.m_Indexes.DailyIndex = 0x0040;   // slot 64 of a 64-slot ring
    image.m_Indexes.MonthlyIndex = 0x0095; // wrapped, slot 21 of 16
    image.m_Indexes.EventsIndex = 0x0100;  // bit 8 set: slot 256
    ComputeExtents(image);
    for (const ArchiveExtent& e : image.m_Extents)
    {
        EXPECT_EQ(int{e.NonEmpty}, 0);
        EXPECT_EQ(int{e.Wrapped}, 0);
    }
}

TEST(DateSteps, DeviceCalendar)
{
    struct Case
    {
        void (*step)(DeviceStamp&);
        DeviceStamp from;
        DeviceStamp to;
    };
    // clang-format off
    const Case cases[] = {
        {NextDay, Stamp(28, 2, 8, 5), Stamp(29, 2, 8, 5)},
        {NextDay, Stamp(28, 2, 9, 5), Stamp(1, 3, 9, 5)},
        {NextDay, Stamp(31, 12, 6, 0), Stamp(1, 1, 7, 0)},
        {NextDay, Stamp(30, 4, 6, 0), Stamp(1, 5, 6, 0)},
        {NextDay, Stamp(28, 2, 100, 0), Stamp(29, 2, 100, 0)}, // the corrector's rule: 2100 too
        {NextHour, Stamp(31, 12, 6, 23), Stamp(1, 1, 7, 0)},
        {NextHour, Stamp(1, 1, 6, 22), Stamp(1, 1, 6, 23)},
        {NextMonth, Stamp(31, 12, 6, 7), Stamp(31, 1, 7, 7)},
        {NextMonth, Stamp(15, 3, 6, 7), Stamp(15, 4, 6, 7)},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        DeviceStamp s = c.from;
        c.step(s);
        SCOPED_TRACE(testing::Message() << int(c.from.Day) << "." << int(c.from.Month) << "." << int(c.from.Year));
        ExpectStamp(s, c.to.Day, c.to.Month, c.to.Year, c.to.Hour);
    }
    // Kind 0 steps a day, so 31.1 becomes 1.2. Kind 1 steps a month, so 1.2 becomes 1.3. Kind 2
    // leaves the stamp as it is.
    DeviceStamp s = Stamp(31, 1, 6, 0);
    StepStamp(s, 0);
    ExpectStamp(s, 1, 2, 6, 0);
    StepStamp(s, 1);
    ExpectStamp(s, 1, 3, 6, 0);
    StepStamp(s, 2);
    ExpectStamp(s, 1, 3, 6, 0);
}

TEST(DateSteps, DamagedMonthStillMovesOn)
{
    // Month 13 still rolls over: day 31 becomes 1 January of the next year. With month 0, day 5
    // simply becomes day 6.
    DeviceStamp s = Stamp(31, 13, 6, 0);
    NextDay(s);
    ExpectStamp(s, 1, 1, 7, 0);
    s = Stamp(5, 0, 6, 0);
    NextDay(s);
    EXPECT_EQ(s.Day, 6);
}

// Equal stamps count as not after. The comparison crosses the year end, so 31.12.06 23:00 is not
// after 1.1.07 0:00.
TEST(DateSteps, StampNotAfter)
{
    EXPECT_TRUE(StampNotAfter(Stamp(1, 2, 6, 0), Stamp(1, 2, 6, 0)));
    EXPECT_TRUE(StampNotAfter(Stamp(1, 2, 6, 0), Stamp(2, 2, 6, 0)));
    EXPECT_FALSE(StampNotAfter(Stamp(2, 2, 6, 0), Stamp(1, 2, 6, 0)));
    EXPECT_FALSE(StampNotAfter(Stamp(1, 2, 6, 1), Stamp(1, 2, 6, 0)));
    EXPECT_TRUE(StampNotAfter(Stamp(31, 12, 6, 23), Stamp(1, 1, 7, 0)));
    EXPECT_FALSE(StampNotAfter(Stamp(1, 1, 7, 0), Stamp(31, 12, 6, 23)));
}

// Unlike DeviceStamp, the year 2100 is not leap here but 2000 is. A month outside 1..12 leaves the
// date unchanged.
TEST(DateSteps, CalendarHourIsGregorian)
{
    struct Case
    {
        CalendarHour from;
        CalendarHour to;
    };
    // clang-format off
    const Case cases[] = {
        {{2032, 2, 28, 0}, {2032, 2, 29, 0}}, // leap year past 2028
        {{2033, 2, 28, 0}, {2033, 3, 1, 0}},
        {{2008, 2, 28, 0}, {2008, 2, 29, 0}},
        {{2100, 2, 28, 0}, {2100, 3, 1, 0}},
        {{2000, 2, 28, 0}, {2000, 2, 29, 0}},
        {{2006, 12, 31, 0}, {2007, 1, 1, 0}},
        {{2006, 13, 31, 0}, {2006, 13, 31, 0}}, // month outside 1..12 is left alone
    };
    // clang-format on
    for (const Case& c : cases)
    {
        CalendarHour h = c.from;
        NextDay(h);
        SCOPED_TRACE(testing::Message() << int{c.from.Year} << "-" << int(c.from.Month) << "-" << int(c.from.Day));
        EXPECT_EQ(int{h.Year}, int{c.to.Year});
        EXPECT_EQ(h.Month, c.to.Month);
        EXPECT_EQ(h.Day, c.to.Day);
    }
    CalendarHour h{2006, 12, 31, 23};
    NextHour(h);
    EXPECT_EQ(int{h.Year}, 2007);
    EXPECT_EQ(h.Month, 1);
    EXPECT_EQ(h.Day, 1);
    EXPECT_EQ(h.Hour, 0);
}

TEST(NameTables, ColumnNames)
{
    EXPECT_STREQ(g_astrCurrentDsNames[3], "Обрыв");
    EXPECT_STREQ(g_astrArchiveDsNames[4], "Доступ");
    EXPECT_STREQ(g_astrArchiveDsNames[11], "Уст.<BR>даты/врем.");
    EXPECT_STREQ(g_astrEventNames[8], "Доступ");
    EXPECT_STREQ(g_astrEventNames[9], "Сброс"); // the reading event has no column
    EXPECT_STREQ(g_astrEventNames[14], "Уст.<BR>даты/врем.");
}

TEST(Crc16, KnownFrames)
{
    // The well-known read of 10 registers at 0 from device 1: CRC C5 CD, low byte first.
    uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    EXPECT_EQ(AppendCrc16(frame, 6), 8u);
    EXPECT_EQ(frame[6], 0xC5);
    EXPECT_EQ(frame[7], 0xCD);
    EXPECT_TRUE(CheckCrc16(frame, 8));
    frame[3] ^= 1;
    EXPECT_FALSE(CheckCrc16(frame, 8));
    // Two bytes is too short to hold data plus a CRC, so the check fails.
    EXPECT_FALSE(CheckCrc16(frame, 2));
}

// Covers February of leap, common, century and 400-year years, plus one month of each length.
TEST(CivilCalendar, DaysInMonthFollowsTheGregorianCalendar)
{
    struct Case
    {
        uint16_t nYear;
        int nMonth;
        int nDays;
    };
    // clang-format off
    const Case cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2032, 2, 29},
        {2026, 4, 30}, {2026, 12, 31}, {2026, 1, 31}, {2026, 9, 30},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.nYear, c.nMonth), c.nDays) << c.nYear << "-" << c.nMonth;
}
