#pragma once
// The corrector's clock: whole seconds since 2000-01-01 00:00, its own epoch. The
// corrector knows no time zones and no daylight saving; its calendar is the plain
// civil one (the year byte counts from 2000, so every fourth year is a leap year).

#include <cstdint>
#include <string>

#include "device/DeviceRecords.h"

using SimSeconds = int64_t;

constexpr SimSeconds kSecondsPerHour = 3600;
constexpr SimSeconds kSecondsPerDay = 86400;
// The last moment the one-byte year can hold (2255-12-31 23:59:59).
constexpr SimSeconds kLastSimSecond = 8066044799LL;

// Days since 2000-01-01 for a civil date, and back.
int64_t DaysFromCivil(int nYear, int nMonth, int nDay);
void CivilFromDays(int64_t nDays, int& nYear, int& nMonth, int& nDay);

// Floor division, for times before a day or hour boundary.
int64_t FloorDiv(int64_t a, int64_t b);

DeviceDateTime ToDeviceDateTime(SimSeconds t);
SimSeconds ToSimSeconds(const DeviceDateTime& dt);
bool IsValidDeviceDateTime(const DeviceDateTime& dt);

// "YYYY-MM-DD HH:MM:SS" (a 'T' between date and time is accepted too).
bool ParseClockText(const std::string& strText, SimSeconds& t);
std::string FormatSimTime(SimSeconds t);
// The local wall clock of this machine, as the corrector would show it.
SimSeconds LocalNow();

// Monotonic microseconds for line timing (never goes back with the wall clock).
int64_t MonotonicUs();
