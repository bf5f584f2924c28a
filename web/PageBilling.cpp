// The billing sheet (every device by every day of one month, Vс per day, missing days
// marked as missing) and the runs page.

#include <cstdio>

#include "platform/FormatText.h"
#include "reports/ReportPieces.h"
#include "reports/xlsx/XlsxArchive.h"
#include "web/Html.h"
#include "web/PageParts.h"
#include "web/Pages.h"
#include "web/WebData.h"
#include "web/WebTexts.h"
#include "web/XlsxBilling.h"

namespace {

// The month of the request, or the one before today's by default.
bool ReadMonth(const PageParams& params, int64_t nNow, int& nYear, int& nMonth)
{
    // A month given in the request must parse, or the caller answers 400. Without one, year and
    // month come from TodayStamp(nNow), whose Year counts from 2000, so Year 24 and Month 3 give
    // 2024 and 3.
    const std::string strMonth = ParamOf(params, "month");
    if (!strMonth.empty())
        return ParseIsoMonth(strMonth, nYear, nMonth);
    const DeviceStamp today = TodayStamp(nNow);
    nYear = 2000 + today.Year;
    nMonth = today.Month;
    return true;
}

std::string MonthText(int nYear, int nMonth)
{
    char szText[16];
    // Zero-padded to the form the month input uses: 2024 and 3 give "2024-03", which also goes
    // into the .xlsx link and file name.
    std::snprintf(szText, sizeof szText, "%04d-%02d", nYear, nMonth);
    return szText;
}

} // namespace

PageResult BillingPage(CWebData& data, const PageParams& params, int64_t nNow)
{
    int nYear = 0, nMonth = 0;
    if (!ReadMonth(params, nNow, nYear, nMonth))
        return ErrorPage(400, FormatText(web_text::kBadRequest, web_text::kBadMonth));
    std::vector<BillingRow> rows;
    std::string strError;
    // A failure of the data source shows through HistoryErrorPage with its reason.
    if (!data.Billing(nNow, nYear, nMonth, rows, strError))
        return HistoryErrorPage(strError);

    const std::string strMonth = MonthText(nYear, nMonth);
    // strMonth holds only digits and dashes, so it goes unescaped into the value attribute and the
    // download link.
    std::string strBody = std::string("<form method=\"get\" action=\"/billing\" class=\"filter\"><label>") +
                          web_text::kMonth + " <input type=\"month\" name=\"month\" value=\"" + strMonth +
                          "\" pattern=\"[0-9]{4}-[0-9]{2}\"></label> <button type=\"submit\">" + web_text::kShow +
                          "</button></form>\n<p class=\"downloads\">" + web_text::kDownload +
                          " <a href=\"/billing.xlsx?month=" + strMonth + "\">.xlsx</a></p>\n<p>" +
                          web_text::kMissingNote + "</p>\n";
    // The header gets one column per day of the month; the table lines up only when each row.Days
    // has that many entries.
    const int nDays = DaysInMonth(nYear, nMonth);
    strBody += std::string("<div class=\"wide\"><table id=\"billing\" class=\"data billing\">\n<thead><tr><th>") +
               web_text::kColNode + "</th><th>" + web_text::kColDevice + "</th><th>" + web_text::kColSerial + "</th>";
    for (int nDay = 1; nDay <= nDays; ++nDay)
        strBody += "<th>" + std::to_string(nDay) + "</th>";
    strBody += std::string("<th>") + web_text::kTotal + "</th></tr></thead>\n<tbody>\n";
    for (const BillingRow& row : rows)
    {
        strBody += "<tr><td>" + HtmlEscape(row.strNode) + "</td><td>" + HtmlEscape(row.strDevice) + "</td><td>" +
                   HtmlEscape(row.strSerial) + "</td>";
        // Each present value is in tenths, so 1234 shows as 123.4; an absent one becomes a cell
        // marked missing.
        for (const auto& day : row.Days)
            strBody += day ? "<td>" + FixedText(*day * 0.1, 1) + "</td>"
                           : std::string("<td class=\"missing\">") + web_text::kMissing + "</td>";
        // The total is in tenths too; the incomplete class and the note of missing days appear
        // only when nMissing is above 0.
        strBody += "<td class=\"total" + std::string(row.nMissing > 0 ? " incomplete" : "") + "\">" +
                   FixedText(row.nTotal * 0.1, 1);
        if (row.nMissing > 0)
            strBody += "<br><small>" + FormatText(web_text::kIncomplete, row.nMissing) + "</small>";
        strBody += "</td></tr>\n";
    }
    strBody += "</tbody></table></div>\n";
    PageResult result;
    // The title template takes the month first, then the year.
    result.strBody = PageFrame(FormatText(web_text::kBillingTitle, nMonth, nYear), strBody, true);
    return result;
}

PageResult BillingXlsx(CWebData& data, const PageParams& params, int64_t nNow)
{
    int nYear = 0, nMonth = 0;
    if (!ReadMonth(params, nNow, nYear, nMonth))
        return ErrorPage(400, FormatText(web_text::kBadRequest, web_text::kBadMonth));
    std::vector<BillingRow> rows;
    std::string strError;
    if (!data.Billing(nNow, nYear, nMonth, rows, strError))
        return HistoryErrorPage(strError);
    PageResult result;
    // XlsxBytes hands the lambda a path to write the workbook to; the bytes end up in
    // result.strBody, and on failure strError holds the reason for the 500 page.
    const bool bOk =
        XlsxBytes([&](const std::string& strPath,
                      std::string& strWhy) { return WriteBillingXlsx(strPath, nYear, nMonth, rows, strWhy); },
                  result.strBody, strError);
    if (!bOk)
        return ErrorPage(500, FormatText(web_text::kXlsxFailed, strError.c_str()));
    result.strType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    result.strFileName = "billing-" + MonthText(nYear, nMonth) + ".xlsx";
    return result;
}

PageResult RunsPage(CWebData& data, const PageParams& params, int64_t nNow)
{
    // Seven days when the request gives none.
    int nDays = 7;
    if (const std::string strDays = ParamOf(params, "days"); !strDays.empty())
    {
        nDays = 0;
        // Any non-digit, or a value already at 1000 or more, pins nDays to 1000, which the range
        // check refuses; this also keeps long digit strings from overflowing. "30" gives 30, "3x"
        // and "12345" give 1000, and "0" gives 0; all but the first are answered with 400.
        for (const char c : strDays)
            nDays = c >= '0' && c <= '9' && nDays < 1000 ? nDays * 10 + (c - '0') : 1000;
        if (nDays < 1 || nDays > 366)
            return ErrorPage(400, FormatText(web_text::kBadRequest, "days"));
    }
    std::vector<HistoryRun> runs;
    std::string strError;
    // The window begins nDays times 86400 seconds before nNow, so 7 days reach back 604800
    // seconds.
    if (!data.Runs(nNow - nDays * int64_t{86400}, runs, strError))
        return HistoryErrorPage(strError);
    std::string strBody;
    if (runs.empty())
        strBody = std::string("<p>") + web_text::kNoRuns + "</p>";
    else
    {
        strBody = std::string("<div class=\"wide\"><table id=\"runs\" class=\"data\">\n<thead><tr><th>") +
                  web_text::kColStarted + "</th><th>" + web_text::kColNode + "</th><th>" + web_text::kColDevice +
                  "</th><th>" + web_text::kColSerial + "</th><th>" + web_text::kColChannel + "</th><th>" +
                  web_text::kColStatus + "</th><th>" + web_text::kColReason + "</th><th>" + web_text::kColNew +
                  "</th><th>" + web_text::kColMisplaced + "</th><th>" + web_text::kColRejected + "</th><th>" +
                  web_text::kColConflicts + "</th><th>" + web_text::kColSeconds + "</th><th>" + web_text::kColDrift +
                  "</th></tr></thead>\n<tbody>\n";
        // The newest first.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        {
            // Walking backwards shows the newest first when Runs lists them oldest first.
            const HistoryRun& run = *it;
            // Counts are plain numbers and need no escaping; the drift cell stays empty when
            // bClockOffset is false.
            strBody += std::string("<tr class=\"") + (run.bOk ? "ok" : "failed") + "\"><td>" +
                       LocalTimeText(run.nStarted) + "</td><td>" + HtmlEscape(run.strNode) + "</td><td>" +
                       HtmlEscape(run.strDevice) + "</td><td>" + HtmlEscape(run.strSerial) + "</td><td>" +
                       HtmlEscape(run.strChannel) + "</td><td class=\"status\">" +
                       (run.bOk ? web_text::kStatusOk : web_text::kStatusFailed) + "</td><td>" +
                       HtmlEscape(run.strReason) + "</td><td>" + std::to_string(run.nNew) + "</td><td>" +
                       std::to_string(run.nMisplaced) + "</td><td>" + std::to_string(run.nRejected) + "</td><td>" +
                       std::to_string(run.nConflicts) + "</td><td>" + FixedText(run.dSeconds, 1) + "</td><td>" +
                       (run.bClockOffset ? std::to_string(run.nClockOffset) : std::string()) + "</td></tr>\n";
        }
        strBody += "</tbody></table></div>\n";
    }
    PageResult result;
    // The title template takes the number of days.
    result.strBody = PageFrame(FormatText(web_text::kRunsTitle, nDays), strBody, true);
    return result;
}
