#pragma once
// Bodies of the daily, monthly and events archive reports, built from an image.
// bService: the program parameter that adds the eight service columns (12 instead of 4).

#include <string>
#include <vector>

#include "device/DeviceRecords.h"

enum ReportType : int
{
    rtDaily = 0,
    rtMonthly = 1,
    rtEvents = 2,
    rtSettings = 3,
    rtCurrent = 4,
};

enum ArchiveRowKind : int
{
    rkData = 0,
    rkTotals = 1,
    rkAverages = 2,
};

// A ring index word is usable when its slot (every bit but the wrap bit) lies inside
// the ring; anything else can only come from a damaged data file.
bool RingIndexValid(uint16_t nIndexWord, int nSlots);

// The whole body; false only for a type other than daily, monthly or events.
bool BuildArchiveReportBody(const CorrectorImage& image, int nType, const DeviceStamp& from, const DeviceStamp& to,
                            bool bService, std::string& strBody);
// The same pages from records however they were kept (an image, the history): the
// daily or monthly rows already chosen, one per date, oldest first; tech gives the
// serial number of the heading. False for a type other than daily or monthly.
bool BuildArchiveReportBody(const TechParams& tech, int nType, const DeviceStamp& from, const DeviceStamp& to,
                            const std::vector<ArchiveRecord>& records, bool bService, std::string& strBody);
bool BuildEventsReportBody(const TechParams& tech, const std::vector<EventRecord>& records, std::string& strBody);
// Of records in date order, the first of each day (daily) or month (monthly), as the
// page of an image shows them.
void KeepFirstOfEachDate(std::vector<ArchiveRecord>& records, int nType);
bool BuildArchiveHeading(std::string& strOut, const DeviceStamp& from, const DeviceStamp& to, int nType,
                         const CorrectorImage& image);
bool BuildArchiveHeading(std::string& strOut, const DeviceStamp& from, const DeviceStamp& to, int nType,
                         const TechParams& tech);
void BuildArchiveTableHeader(std::string& strOut, bool bService);
// The records of the daily or monthly report from..to, one per day or month, oldest
// first: the data rows of the page. Returns their number.
int SelectArchiveRecords(const CorrectorImage& image, int nType, DeviceStamp from, DeviceStamp to,
                         std::vector<ArchiveRecord>& records);
// The events archive, oldest first: the rows of the events page.
int SelectEventRecords(const CorrectorImage& image, std::vector<EventRecord>& records);
// Data rows, then the totals and averages rows; returns the number of data rows.
int BuildArchiveRows(const CorrectorImage& image, int nType, std::string& strOut, DeviceStamp from, DeviceStamp to,
                     bool bService);
int BuildArchiveRows(const std::vector<ArchiveRecord>& records, std::string& strOut, bool bService);
// Totals rows carry the V and Vc sums, averages rows the means, in the record's fields.
bool FormatArchiveRow(const ArchiveRecord& row, std::string& strOut, int nKind, bool bService);
// Whole events archive, oldest first; returns the number of rows.
int BuildEventsTable(const CorrectorImage& image, std::string& strOut);
int BuildEventsTable(const std::vector<EventRecord>& records, std::string& strOut);
