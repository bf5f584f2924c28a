// The fleet page: every device with its last run, gaps and flags; counts at the top;
// filtered by status and text, sorted by any column, all in the query (no script).

#include <algorithm>
#include <functional>

#include "device/NameTables.h"
#include "platform/FormatText.h"
#include "web/Html.h"
#include "web/PageParts.h"
#include "web/Pages.h"
#include "web/WebData.h"
#include "web/WebTexts.h"

namespace {

// A sortable fleet column: the key used in sort=, the heading text, and a strict less-than over
// rows.
struct Column
{
    const char* pszKey;
    const char* pszHead;
    std::function<bool(const FleetRow&, const FleetRow&)> Less;
};

// Turns a field getter into a comparator using the field type's own <, so strings order byte by
// byte and numbers numerically.
template <typename F>
std::function<bool(const FleetRow&, const FleetRow&)> By(F field)
{
    return [field](const FleetRow& a, const FleetRow& b) { return field(a) < field(b); };
}

const std::vector<Column>& Columns()
{
    using R = const FleetRow&;
    // Built once, on the first call. Its order is both the header order and the order of the cells
    // FleetPageText writes for each row, so adding or moving a column means changing both places.
    static const std::vector<Column> columns = {
        {"node", web_text::kColNode, By([](R r) { return r.strNode; })},
        {"device", web_text::kColDevice, By([](R r) { return r.strDevice; })},
        {"serial", web_text::kColSerial, By([](R r) { return r.strSerial; })},
        {"last", web_text::kColLastRun, By([](R r) { return r.nLastRun; })},
        {"status", web_text::kColStatus, By([](R r) { return static_cast<int>(StatusOf(r)); })},
        {"reason", web_text::kColReason, By([](R r) { return r.strReason; })},
        {"gaps7", web_text::kColGaps7, By([](R r) { return r.nGaps7; })},
        {"gaps30", web_text::kColGaps30, By([](R r) { return r.nGaps30; })},
        {"misplaced", web_text::kColMisplaced, By([](R r) { return r.nMisplaced; })},
        {"rejected", web_text::kColRejected, By([](R r) { return r.nRejected; })},
        {"conflicts", web_text::kColConflicts, By([](R r) { return r.nConflicts; })},
        {"flagsday", web_text::kColFlagsDay, By([](R r) { return r.nFlagsDay; })},
        {"flagsweek", web_text::kColFlagsWeek, By([](R r) { return r.nFlagsWeek; })},
        {"drift", web_text::kColDrift, By([](R r) { return r.bDrift ? (r.nDrift < 0 ? -r.nDrift : r.nDrift) : -1; })},
    };
    return columns;
}

const char* StatusKey(FleetStatus status)
{
    // The key serves both as the status filter's value and as the row's CSS class; any status but
    // Ok or Failed is "none".
    return status == FleetStatus::Ok ? "ok" : status == FleetStatus::Failed ? "failed" : "none";
}

const char* StatusText(FleetStatus status)
{
    return status == FleetStatus::Ok       ? web_text::kStatusOk
           : status == FleetStatus::Failed ? web_text::kStatusFailed
                                           : web_text::kStatusNone;
}

// "Бат, Доступ": the situations raised, named as the archive reports' columns; the
// service ones only when the reports show them.
std::string FlagsText(uint16_t nFlags, bool bService)
{
    // Names 0 to 3 map to bits 0 to 3, and each later name n maps to bit n+4, so name 4 is bit 8
    // and name 5 is bit 9; bits 4 to 7 are never named. Bits 8 and above are shown only with
    // bService.
    std::string strText;
    for (int nName = 0; nName < kArchiveDsNameCount; ++nName)
    {
        const int nBit = nName < 4 ? nName : nName + 4;
        if (((nFlags >> nBit) & 1) == 0 || (nBit >= 8 && !bService))
            continue;
        std::string strName = g_astrArchiveDsNames[nName];
        // The column names carry <BR> line breaks for the reports; a table cell gets a space
        // instead.
        for (size_t nAt; (nAt = strName.find("<BR>")) != std::string::npos;)
            strName.replace(nAt, 4, " ");
        strText += (strText.empty() ? "" : ", ") + strName;
    }
    return strText;
}

// The text is escaped, but the class is inserted as given, so only literal class names are passed.
std::string Cell(const std::string& strText, const char* pszClass = nullptr)
{
    return std::string("<td") + (pszClass ? std::string(" class=\"") + pszClass + "\"" : "") + ">" +
           HtmlEscape(strText) + "</td>";
}

// A negative count is shown as an empty cell; zero is shown as "0".
std::string Count(int n)
{
    return n < 0 ? std::string() : std::to_string(n);
}

// An empty or "all" status matches every row. The text is a case-sensitive substring match on
// node, device or serial, and empty text matches everything.
bool Matches(const FleetRow& row, const std::string& strStatus, const std::string& strText)
{
    if (!strStatus.empty() && strStatus != "all" && strStatus != StatusKey(StatusOf(row)))
        return false;
    if (strText.empty())
        return true;
    return row.strNode.find(strText) != std::string::npos || row.strDevice.find(strText) != std::string::npos ||
           row.strSerial.find(strText) != std::string::npos;
}

// The page of these rows for this query; rows are sorted here.
std::string FleetPageText(std::vector<FleetRow>& rows, const PageParams& params, int64_t nNow, bool bService)
{
    // The counts cover every row, before filtering. A row counts as read only when it is Ok and
    // its last run is under 86400 seconds old, so an Ok row older than a day is in none of the
    // three counts.
    int nRead = 0, nFailed = 0, nNever = 0;
    for (const FleetRow& row : rows)
    {
        const FleetStatus status = StatusOf(row);
        nRead += status == FleetStatus::Ok && nNow - row.nLastRun < 86400;
        nFailed += status == FleetStatus::Failed;
        nNever += status == FleetStatus::None;
    }
    std::string strBody = "<p class=\"counts\"><span id=\"count-devices\">" +
                          FormatText(web_text::kCountDevices, static_cast<int>(rows.size())) +
                          "</span>, <span id=\"count-read\">" + FormatText(web_text::kCountRead, nRead) +
                          "</span>, <span id=\"count-failed\">" + FormatText(web_text::kCountFailed, nFailed) +
                          "</span>, <span id=\"count-never\">" + FormatText(web_text::kCountNever, nNever) +
                          "</span></p>\n";

    const std::string strStatus = ParamOf(params, "status");
    const std::string strText = ParamOf(params, "q");
    // The sort key is cleared below when it names no column, so an unknown value marks no header
    // and leaves the rows in the fleet's order.
    std::string strSort = ParamOf(params, "sort");
    const bool bDown = ParamOf(params, "dir") == "desc";
    strBody += "<form method=\"get\" action=\"/fleet\" class=\"filter\"><label>";
    strBody += web_text::kFilterStatus;
    strBody += " <select name=\"status\">";
    const std::pair<const char*, const char*> statuses[] = {{"all", web_text::kStatusAll},
                                                            {"ok", web_text::kStatusOk},
                                                            {"failed", web_text::kStatusFailed},
                                                            {"none", web_text::kStatusNone}};
    for (const auto& [pszKey, pszText] : statuses)
        strBody += std::string("<option value=\"") + pszKey + "\"" + (strStatus == pszKey ? " selected" : "") + ">" +
                   pszText + "</option>";
    strBody += "</select></label> <label>";
    strBody += web_text::kFilterText;
    strBody += " <input type=\"search\" name=\"q\" value=\"" + HtmlEscape(strText) + "\"></label>";
    // The hidden field keeps the sort column when the filter is applied again; dir is not carried,
    // so the order returns to ascending.
    if (!strSort.empty())
        strBody += "<input type=\"hidden\" name=\"sort\" value=\"" + HtmlEscape(strSort) + "\">";
    strBody += " <button type=\"submit\">";
    strBody += web_text::kFilterApply;
    strBody += "</button></form>\n";

    const std::vector<Column>& columns = Columns();
    const auto sortBy =
        std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return strSort == c.pszKey; });
    // stable_sort keeps the fleet's order among equal keys. Descending swaps the arguments rather
    // than negating the result, which keeps a strict ordering.
    if (sortBy != columns.end())
        std::stable_sort(rows.begin(), rows.end(), [&](const FleetRow& a, const FleetRow& b) {
            return bDown ? sortBy->Less(b, a) : sortBy->Less(a, b);
        });
    else
        strSort.clear();

    // This notice appears only when the fleet has no rows at all; a filter that matches nothing
    // still gives a table with headers and no rows.
    if (rows.empty())
    {
        strBody += std::string("<p>") + web_text::kNoDevices + "</p>";
        return PageFrame(web_text::kFleetTitle, strBody, true);
    }
    // The filter is joined with a raw & and the whole string HTML-escaped where it goes into each
    // href.
    const std::string strFilter = "status=" + UrlEncode(strStatus) + "&q=" + UrlEncode(strText);
    strBody += "<div class=\"wide\"><table id=\"fleet\" class=\"data\">\n<thead><tr>";
    for (const Column& c : columns)
    {
        // The link of the current ascending column asks for descending; every other link,
        // including the current descending one, asks for ascending. The arrow shows the current
        // direction.
        const bool bThis = strSort == c.pszKey;
        strBody += std::string("<th><a href=\"/fleet?") + HtmlEscape(strFilter) + "&amp;sort=" + c.pszKey +
                   (bThis && !bDown ? "&amp;dir=desc" : "") + "\">" + c.pszHead +
                   (bThis ? (bDown ? " &#9660;" : " &#9650;") : "") + "</a></th>";
    }
    strBody += "</tr></thead>\n<tbody>\n";
    for (const FleetRow& row : rows)
    {
        // Filtering is applied while writing, after counting and sorting, so the counts ignore the
        // filter.
        if (!Matches(row, strStatus, strText))
            continue;
        const FleetStatus status = StatusOf(row);
        strBody += std::string("<tr class=\"") + StatusKey(status) + "\">";
        strBody += Cell(row.strNode) + Cell(row.strDevice);
        // The serial is URL-encoded for the query and then HTML-escaped for the attribute.
        if (row.strSerial.empty())
            strBody += "<td></td>";
        else
            strBody += "<td><a href=\"/device?serial=" + HtmlEscape(UrlEncode(row.strSerial)) + "\">" +
                       HtmlEscape(row.strSerial) + "</a></td>";
        // The time is left blank when bRun is false, though nLastRun still takes part in sorting.
        strBody += Cell(row.bRun ? LocalTimeText(row.nLastRun) : std::string());
        strBody += Cell(StatusText(status), "status");
        strBody += Cell(row.strReason);
        strBody += Cell(Count(row.nGaps7), row.nGaps7 > 0 ? "gap" : nullptr);
        strBody += Cell(Count(row.nGaps30), row.nGaps30 > 0 ? "gap" : nullptr);
        strBody += Cell(std::to_string(row.nMisplaced)) + Cell(std::to_string(row.nRejected)) +
                   Cell(std::to_string(row.nConflicts));
        strBody += Cell(FlagsText(row.nFlagsDay, bService)) + Cell(FlagsText(row.nFlagsWeek, bService));
        // The cell shows the signed drift, while the sort uses its absolute value.
        strBody += Cell(row.bDrift ? std::to_string(row.nDrift) : std::string());
        strBody += "</tr>\n";
    }
    strBody += "</tbody></table></div>\n";
    return PageFrame(web_text::kFleetTitle, strBody, true);
}

} // namespace

PageResult FleetPage(CWebData& data, const PageParams& params, int64_t nNow, bool bService)
{
    // The pages of the same query are the same until the fleet is gathered again.
    std::string strKey = bService ? "service\n" : "\n";
    // The key joins the service flag and the four query values, each ended by a newline; a request
    // with no values and no service is six newlines. The builder callback may sort the rows it is
    // given in place.
    for (const char* pszName : {"status", "q", "sort", "dir"})
        strKey += ParamOf(params, pszName) + '\n';
    PageResult result;
    std::string strError;
    if (!data.FleetPage(
            strKey, nNow, [&](std::vector<FleetRow>& rows) { return FleetPageText(rows, params, nNow, bService); },
            result.strBody, strError))
        return HistoryErrorPage(strError);
    return result;
}
