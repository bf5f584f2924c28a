// The JSON API: the same data as the pages, for other systems. Numbers in the units
// of the pages (m3, degrees C, bar); a missing day is null, never zero.

#include <tuple>

#include <nlohmann/json.hpp>

#include "device/RegisterMap.h"
#include "platform/FormatText.h"
#include "reports/ArchiveReport.h"
#include "web/PageParts.h"
#include "web/Pages.h"
#include "web/WebData.h"
#include "web/WebTexts.h"

namespace {

using nlohmann::json;

// Every answer passes through here as compact JSON with non-ASCII kept as UTF-8; invalid UTF-8 is
// replaced instead of making dump throw.
PageResult Json(const json& value, int nStatus = 200)
{
    PageResult result;
    result.nStatus = nStatus;
    result.strType = "application/json";
    // Bytes that are no UTF-8 (a serial as a corrector gave it) come out replaced.
    result.strBody = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return result;
}

PageResult JsonError(int nStatus, const std::string& strText)
{
    // The body is one field, {"error": text}, sent with the given status.
    return Json(json{{"error", strText}}, nStatus);
}

// Prints with the page's decimals and reads the text back, so the JSON number is rounded as the
// page shows it: 1234 * 0.01 at 2 decimals gives 12.34.
json Round(double dValue, int nDecimals)
{
    // The decimals the pages print, as a number.
    return std::stod(FormatText("%.*f", nDecimals, dValue));
}

} // namespace

PageResult ApiFleet(CWebData& data, int64_t nNow)
{
    std::vector<FleetRow> rows;
    std::string strError;
    // Answers 503 when the fleet cannot be gathered from the history.
    if (!data.Fleet(nNow, rows, strError))
        return JsonError(503, strError);
    json devices = json::array();
    for (const FleetRow& row : rows)
    {
        const FleetStatus status = StatusOf(row);
        // status is "none" for a row without a kept run. Alarm flags keep bits 0-3, and service
        // flags keep bits 8-15 shifted down, so 0x0305 gives alarm 5 and service 3. A row without
        // a serial keeps gap counts of -1, which are sent as null.
        json item{{"node", row.strNode},
                  {"device", row.strDevice},
                  {"serial", row.strSerial},
                  {"status", status == FleetStatus::Ok       ? "ok"
                             : status == FleetStatus::Failed ? "failed"
                                                             : "none"},
                  {"last_run", row.bRun ? json(IsoTimeText(row.nLastRun)) : json()},
                  {"reason", row.strReason},
                  {"days_missing_7", row.nGaps7 < 0 ? json() : json(row.nGaps7)},
                  {"days_missing_30", row.nGaps30 < 0 ? json() : json(row.nGaps30)},
                  {"misplaced", row.nMisplaced},
                  {"rejected", row.nRejected},
                  {"conflicts", row.nConflicts},
                  {"alarm_flags_day", row.nFlagsDay & 0x0F},
                  {"alarm_flags_week", row.nFlagsWeek & 0x0F},
                  {"service_flags_day", row.nFlagsDay >> 8},
                  {"service_flags_week", row.nFlagsWeek >> 8},
                  {"clock_drift_s", row.bDrift ? json(row.nDrift) : json()}};
        devices.push_back(std::move(item));
    }
    return Json(json{{"devices", std::move(devices)}});
}

PageResult ApiDevice(CWebData& data, const PageParams& params, int64_t nNow)
{
    DevicePeriod period;
    // A period that ReadPeriod cannot read answers 400 with its reason.
    if (const std::string strWhy = ReadPeriod(params, nNow, period); !strWhy.empty())
        return JsonError(400, strWhy);
    std::string strError;
    if (!data.Known(period.strSerial, strError))
        return strError.empty() ? JsonError(404, web_text::kUnknownDevice) : JsonError(503, strError);
    json out{{"serial", period.strSerial},
             {"kind", KindName(period.nType)},
             {"from", IsoDate(period.from)},
             {"to", IsoDate(period.to)}};
    if (period.nType == rtEvents)
    {
        std::vector<EventRecord> events;
        if (!data.Events(period.strSerial, period.from, period.to, events, strError))
            return JsonError(503, strError);
        json rows = json::array();
        for (const EventRecord& ev : events)
        {
            const DeviceStamp& s = ev.Stamp.Stamp;
            // The year is an offset from 2000, and the time is written without a zone offset.
            rows.push_back(json{{"time", FormatText("%04d-%02d-%02dT%02d:%02d:%02d", 2000 + s.Year, s.Month, s.Day,
                                                    s.Hour, ev.Stamp.Minute, ev.Stamp.Second)},
                                {"alarm_events", ev.AlarmEvents},
                                {"service_events", ev.ServiceEvents}});
        }
        out["events"] = std::move(rows);
        return Json(out);
    }
    std::vector<ArchiveRecord> records;
    const bool bMonthly = period.nType == rtMonthly;
    if (!data.Archive(period.strSerial, bMonthly ? HistoryKind::Monthly : HistoryKind::Daily, period.from, period.to,
                      records, strError))
        return JsonError(503, strError);
    // Every day (month) of the period, those without a record as null: a plot shows
    // them as gaps.
    json rows = json::array();
    size_t nNext = 0;
    DeviceStamp cursor = period.from;
    // Months start on day 1 so that each row stands for a whole month.
    if (bMonthly)
        cursor.Day = 1;
    // The guard bounds the walk to 40000 rows whatever the period.
    for (int nGuard = 0; nGuard < 40000; ++nGuard)
    {
        // For months the day is compared as 0, so only year and month decide: monthly from
        // 2024-01-15 to 2024-03-02 gives rows 2024-01, 2024-02 and 2024-03.
        const bool bPast = std::make_tuple(cursor.Year, cursor.Month, bMonthly ? 0 : cursor.Day) >
                           std::make_tuple(period.to.Year, period.to.Month, bMonthly ? 0 : period.to.Day);
        if (bPast)
            break;
        const std::string strDate = bMonthly ? IsoDate(cursor).substr(0, 7) : IsoDate(cursor);
        json row{{"date", strDate}};
        // A record is taken only when the next unused one has the cursor's date. Otherwise this
        // date is marked missing, and that record is tried again against the next date.
        if (nNext < records.size() && records[nNext].Stamp.Year == cursor.Year &&
            records[nNext].Stamp.Month == cursor.Month && (bMonthly || records[nNext].Stamp.Day == cursor.Day))
        {
            const ArchiveRecord& rec = records[nNext++];
            row["hour"] = rec.Stamp.Hour;
            // Stored integers become page units: t in 0.01 degrees C with kNoTemperature as null,
            // V and Vc in 0.1 m3, and P, Pb and K in thousandths. For example, Vc 12345 gives
            // 1234.5.
            row["t"] = rec.t == kNoTemperature ? json() : Round(rec.t * 0.01, 2);
            row["V"] = Round(rec.V * 0.1, 1);
            row["Vc"] = Round(rec.Vc * 0.1, 1);
            row["P"] = Round(rec.P * 0.001, 3);
            row["Pb"] = Round(rec.Pb * 0.001, 3);
            row["K"] = Round(rec.K * 0.001, 3);
            row["flags"] = rec.Flags;
        }
        else
            row["missing"] = true;
        rows.push_back(std::move(row));
        if (bMonthly)
        {
            cursor.Month = static_cast<uint8_t>(cursor.Month == 12 ? 1 : cursor.Month + 1);
            if (cursor.Month == 1)
            {
                // The year is a byte offset from 2000; at 255 the increment would wrap to 0, so
                // the walk ends at 2255-12.
                if (cursor.Year == 255)
                    break;
                ++cursor.Year;
            }
        }
        else
        {
            const DeviceStamp next = AddDays(cursor, 1);
            // Stops when the next date's year is smaller or its day and month equal the cursor's,
            // so the walk never goes on from a date that did not advance.
            if (next.Year < cursor.Year || (next.Day == cursor.Day && next.Month == cursor.Month))
                break;
            cursor = next;
        }
    }
    out["records"] = std::move(rows);
    return Json(out);
}

PageResult ApiBilling(CWebData& data, const PageParams& params, int64_t nNow)
{
    int nYear = 0, nMonth = 0;
    const std::string strMonth = ParamOf(params, "month");
    // month must parse as a year and a month; anything else answers 400.
    if (!ParseIsoMonth(strMonth, nYear, nMonth))
        return JsonError(400, web_text::kBadMonth);
    std::vector<BillingRow> rows;
    std::string strError;
    if (!data.Billing(nNow, nYear, nMonth, rows, strError))
        return JsonError(503, strError);
    json devices = json::array();
    for (const BillingRow& row : rows)
    {
        json days = json::array();
        for (const auto& day : row.Days)
            days.push_back(day ? Round(*day * 0.1, 1) : json());
        devices.push_back(json{{"node", row.strNode},
                               {"device", row.strDevice},
                               {"serial", row.strSerial},
                               {"Vc", std::move(days)},
                               {"total", Round(static_cast<double>(row.nTotal) * 0.1, 1)},
                               {"days_missing", row.nMissing}});
    }
    return Json(json{{"month", strMonth}, {"devices", std::move(devices)}});
}

PageResult ApiRuns(CWebData& data, const PageParams& params, int64_t nNow)
{
    int nDays = 7;
    if (const std::string strDays = ParamOf(params, "days"); !strDays.empty())
    {
        nDays = 0;
        for (const char c : strDays)
            nDays = c >= '0' && c <= '9' && nDays < 1000 ? nDays * 10 + (c - '0') : 1000;
        if (nDays < 1 || nDays > 366)
            return JsonError(400, "days");
    }
    std::vector<HistoryRun> runs;
    std::string strError;
    // The span is computed in 64 bits: at most 366 * 86400 seconds back.
    if (!data.Runs(nNow - nDays * int64_t{86400}, runs, strError))
        return JsonError(503, strError);
    json out = json::array();
    for (const HistoryRun& run : runs)
        out.push_back(json{{"started", IsoTimeText(run.nStarted)},
                           {"node", run.strNode},
                           {"device", run.strDevice},
                           {"serial", run.strSerial},
                           {"channel", run.strChannel},
                           {"ok", run.bOk},
                           {"reason", run.strReason},
                           {"new", run.nNew},
                           {"misplaced", run.nMisplaced},
                           {"rejected", run.nRejected},
                           {"conflicts", run.nConflicts},
                           {"seconds", run.dSeconds},
                           {"clock_drift_s", run.bClockOffset ? json(run.nClockOffset) : json()}});
    return Json(json{{"runs", std::move(out)}});
}
