/*
 * Tests the device clock arithmetic. DeviceSeconds turns a device stamp into seconds counted from
 * 1 January of year 0, which is taken as 2000, and returns -1 for any impossible field.
 * StampAfterClock decides per archive kind whether a record's stamp lies beyond the device clock.
 * At builds a DeviceDateTime from plain numbers, and Clock feeds it to DeviceSeconds so both sides
 * of each case use the same count.
 */
#include "link/ArchiveClock.h"

#include <gtest/gtest.h>

#include "link/LinkOp.h"

namespace {

DeviceDateTime At(int nDay, int nMonth, int nYear, int nHour, int nMinute = 0, int nSecond = 0)
{
    return {{static_cast<uint8_t>(nDay), static_cast<uint8_t>(nMonth), static_cast<uint8_t>(nYear),
             static_cast<uint8_t>(nHour)},
            static_cast<uint8_t>(nMinute),
            static_cast<uint8_t>(nSecond)};
}

int64_t Clock(const DeviceDateTime& when)
{
    return DeviceSeconds(when.Stamp, when.Minute, when.Second);
}

TEST(ArchiveClockTest, DeviceSecondsCountsTheCivilCalendar)
{
    EXPECT_EQ(DeviceSeconds({1, 1, 0, 0}, 0, 0), 0);
    // 28 February to 1 March spans two days in 2008 and one in 2009, so leap years must be
    // handled.
    EXPECT_EQ(DeviceSeconds({1, 3, 8, 0}, 0, 0) - DeviceSeconds({28, 2, 8, 0}, 0, 0), 2 * 86400); // 2008 leap
    EXPECT_EQ(DeviceSeconds({1, 3, 9, 0}, 0, 0) - DeviceSeconds({28, 2, 9, 0}, 0, 0), 86400);
    EXPECT_EQ(DeviceSeconds({1, 3, 0, 0}, 0, 0), (31 + 29) * 86400); // 2000 leap
    // A day 30 of February, day 0, month 13, hour 24 and an all-0xFF stamp each yield -1.
    for (const DeviceStamp bad : {DeviceStamp{30, 2, 9, 0}, DeviceStamp{0, 1, 9, 0}, DeviceStamp{1, 13, 9, 0},
                                  DeviceStamp{1, 1, 9, 24}, DeviceStamp{0xFF, 0xFF, 0xFF, 0xFF}})
        EXPECT_EQ(DeviceSeconds(bad, 0, 0), -1) << int{bad.Day} << "." << int{bad.Month} << " " << int{bad.Hour};
    // Minute 60 is invalid as well.
    EXPECT_EQ(DeviceSeconds({1, 1, 9, 0}, 60, 0), -1);
}

TEST(ArchiveClockTest, ARecordIsLateOnlyPastItsPeriod)
{
    struct Case
    {
        const char* pszWhat;
        int nArchive;
        DeviceDateTime when;
        DeviceDateTime clock;
        bool bLate;
    };
    // Clock: 6 March 2026, 10:00:05 (report hour 10).
    const DeviceDateTime now = At(6, 3, 26, 10, 0, 5);
    // Daily records are late only when dated after the clock's day, monthly only after the clock's
    // month, and events after the clock's second. At 10:00:05 on 6 March a daily record stamped 6
    // March 23:00 is not late, but 7 March 00:00 is.
    const Case cases[] = {
        {"gas day that just closed, named by its start", kArchiveDaily, At(5, 3, 26, 10), now, false},
        {"gas day named by the day it ends", kArchiveDaily, At(6, 3, 26, 10), now, false},
        {"gas day dated today, hour after the clock", kArchiveDaily, At(6, 3, 26, 23), now, false},
        {"gas day dated tomorrow", kArchiveDaily, At(7, 3, 26, 0), now, true},
        {"daily record next year", kArchiveDaily, At(1, 1, 27, 10), now, true},
        {"daily record across a month end", kArchiveDaily, At(1, 4, 26, 10), At(31, 3, 26, 23, 59, 59), true},
        {"month that just closed, stamped on the 1st", kArchiveMonthly, At(1, 2, 26, 10), now, false},
        {"month stamped on its last day", kArchiveMonthly, At(28, 2, 26, 10), now, false},
        {"the running month, a later day", kArchiveMonthly, At(31, 3, 26, 23), now, false},
        {"next month", kArchiveMonthly, At(1, 4, 26, 10), now, true},
        {"month across a year end", kArchiveMonthly, At(1, 1, 27, 10), At(31, 12, 26, 23, 59, 59), true},
        {"event at the clock's second", kArchiveEvents, now, now, false},
        {"event a second later", kArchiveEvents, At(6, 3, 26, 10, 0, 6), now, true},
        {"event later the same day", kArchiveEvents, At(6, 3, 26, 11), now, true},
        {"no date: left to the order check", kArchiveDaily, At(32, 3, 26, 10), now, false},
        {"event no date", kArchiveEvents, At(6, 3, 26, 10, 61), now, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StampAfterClock(c.nArchive, c.when, Clock(c.clock)), c.bLate) << c.pszWhat;
    // Without a clock read nothing is late.
    EXPECT_FALSE(StampAfterClock(kArchiveEvents, At(1, 1, 255, 0), -1));
}

} // namespace
