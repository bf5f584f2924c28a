#pragma once
// What the pages show, gathered from a history opened for reading: the fleet (every
// place and corrector the history knows, with its last run), one device's records, the
// month's billing sheet and the runs. One history connection serves every request in
// turn; the fleet is gathered at most once every kFleetLife seconds.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/ArchiveRing.h"
#include "history/History.h"

struct FleetRow
{
    std::string strNode;
    std::string strDevice;
    std::string strSerial; // empty when no corrector was ever identified there
    bool bRun = false;     // a kept run outcome exists for this row
    int64_t nLastRun = 0;  // seconds since 1970 UTC
    bool bOk = false;
    std::string strReason;
    int nGaps7 = -1; // days without a daily record among the last 7 (30); -1 without serial
    int nGaps30 = -1;
    int nMisplaced = 0; // of the last run
    int nRejected = 0;  // kept apart for this serial, ever
    int nConflicts = 0;
    // Diagnostic situations (bits 0-3) and service ones (8-15) of the daily records of
    // the last day / week, as a record's Flags.
    uint16_t nFlagsDay = 0;
    uint16_t nFlagsWeek = 0;
    bool bDrift = false;
    int64_t nDrift = 0; // the corrector's clock minus the collector's at the last run, s
};

enum class FleetStatus
{
    Ok,
    Failed,
    None,
};
FleetStatus StatusOf(const FleetRow& row);

struct BillingRow
{
    std::string strNode;
    std::string strDevice;
    std::string strSerial;
    std::vector<std::optional<int32_t>> Days; // Vс of each day of the month, 0.1 m3; empty optional: missing
    int64_t nTotal = 0;                       // of the days present
    int nMissing = 0;
};

// Dates count in the server's local time zone: "the last 7 days" are the 7 before today.
DeviceStamp TodayStamp(int64_t nNow);
DeviceStamp AddDays(const DeviceStamp& stamp, int nDays);

constexpr int64_t kFleetLife = 30;

class CWebData
{
public:
    explicit CWebData(std::unique_ptr<IHistory> pHistory) : m_pHistory(std::move(pHistory)) {}

    // Every row, in place order; from the cache when it is young enough.
    bool Fleet(int64_t nNow, std::vector<FleetRow>& rows, std::string& strError);
    // A page made from the fleet by make (it may reorder the rows it is given), kept
    // under strKey as long as the fleet it was made from.
    bool FleetPage(const std::string& strKey, int64_t nNow,
                   const std::function<std::string(std::vector<FleetRow>&)>& make, std::string& strPage,
                   std::string& strError);
    bool Archive(const std::string& strSerial, HistoryKind kind, const DeviceStamp& from, const DeviceStamp& to,
                 std::vector<ArchiveRecord>& records, std::string& strError);
    bool Events(const std::string& strSerial, const DeviceStamp& from, const DeviceStamp& to,
                std::vector<EventRecord>& records, std::string& strError);
    bool Billing(int64_t nNow, int nYear, int nMonth, std::vector<BillingRow>& rows, std::string& strError);
    bool Runs(int64_t nSince, std::vector<HistoryRun>& runs, std::string& strError);
    bool Known(const std::string& strSerial, std::string& strError);

private:
    bool GatherFleet(int64_t nNow, std::vector<FleetRow>& rows, std::string& strError);
    bool GatherFleetOnce(int64_t nNow, std::vector<FleetRow>& rows, std::string& strError);
    bool FreshFleet(int64_t nNow, std::string& strError);

    std::mutex m_Mutex;
    std::unique_ptr<IHistory> m_pHistory;
    std::vector<FleetRow> m_Fleet;
    int64_t m_nFleetAt = -1;
    std::map<std::string, std::string> m_FleetPages;
};
