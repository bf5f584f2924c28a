#pragma once
// The daily and monthly page rows of a corrector over any period, from the history and,
// for the dates the history does not hold (an image not merged yet, a data file), from
// an image. What the window's pages and plots are built from when a history is kept.

#include <string>
#include <vector>

#include "device/DeviceRecords.h"
#include "history/History.h"

// Rows of type nType (rtDaily or rtMonthly) from..to, one per date, oldest first: the
// history's first record of each date, else the image row of that date. imageRows are
// the image's rows of the same period (SelectArchiveRecords). False with the reason in
// strError when the history could not be read.
bool HistoryArchiveRows(IHistory& history, const std::string& strSerial, int nType, const DeviceStamp& from,
                        const DeviceStamp& to, const std::vector<ArchiveRecord>& imageRows,
                        std::vector<ArchiveRecord>& rows, std::string& strError);

// Widens the daily and monthly extents (aExtents[0] and [1]) to the dates the history
// holds for this serial number. False with the reason in strError when it could not be
// read; the extents are then left as they were.
bool WidenExtentsByHistory(IHistory& history, const std::string& strSerial, ArchiveExtent* aExtents,
                           std::string& strError);
