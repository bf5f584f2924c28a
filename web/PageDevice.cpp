// The device page: a period picker, the daily, monthly or events table exactly as the
// report builders make it, a plot drawn by the browser from /api/device, and the
// period's downloads.

#include <cstring>

#include "platform/Cp1251.h"
#include "platform/FormatText.h"
#include "reports/ArchiveReport.h"
#include "reports/CsvExport.h"
#include "reports/ReportPage.h"
#include "reports/ReportTexts.h"
#include "reports/xlsx/XlsxArchive.h"
#include "web/Html.h"
#include "web/PageParts.h"
#include "web/Pages.h"
#include "web/WebData.h"
#include "web/WebTexts.h"

namespace {

// The heading's serial number as the corrector gives it.
TechParams TechOf(const std::string& strSerial)
{
    // The structure is value-initialised, so every field but the serial stays zero. The serial is
    // converted to CP1251 and copied only up to the array's size; bytes past a shorter serial stay
    // zero.
    TechParams tech{};
    const std::string strBytes = Utf8ToCp1251(strSerial);
    std::memcpy(tech.SerialNo, strBytes.data(), std::min(strBytes.size(), sizeof(tech.SerialNo)));
    return tech;
}

// The records of the period; false with a page to answer when they cannot be had.
bool Gather(CWebData& data, const PageParams& params, int64_t nNow, DevicePeriod& period,
            std::vector<ArchiveRecord>& records, std::vector<EventRecord>& events, PageResult& failure)
{
    // ReadPeriod returns an empty string when the query is usable; otherwise its reason goes into
    // a 400 page.
    if (const std::string strWhy = ReadPeriod(params, nNow, period); !strWhy.empty())
    {
        failure = ErrorPage(400, FormatText(web_text::kBadRequest, strWhy.c_str()));
        return false;
    }
    std::string strError;
    // An empty error with false means the device is not known (404); a non-empty one means the
    // history could not be read (503 through HistoryErrorPage).
    if (!data.Known(period.strSerial, strError))
    {
        failure = strError.empty() ? ErrorPage(404, web_text::kUnknownDevice) : HistoryErrorPage(strError);
        return false;
    }
    // Only one vector is filled: events for the events kind, records for the daily and monthly
    // archives. The other stays empty, and both callers choose between them by nType again.
    const bool bOk =
        period.nType == rtEvents
            ? data.Events(period.strSerial, period.from, period.to, events, strError)
            : data.Archive(period.strSerial, period.nType == rtDaily ? HistoryKind::Daily : HistoryKind::Monthly,
                           period.from, period.to, records, strError);
    if (!bOk)
        failure = HistoryErrorPage(strError);
    return bOk;
}

// The node and device names for the heading, found by the serial in the fleet listing. It returns
// empty when the fleet cannot be gathered, the serial is not listed, or its node is empty, so a
// fleet failure only drops the place line and does not fail the page.
std::string PlaceOf(CWebData& data, const std::string& strSerial, int64_t nNow)
{
    std::vector<FleetRow> rows;
    std::string strError;
    if (!data.Fleet(nNow, rows, strError))
        return {};
    for (const FleetRow& row : rows)
        if (row.strSerial == strSerial && !row.strNode.empty())
            return row.strNode + "/" + row.strDevice;
    return {};
}

// A name the file can be saved under: the serial's letters and digits only.
std::string FileStem(const DevicePeriod& period)
{
    // Only ASCII letters and digits are kept, so no quotes, slashes or spaces reach the saved
    // name; "A-12/3" becomes "A123", and a serial with none of them becomes "device".
    std::string strStem;
    for (const char c : period.strSerial)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            strStem += c;
    return (strStem.empty() ? "device" : strStem) + "-" + KindName(period.nType) + "-" + IsoDate(period.from) + "-" +
           IsoDate(period.to);
}

} // namespace

// Gather runs first; on any failure its error page is returned before any markup is built.
PageResult DevicePage(CWebData& data, const PageParams& params, int64_t nNow, bool bService)
{
    DevicePeriod period;
    std::vector<ArchiveRecord> records;
    std::vector<EventRecord> events;
    PageResult result;
    if (!Gather(data, params, nNow, period, records, events, result))
        return result;

    std::string strBody;
    if (const std::string strPlace = PlaceOf(data, period.strSerial, nNow); !strPlace.empty())
        strBody += "<p class=\"place\">" + HtmlEscape(FormatText(web_text::kPlace, strPlace.c_str())) + "</p>\n";
    // The form submits back to /device with the serial in a hidden field, so changing the kind or
    // dates keeps the device. The serial comes from the request and is escaped.
    strBody +=
        "<form method=\"get\" action=\"/device\" class=\"filter\"><input type=\"hidden\" name=\"serial\" value=\"" +
        HtmlEscape(period.strSerial) + "\"><select name=\"kind\">";
    const std::pair<int, const char*> kinds[] = {
        {rtDaily, web_text::kKindDaily}, {rtMonthly, web_text::kKindMonthly}, {rtEvents, web_text::kKindEvents}};
    // The option of the current kind is marked selected, so the picker shows what is displayed.
    for (const auto& [nType, pszText] : kinds)
        strBody += std::string("<option value=\"") + KindName(nType) + "\"" +
                   (nType == period.nType ? " selected" : "") + ">" + pszText + "</option>";
    strBody += std::string("</select> <label>") + web_text::kFrom + " <input type=\"date\" name=\"from\" value=\"" +
               IsoDate(period.from) + "\"></label> <label>" + web_text::kTo +
               " <input type=\"date\" name=\"to\" value=\"" + IsoDate(period.to) +
               "\"></label> <button type=\"submit\">" + web_text::kShow + "</button></form>\n";

    // The query is URL-encoded inside PeriodQuery and then HTML-escaped once here, so its
    // separators become &amp;, matching the literal "&amp;format=" appended to each link.
    const std::string strQuery = HtmlEscape(PeriodQuery(period));
    strBody += std::string("<p class=\"downloads\">") + web_text::kDownload;
    for (const char* pszFormat : {"xls", "csv", "xlsx"})
        strBody +=
            std::string(" <a href=\"/download?") + strQuery + "&amp;format=" + pszFormat + "\">." + pszFormat + "</a>";
    strBody += "</p>\n";

    // Only the archive kinds get the plot section; the events page has no canvas and loads no
    // plot.js.
    if (period.nType != rtEvents)
    {
        strBody += std::string("<section class=\"plots\"><h2>") + web_text::kPlot + "</h2><p class=\"noscript\">" +
                   web_text::kPlotNoScript + "</p>";
        // The first canvas carries the same period query to /api/device; the second has no source
        // of its own.
        strBody += "<canvas id=\"plot-volume\" data-src=\"/api/device?" + strQuery + "\"></canvas>";
        strBody += "<canvas id=\"plot-state\"></canvas></section>\n";
    }

    // The events table comes whole from BuildEventsTable; the archive table is assembled from the
    // header, the rows and the closing markup, with bService choosing the service columns in both
    // parts.
    std::string strTable;
    if (period.nType == rtEvents)
        BuildEventsTable(events, strTable);
    else
    {
        BuildArchiveTableHeader(strTable, bService);
        BuildArchiveRows(records, strTable, bService);
        strTable += rpt::kTableEnd;
    }
    // The count is taken from whichever vector the kind filled. With zero rows the notice is
    // added, but the empty table is still written, and data-rows carries the count.
    const size_t nRows = period.nType == rtEvents ? events.size() : records.size();
    if (nRows == 0)
        strBody += std::string("<p>") + web_text::kNothing + "</p>\n";
    // The builders' own markup: fixed texts and numbers only.
    strBody +=
        "<div class=\"wide report\" id=\"report\" data-rows=\"" + std::to_string(nRows) + "\">" + strTable + "</div>\n";

    const char* pszKind = period.nType == rtDaily     ? web_text::kKindDaily
                          : period.nType == rtMonthly ? web_text::kKindMonthly
                                                      : web_text::kKindEvents;
    // An empty script name is passed for events, so only archive pages load plot.js.
    result.strBody = PageFrame(FormatText(web_text::kDeviceTitle, period.strSerial.c_str()) + ": " + pszKind, strBody,
                               true, period.nType == rtEvents ? std::string() : std::string("plot.js"));
    return result;
}

// Gathers the same data as DevicePage, then the format parameter picks the builder. A missing or
// unknown format gives a 400 page, but only after the history has been read.
PageResult DeviceDownload(CWebData& data, const PageParams& params, int64_t nNow, bool bService)
{
    DevicePeriod period;
    std::vector<ArchiveRecord> records;
    std::vector<EventRecord> events;
    PageResult result;
    if (!Gather(data, params, nNow, period, records, events, result))
        return result;
    const std::string strFormat = ParamOf(params, "format");
    const bool bEvents = period.nType == rtEvents;
    // The xls download is the report page as HTML, sent with the Excel type; the serial reaches
    // the report heading through TechOf.
    if (strFormat == "xls")
    {
        std::string strBody;
        if (bEvents)
            BuildEventsReportBody(TechOf(period.strSerial), events, strBody);
        else
            BuildArchiveReportBody(TechOf(period.strSerial), period.nType, period.from, period.to, records, bService,
                                   strBody);
        result.strBody = ComposeReportPage(strBody, bEvents || bService, rpt::kScale);
        result.strType = "application/vnd.ms-excel";
    }
    else if (strFormat == "csv")
    {
        result.strBody = bEvents ? EventRecordsCsv(events) : ArchiveRecordsCsv(records);
        result.strType = "text/csv; charset=utf-8";
    }
    else if (strFormat == "xlsx")
    {
        std::string strError;
        // XlsxBytes is given a writer that fills a file at the path it chooses, and it puts the
        // resulting bytes into the body. The monthly flag is passed for the archive. A failure
        // becomes a 500 page with the reason.
        const bool bOk = XlsxBytes(
            [&](const std::string& strPath, std::string& strWhy) {
                return bEvents ? WriteEventsXlsx(strPath, events, strWhy)
                               : WriteArchiveXlsx(strPath, records, period.nType == rtMonthly, strWhy);
            },
            result.strBody, strError);
        if (!bOk)
            return ErrorPage(500, FormatText(web_text::kXlsxFailed, strError.c_str()));
        result.strType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    }
    else
        return ErrorPage(400, FormatText(web_text::kBadRequest, "format"));
    // Only the three successful branches reach here, so the file name always carries one of xls,
    // csv or xlsx.
    result.strFileName = FileStem(period) + "." + strFormat;
    return result;
}
