/*
 * Turns the history into what the web pages and the API show, guarded by one mutex. Every public
 * method but Billing takes the mutex; Billing goes through Fleet and Archive, which take it one
 * call at a time. The fleet is cached in m_Fleet with the time it was gathered. FreshFleet gathers
 * it again, inside one history snapshot, when it is absent, kFleetLife seconds old or dated after
 * nNow, and then drops the pages FleetPage built from the old one. Dates are DeviceStamps with the
 * year as an offset from 2000 clamped to 0-255, turned into std::chrono days for arithmetic and
 * gap counting.
 */
#include "web/WebData.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "reports/ArchiveReport.h"

namespace {

using namespace std::chrono;

// The diagnostic situations (bits 0-3) and the service ones (8-15) of a record.
constexpr uint16_t kDiagnosticBits = 0xFF0F;

sys_days DaysOf(const DeviceStamp& stamp)
{
    // Needs a real calendar date: each caller here passes a stamp that ValidStamp accepted or one
    // that TodayStamp or AddDays built.
    return sys_days{year{2000 + stamp.Year} / month{stamp.Month} / day{stamp.Day}};
}

bool SameDate(const DeviceStamp& a, const DeviceStamp& b)
{
    return a.Day == b.Day && a.Month == b.Month && a.Year == b.Year;
}

} // namespace

FleetStatus StatusOf(const FleetRow& row)
{
    if (!row.bRun)
        return FleetStatus::None;
    return row.bOk ? FleetStatus::Ok : FleetStatus::Failed;
}

DeviceStamp TodayStamp(int64_t nNow)
{
    const time_t t = static_cast<time_t>(nNow);
    tm local{};
    localtime_r(&t, &local);
    // Years are clamped to 2000-2255, which is what a byte offset from 2000 can carry; the hour
    // field is 0.
    const int nYear = std::clamp(local.tm_year + 1900, 2000, 2255);
    return DeviceStamp{static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_mon + 1),
                       static_cast<uint8_t>(nYear - 2000), 0};
}

DeviceStamp AddDays(const DeviceStamp& stamp, int nDays)
{
    // sys_days arithmetic handles month lengths and leap years, so 2024-03-01 minus 1 day gives
    // 2024-02-29. The hour is carried over, and the year is clamped as in TodayStamp.
    const year_month_day ymd{DaysOf(stamp) + days{nDays}};
    const int nYear = std::clamp(static_cast<int>(ymd.year()), 2000, 2255);
    return DeviceStamp{static_cast<uint8_t>(static_cast<unsigned>(ymd.day())),
                       static_cast<uint8_t>(static_cast<unsigned>(ymd.month())), static_cast<uint8_t>(nYear - 2000),
                       stamp.Hour};
}

bool CWebData::FreshFleet(int64_t nNow, std::string& strError)
{
    // An m_nFleetAt of -1 (never gathered), or a nNow before it, forces a new gathering. Otherwise
    // the cache serves while it is younger than kFleetLife: gathered at 1000, a call at 1029 uses
    // it and one at 1030 gathers again.
    if (m_nFleetAt >= 0 && nNow - m_nFleetAt < kFleetLife && nNow >= m_nFleetAt)
        return true;
    std::vector<FleetRow> fresh;
    // On failure the old fleet and its pages stay, and the error is passed back.
    if (!GatherFleet(nNow, fresh, strError))
        return false;
    m_Fleet = std::move(fresh);
    m_nFleetAt = nNow;
    m_FleetPages.clear();
    return true;
}

bool CWebData::Fleet(int64_t nNow, std::vector<FleetRow>& rows, std::string& strError)
{
    std::lock_guard lock(m_Mutex);
    if (!FreshFleet(nNow, strError))
        return false;
    rows = m_Fleet;
    return true;
}

bool CWebData::FleetPage(const std::string& strKey, int64_t nNow,
                         const std::function<std::string(std::vector<FleetRow>&)>& make, std::string& strPage,
                         std::string& strError)
{
    std::lock_guard lock(m_Mutex);
    if (!FreshFleet(nNow, strError))
        return false;
    auto it = m_FleetPages.find(strKey);
    if (it == m_FleetPages.end())
    {
        // Any query makes a page: keep a bounded number of them.
        if (m_FleetPages.size() >= 64)
            m_FleetPages.clear();
        // make gets a copy because it may reorder the rows; the cache's order must stay as it is
        // for Fleet and for later pages.
        std::vector<FleetRow> rows = m_Fleet;
        it = m_FleetPages.emplace(strKey, make(rows)).first;
    }
    strPage = it->second;
    return true;
}

bool CWebData::GatherFleet(int64_t nNow, std::vector<FleetRow>& rows, std::string& strError)
{
    // One look at the history: no device half gathered before a merge and half after,
    // and one read transaction instead of one per query.
    if (!m_pHistory->BeginSnapshot(strError))
        return false;
    const bool bOk = GatherFleetOnce(nNow, rows, strError);
    m_pHistory->EndSnapshot();
    return bOk;
}

bool CWebData::GatherFleetOnce(int64_t nNow, std::vector<FleetRow>& rows, std::string& strError)
{
    rows.clear();
    std::vector<std::string> serials;
    if (!m_pHistory->ListSerials(serials, strError))
        return false;
    // The places of the runs of the last 40 days, each with its last outcome.
    std::vector<HistoryRun> runs;
    if (!m_pHistory->QueryRuns(nNow - 40 * 86400, false, runs, strError))
        return false;
    std::map<std::pair<std::string, std::string>, size_t> places;
    std::map<std::string, size_t> bySerial;
    for (const HistoryRun& run : runs) // oldest first: the last one stays
    {
        const auto key = std::make_pair(run.strNode, run.strDevice);
        auto it = places.find(key);
        if (it == places.end())
        {
            it = places.emplace(key, rows.size()).first;
            rows.emplace_back();
        }
        FleetRow& row = rows[it->second];
        row.strNode = run.strNode;
        row.strDevice = run.strDevice;
        // A run without a serial leaves the serial that an earlier run at the place gave, so the
        // row keeps the last corrector known there.
        if (!run.strSerial.empty())
            row.strSerial = run.strSerial;
        row.bRun = true;
        row.nLastRun = run.nStarted;
        row.bOk = run.bOk;
        row.strReason = run.strReason;
        row.nMisplaced = run.nMisplaced;
        row.bDrift = run.bClockOffset;
        row.nDrift = run.nClockOffset;
    }
    // A serial seen at two places maps to the later of their rows.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].strSerial.empty())
            bySerial[rows[i].strSerial] = i;

    const DeviceStamp today = TodayStamp(nNow);
    // Correctors of the history no recent run names: their last reading gives the place.
    for (const std::string& strSerial : serials)
    {
        if (bySerial.count(strSerial) != 0)
            continue;
        FleetRow row;
        row.strSerial = strSerial;
        std::vector<HistoryReadingRow> readings;
        // Readings are searched from 400 days before today to the end of tomorrow; with none
        // found, the row has a serial but no place.
        const DeviceStamp from = AddDays(today, -400);
        const DeviceStamp to = AddDays(today, 1);
        if (!m_pHistory->QueryReadings(strSerial, DeviceDateTime{from, 0, 0},
                                       DeviceDateTime{{to.Day, to.Month, to.Year, 23}, 59, 59}, readings, strError))
            return false;
        if (!readings.empty())
        {
            row.strNode = readings.back().strNode;
            row.strDevice = readings.back().strDevice;
        }
        bySerial[strSerial] = rows.size();
        rows.push_back(std::move(row));
    }

    std::vector<HistoryConflict> conflicts;
    std::vector<HistoryRejected> rejected;
    if (!m_pHistory->QueryConflicts({}, conflicts, strError) || !m_pHistory->QueryRejected({}, rejected, strError))
        return false;
    // Counted over everything the two queries return, only for serials that have a row.
    for (const HistoryConflict& c : conflicts)
        if (const auto it = bySerial.find(c.strSerial); it != bySerial.end())
            ++rows[it->second].nConflicts;
    for (const HistoryRejected& r : rejected)
        if (const auto it = bySerial.find(r.strSerial); it != bySerial.end())
            ++rows[it->second].nRejected;

    const DeviceStamp first30 = AddDays(today, -30);
    const DeviceStamp first7 = AddDays(today, -7);
    const DeviceStamp yesterday = AddDays(today, -1);
    std::vector<ArchiveRecord> records;
    for (FleetRow& row : rows)
    {
        if (row.strSerial.empty())
            continue;
        if (!m_pHistory->QueryArchive(row.strSerial, HistoryKind::Daily, first30, yesterday, records, strError))
            return false;
        std::set<sys_days> present30, present7;
        for (const ArchiveRecord& rec : records)
        {
            if (!ValidStamp(rec.Stamp))
                continue;
            const sys_days d = DaysOf(rec.Stamp);
            present30.insert(d);
            if (d >= DaysOf(first7))
            {
                present7.insert(d);
                // Only bits 0-3 and 8-15 of Flags are kept, as kDiagnosticBits selects.
                row.nFlagsWeek |= rec.Flags & kDiagnosticBits;
            }
            if (SameDate(rec.Stamp, yesterday))
                row.nFlagsDay |= rec.Flags & kDiagnosticBits;
        }
        // The windows run from today-30 (today-7) to yesterday, which is 30 (7) days, and the sets
        // hold each date once, so records on 28 distinct days of the 30 give nGaps30 = 2.
        row.nGaps30 = 30 - static_cast<int>(present30.size());
        row.nGaps7 = 7 - static_cast<int>(present7.size());
    }
    // Sorted by node, device and serial; rows with no place, which have an empty node, come first.
    std::sort(rows.begin(), rows.end(), [](const FleetRow& a, const FleetRow& b) {
        return std::tie(a.strNode, a.strDevice, a.strSerial) < std::tie(b.strNode, b.strDevice, b.strSerial);
    });
    return true;
}

bool CWebData::Archive(const std::string& strSerial, HistoryKind kind, const DeviceStamp& from, const DeviceStamp& to,
                       std::vector<ArchiveRecord>& records, std::string& strError)
{
    std::lock_guard lock(m_Mutex);
    if (!m_pHistory->QueryArchive(strSerial, kind, from, to, records, strError))
        return false;
    // One row per date, as the report pages choose them.
    KeepFirstOfEachDate(records, kind == HistoryKind::Daily ? rtDaily : rtMonthly);
    return true;
}

bool CWebData::Events(const std::string& strSerial, const DeviceStamp& from, const DeviceStamp& to,
                      std::vector<EventRecord>& records, std::string& strError)
{
    std::lock_guard lock(m_Mutex);
    // The last day is included whole: from 00:00:00 of from to 23:59:59 of to.
    return m_pHistory->QueryEvents(strSerial, DeviceDateTime{{from.Day, from.Month, from.Year, 0}, 0, 0},
                                   DeviceDateTime{{to.Day, to.Month, to.Year, 23}, 59, 59}, records, strError);
}

bool CWebData::Billing(int64_t nNow, int nYear, int nMonth, std::vector<BillingRow>& rows, std::string& strError)
{
    std::vector<FleetRow> fleet;
    if (!Fleet(nNow, fleet, strError))
        return false;
    // from and to span the whole month, from day 1 to DaysInMonth.
    const int nDays = DaysInMonth(nYear, nMonth);
    const DeviceStamp from{1, static_cast<uint8_t>(nMonth), static_cast<uint8_t>(nYear - 2000), 0};
    const DeviceStamp to{static_cast<uint8_t>(nDays), static_cast<uint8_t>(nMonth), static_cast<uint8_t>(nYear - 2000),
                         0};
    rows.clear();
    std::vector<ArchiveRecord> records;
    for (const FleetRow& device : fleet)
    {
        BillingRow row;
        row.strNode = device.strNode;
        row.strDevice = device.strDevice;
        row.strSerial = device.strSerial;
        // Each day starts missing, so a row without a serial stays all missing, with nMissing
        // equal to nDays.
        row.Days.assign(static_cast<size_t>(nDays), std::nullopt);
        if (!row.strSerial.empty())
        {
            if (!Archive(row.strSerial, HistoryKind::Daily, from, to, records, strError))
                return false;
            // Only records of this month with a day in range fill a slot, at index Day - 1; a
            // second record for the same day overwrites the first.
            for (const ArchiveRecord& rec : records)
                if (rec.Stamp.Month == nMonth && rec.Stamp.Year == nYear - 2000 && rec.Stamp.Day >= 1 &&
                    rec.Stamp.Day <= nDays)
                    row.Days[rec.Stamp.Day - 1u] = rec.Vc;
        }
        // nTotal sums Vc in 0.1 m3 over the present days; 29 present in a 31-day month leave
        // nMissing at 2.
        for (const auto& day : row.Days)
        {
            if (day)
                row.nTotal += *day;
            else
                ++row.nMissing;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

bool CWebData::Runs(int64_t nSince, std::vector<HistoryRun>& runs, std::string& strError)
{
    std::lock_guard lock(m_Mutex);
    return m_pHistory->QueryRuns(nSince, false, runs, strError);
}

bool CWebData::Known(const std::string& strSerial, std::string& strError)
{
    std::lock_guard lock(m_Mutex);
    // The fleet holds every serial of the history as it was gathered; only one that came
    // since then needs the history's list, a scan of every record.
    for (const FleetRow& row : m_Fleet)
        if (row.strSerial == strSerial)
            return true;
    std::vector<std::string> serials;
    if (!m_pHistory->ListSerials(serials, strError))
        return false;
    // binary_search is right only when ListSerials returns the serials in ascending order. When
    // ListSerials fails, the false comes with strError filled, which ApiDevice tells apart from an
    // unknown serial.
    return std::binary_search(serials.begin(), serials.end(), strSerial);
}
