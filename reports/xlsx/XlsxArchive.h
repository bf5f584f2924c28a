#pragma once
// Spreadsheets (.xlsx) of the archive records: numbers as numbers, stamps as dates,
// the heading row frozen. The rows are those of the pages, in the same order.

#include <functional>
#include <string>
#include <vector>

#include "device/DeviceRecords.h"

// Daily (bMonthly false) or monthly records to strPath; false with the reason in
// strError, and no file left behind.
bool WriteArchiveXlsx(const std::string& strPath, const std::vector<ArchiveRecord>& records, bool bMonthly,
                      std::string& strError);
bool WriteEventsXlsx(const std::string& strPath, const std::vector<EventRecord>& records, std::string& strError);

// The bytes of a book that a writer above puts into a file: written to a private
// temporary file and read back. False with the reason in strError.
bool XlsxBytes(const std::function<bool(const std::string&, std::string&)>& write, std::string& strBytes,
               std::string& strError);
