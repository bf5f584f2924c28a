#pragma once
// Ring arithmetic, archive extents and the date steps used by the reports.

#include "device/DeviceRecords.h"

constexpr int kDailyLast = kDailySlots - 1;     // 63
constexpr int kMonthlyLast = kMonthlySlots - 1; // 15
constexpr int kEventsLast = kEventSlots - 1;    // 127

int NextSlot(int slot, int last);
int PrevSlot(int slot, int last);

// Fills m_Extents from m_Indexes and the records; always succeeds.
void ComputeExtents(CorrectorImage& image);

// Corrector calendar: February has 29 days when the year byte divides by 4.
void NextHour(DeviceStamp& stamp);
void NextDay(DeviceStamp& stamp);
void NextMonth(DeviceStamp& stamp);
void StepStamp(DeviceStamp& stamp, int mode); // 0 next day, 1 next month
bool StampNotAfter(const DeviceStamp& a, const DeviceStamp& b);

// The civil calendar (the report dialogs, the history, the web pages): Gregorian leap
// years. DaysInMonth is 28..31; 28 for a month outside 1..12, the length every month has
// at least.
bool IsLeapYear(int nYear);
int DaysInMonth(int nYear, int nMonth);
void NextHour(CalendarHour& hour);
void NextDay(CalendarHour& hour);
