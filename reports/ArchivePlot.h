#pragma once
// What the plots of the daily and monthly archives draw: one point per date of the
// period, made from the very rows the report page lists, so the picture and the page
// never disagree. A date without a row, and a temperature the page prints as "-----",
// are gaps, never zeros.

#include <string>
#include <vector>

#include "device/DeviceRecords.h"

struct PlotPoint
{
    DeviceStamp Date{};  // the day (daily) or the month (monthly, day 1), hour 0
    bool bRow = false;   // the page has a row for this date
    double dV = 0.0;     // m3
    double dVc = 0.0;    // m3
    bool bT = false;     // a temperature was measured
    double dT = 0.0;     // °C
    double dP = 0.0;     // bar
    uint16_t nFlags = 0; // the diagnostic situations of the day (bits 0..3)
};

struct ArchivePlotData
{
    int nType = 0; // rtDaily or rtMonthly
    DeviceStamp From{};
    DeviceStamp To{};
    std::string strSerial;
    std::vector<PlotPoint> Points; // every date from..to, oldest first
};

// Longest period a plot takes: the dates of the picker's whole range would be some
// 93,000 points, far past anything a window can show.
constexpr int kMaxPlotPoints = 20 * 366;

// The plot of the page rows (as SelectArchiveRecords or the history give them, one per
// date, oldest first) over from..to. Monthly periods run from the first of from's month
// to to's month. A period past kMaxPlotPoints is cut at that many dates.
ArchivePlotData BuildArchivePlot(const TechParams& tech, int nType, DeviceStamp from, DeviceStamp to,
                                 const std::vector<ArchiveRecord>& rows);
// The names of the diagnostic situations set in nFlags, joined by ", ".
std::string PlotFlagNames(uint16_t nFlags);
