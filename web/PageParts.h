#pragma once
// What the page builders share: dates in queries, the period of a device page.

#include <string>

#include "device/DeviceRecords.h"
#include "web/Pages.h"

// YYYY-MM-DD in the years a corrector can stamp.
bool ParseIsoDate(const std::string& strText, DeviceStamp& stamp);
std::string IsoDate(const DeviceStamp& stamp);
// YYYY-MM; false when it is not a month of those years.
bool ParseIsoMonth(const std::string& strText, int& nYear, int& nMonth);

struct DevicePeriod
{
    std::string strSerial;
    int nType = 0; // rtDaily, rtMonthly or rtEvents
    DeviceStamp from{};
    DeviceStamp to{};
};
// The serial, the kind and the period of a request, with the defaults of a page that
// names none (the last 31 days; 12 months for the monthly archive). Empty when usable,
// else what is wrong.
std::string ReadPeriod(const PageParams& params, int64_t nNow, DevicePeriod& period);
// kind=...&from=...&to=... of the period, serial first, for links.
std::string PeriodQuery(const DevicePeriod& period);
const char* KindName(int nType);
