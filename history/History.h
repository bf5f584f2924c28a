#pragma once
// The history: every record ever read from the correctors, kept per corrector serial
// number and never deleted. A reading (what one connection brought: the daily, monthly
// and events rings, the current values and the settings) is merged in one transaction.
// A record is keyed by the serial number and its own time stamp; merging the same
// record again adds nothing, and a record under a taken key with other bytes is kept
// aside as a conflict (the first one stays where it is).
//
//   std::string strError;
//   auto pHistory = OpenHistory("/srv/kvelmar/history.sqlite", strError); // or "postgresql://..."
//   HistoryMergeResult result;
//   if (!pHistory || !pHistory->Merge(ReadingFromImage(image, "Node", "Device"), result, strError)) ...
//   std::vector<ArchiveRecord> days;
//   pHistory->QueryArchive(strSerial, HistoryKind::Daily, from, to, days, strError);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceRecords.h"

// What a history keeps. Daily and monthly hold ArchiveRecord bytes, events EventRecord
// bytes, readings the current values and settings of each reading.
enum class HistoryKind : int
{
    Daily = 0,
    Monthly = 1,
    Events = 2,
    Readings = 3,
};

// One reading as the history takes it.
struct HistoryReading
{
    std::string strSerial; // the corrector's serial number (UTF-8, as on the pages)
    std::string strNode;   // where it was read; informative, may be empty
    std::string strDevice;
    TechParams Tech{}; // Tech.Clock: the corrector's clock at the reading, the reading's key
    DeviceSettings Settings{};
    CurrentValues Current{};
    IndicationParams Indication{};
    bool bCurrent = false; // Current holds values read this time
    // Oldest first, as the pages list them; empty when the archive was not read.
    std::vector<ArchiveRecord> Daily;
    std::vector<ArchiveRecord> Monthly;
    std::vector<EventRecord> Events;
};

// Current values and settings of one stored reading, for plots and for page headings.
struct HistoryReadingRow
{
    TechParams Tech{};
    DeviceSettings Settings{};
    CurrentValues Current{};
    IndicationParams Indication{};
    bool bCurrent = false;
    std::string strNode;
    std::string strDevice;
};

// A record that came under a taken key with other bytes.
struct HistoryConflict
{
    HistoryKind Kind = HistoryKind::Daily;
    int64_t nKey = 0;       // the record's time stamp as YYYYMMDDhhmmss
    std::string strKept;    // bytes of the record that stays in the history
    std::string strOffered; // bytes of the record that came later
};

struct HistoryMergeResult
{
    int nNew = 0;       // records (and the reading itself) not seen before
    int nSame = 0;      // already there with the same bytes
    int nConflicts = 0; // already there with other bytes: kept aside
};

class IHistory
{
public:
    virtual ~IHistory() = default;

    // One transaction: all of the reading or nothing. False with the reason in strError
    // (UTF-8) when it could not be stored; result is then zero.
    virtual bool Merge(const HistoryReading& reading, HistoryMergeResult& result, std::string& strError) = 0;

    // Daily or monthly records whose stamps lie in from..to (dates only: the hour is not
    // compared; monthly compares year and month), oldest first. When one date holds
    // records of several report hours, each is returned in stamp order.
    virtual bool QueryArchive(const std::string& strSerial, HistoryKind kind, const DeviceStamp& from,
                              const DeviceStamp& to, std::vector<ArchiveRecord>& records, std::string& strError) = 0;
    // Events from..to (both included, to the second), oldest first.
    virtual bool QueryEvents(const std::string& strSerial, const DeviceDateTime& from, const DeviceDateTime& to,
                             std::vector<EventRecord>& records, std::string& strError) = 0;
    // Readings whose corrector clock lies in from..to, oldest first.
    virtual bool QueryReadings(const std::string& strSerial, const DeviceDateTime& from, const DeviceDateTime& to,
                               std::vector<HistoryReadingRow>& rows, std::string& strError) = 0;
    // Conflicts kept for this corrector, in the order they came.
    virtual bool QueryConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                                std::string& strError) = 0;
    // The serial numbers last read at NODE/DEVICE (newest reading first); empty when never.
    virtual bool FindSerials(const std::string& strNode, const std::string& strDevice,
                             std::vector<std::string>& serials, std::string& strError) = 0;
    // Every serial number the history holds, sorted.
    virtual bool ListSerials(std::vector<std::string>& serials, std::string& strError) = 0;
};

// The schema version this program writes; a history of a newer one is refused.
constexpr int kHistorySchemaVersion = 1;

// Opens (creating when absent) the history at strLocation: "postgresql://..." or
// "postgres://..." for a PostgreSQL server, anything else a path of an SQLite file.
// Null with the reason in strError (UTF-8) when it cannot be opened or is of a newer
// schema.
std::unique_ptr<IHistory> OpenHistory(const std::string& strLocation, std::string& strError);

// The location as it may be shown: a password in a server URL becomes "***".
std::string ShownHistoryLocation(const std::string& strLocation);

// The reading in an image: its serial number, its clock, the current values (when
// read), the settings and, when the archive was read, the rings oldest first.
HistoryReading ReadingFromImage(const CorrectorImage& image, const std::string& strNode, const std::string& strDevice);
