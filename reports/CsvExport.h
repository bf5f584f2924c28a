#pragma once
// Readings for other programs: daily.csv, monthly.csv, events.csv and current.csv.
// UTF-8, a header row, ISO 8601 dates, a point as the decimal separator, one record per
// row. The rows are those of the pages (the same selection, oldest first) with every
// column of the page and the raw diagnostic flag words; totals and averages are left
// out, a spreadsheet makes its own.

#include <string>
#include <vector>

#include "device/DeviceRecords.h"

// The text of each file. Daily and monthly take the page's date range.
std::string DailyCsv(const CorrectorImage& image, const DeviceStamp& from, const DeviceStamp& to);
std::string MonthlyCsv(const CorrectorImage& image, const DeviceStamp& from, const DeviceStamp& to);
// Daily or monthly rows of these records (header only when there are none).
std::string ArchiveRecordsCsv(const std::vector<ArchiveRecord>& records);
std::string EventsCsv(const CorrectorImage& image);
std::string EventRecordsCsv(const std::vector<EventRecord>& records);
std::string CurrentCsv(const CorrectorImage& image);

// One field as RFC 4180 wants it: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& strText);
