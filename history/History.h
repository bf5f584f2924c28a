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
#include <functional>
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
    std::string strSerial;
    HistoryKind Kind = HistoryKind::Daily;
    int64_t nKey = 0;       // the record's time stamp as YYYYMMDDhhmmss
    std::string strKept;    // bytes of the record that stays in the history
    std::string strOffered; // bytes of the record that came later
};

// A record whose date or time is outside the calendar: it has no key, so it is kept
// apart as it came rather than under some other record's key.
struct HistoryRejected
{
    std::string strSerial;
    HistoryKind Kind = HistoryKind::Daily;
    std::string strBytes;
    std::string strNode; // where it was read
    std::string strDevice;
    int64_t nStoredAt = 0; // when it came, seconds since 1970 UTC
};

struct HistoryMergeResult
{
    int nNew = 0;       // records (and the reading itself) not seen before
    int nSame = 0;      // already there with the same bytes
    int nConflicts = 0; // already there with other bytes: kept aside
    int nRejected = 0;  // without a valid date: kept apart, not merged
    // The place this corrector was read at before, when this reading is its first at
    // this place ("NODE/DEVICE"); empty otherwise.
    std::string strMovedFrom;
};

// One device's outcome of one collecting run, as a fleet overview lists it.
struct HistoryRun
{
    int64_t nStarted = 0; // when the device's reading began, seconds since 1970 UTC
    std::string strNode;
    std::string strDevice;
    std::string strSerial; // empty when the corrector was never reached or gave none
    std::string strChannel;
    bool bOk = false;
    std::string strReason; // why it failed, or what was noted when it did not
    int nNew = 0;          // records new to the history
    int nMisplaced = 0;    // archive records dated out of place
    int nRejected = 0;
    int nConflicts = 0;
    int nRequests = 0;
    double dSeconds = 0.0;
    bool bClockOffset = false; // the corrector's clock was read
    int64_t nClockOffset = 0;  // its clock minus the collector's at connect, seconds
};

// How a history is opened: Write merges (and creates a new one), Read only queries
// and never changes a byte of it, nor creates it.
enum class HistoryAccess
{
    Write,
    Read,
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
    // Conflicts kept for this corrector (every one when strSerial is empty), in the order
    // they came.
    virtual bool QueryConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                                std::string& strError) = 0;
    // Records kept apart as undatable, for this corrector or every one, as they came.
    virtual bool QueryRejected(const std::string& strSerial, std::vector<HistoryRejected>& rejected,
                               std::string& strError) = 0;
    // The serial numbers read at NODE/DEVICE, the one whose reading was stored last first;
    // empty when never.
    virtual bool FindSerials(const std::string& strNode, const std::string& strDevice,
                             std::vector<std::string>& serials, std::string& strError) = 0;
    // Every serial number the history holds, sorted.
    virtual bool ListSerials(std::vector<std::string>& serials, std::string& strError) = 0;

    // The queries between BeginSnapshot and EndSnapshot all see the history as it was at
    // the first of them, nothing a merge stores in between. Only around queries.
    virtual bool BeginSnapshot(std::string& strError) = 0;
    virtual void EndSnapshot() = 0;

    // Keeps devices' outcomes of a run, all in one transaction.
    virtual bool RecordRuns(const std::vector<HistoryRun>& runs, std::string& strError) = 0;
    bool RecordRun(const HistoryRun& run, std::string& strError) { return RecordRuns({run}, strError); }
    // The outcomes kept since nSince (seconds since 1970 UTC), oldest first; only the
    // failed ones when bFailedOnly.
    virtual bool QueryRuns(int64_t nSince, bool bFailedOnly, std::vector<HistoryRun>& runs, std::string& strError) = 0;
};

// The schema version this program writes. A history of an older one is brought to it
// when opened for writing (in one transaction, every row kept); a newer one is refused
// and left as it is.
constexpr int kHistorySchemaVersion = 3;

// Opens the history at strLocation: "postgresql://..." or "postgres://..." (any letter
// case) for a PostgreSQL server, else a plain path of an SQLite file (no "file:" URIs).
// For writing a history that does not exist yet is created; for reading it is an error.
// Nothing is written before the schema is known: a file that is no history or of a
// newer schema is refused untouched. Null with the reason in strError (UTF-8, any
// password masked).
std::unique_ptr<IHistory> OpenHistory(const std::string& strLocation, std::string& strError,
                                      HistoryAccess access = HistoryAccess::Write);

// The location as it may be shown: every password it holds becomes "***", whether
// in the user info of a URL, a password= parameter or a key=value connection string.
std::string ShownHistoryLocation(const std::string& strLocation);
// strText (a server's message about strLocation) with the location and every password
// it holds, or any piece of one, replaced by "***".
std::string WithoutSecrets(const std::string& strText, const std::string& strLocation);

// Where the history's own messages go (a server's notices), one line each; standard
// error until a program sets its log.
void SetHistoryLog(std::function<void(const std::string&)> log);
void HistoryLog(const std::string& strLine);

// True for a serial number a history can keep a corrector under: not blank, no
// control characters.
bool UsableSerial(const std::string& strSerial);

// True when the stamp is a date (and hour) of the calendar.
bool ValidStamp(const DeviceStamp& stamp);
bool ValidDateTime(const DeviceDateTime& stamp);

// The reading in an image: its serial number, its clock, the current values (when
// read), the settings and, when the archive was read, the rings oldest first.
HistoryReading ReadingFromImage(const CorrectorImage& image, const std::string& strNode, const std::string& strDevice);
