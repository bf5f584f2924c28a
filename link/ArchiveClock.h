#pragma once
// Whether an archive record claims a time the corrector's clock has not reached yet.

#include <cstdint>

#include "device/DeviceRecords.h"

// Seconds since 2000-01-01 00:00 on the corrector's plain civil calendar; -1 when the
// fields are no date and time at all.
int64_t DeviceSeconds(const DeviceStamp& stamp, int nMinute, int nSecond);

// A record of ring nArchive (kArchiveDaily, kArchiveMonthly, kArchiveEvents) stamped
// `when`, judged against the clock nClock (DeviceSeconds). A daily record names its gas
// day by a date (the hour is the report hour, whatever day the gas day ends on), so only
// a date after the clock's date is too late; a monthly record may carry any day of its
// month, so only a later month is; an event is too late by a second. Bytes that are no
// date are left to the order check.
bool StampAfterClock(int nArchive, const DeviceDateTime& when, int64_t nClock);
