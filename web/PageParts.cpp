/*
 * Parses and formats the dates of page queries, reads a device page's serial, kind and period with
 * their defaults, and builds the shared error pages. ReadPeriod reads its values with ParamOf and
 * ParseIsoDate, and PeriodQuery writes them back in the same form, so a link built from a period
 * asks for that period again. Times are formatted with strftime, in local time or in UTC.
 */
#include "web/PageParts.h"

#include <cstdio>
#include <ctime>
#include <tuple>

#include "reports/ArchiveReport.h"
#include "web/Html.h"
#include "web/WebData.h"
#include "web/WebTexts.h"

namespace {

// Reads exactly nCount decimal digits starting at nAt, with no sign or spaces. It fails when the
// text is too short or has a non-digit, leaving the partial value in nValue; "2024" at 0 with 4
// gives 2024.
bool Digits(const std::string& strText, size_t nAt, size_t nCount, int& nValue)
{
    nValue = 0;
    for (size_t i = nAt; i < nAt + nCount; ++i)
    {
        if (i >= strText.size() || strText[i] < '0' || strText[i] > '9')
            return false;
        nValue = nValue * 10 + (strText[i] - '0');
    }
    return true;
}

} // namespace

std::string ParamOf(const PageParams& params, const char* pszName)
{
    const auto it = params.find(pszName);
    return it == params.end() ? std::string() : it->second;
}

bool ParseIsoDate(const std::string& strText, DeviceStamp& stamp)
{
    int nYear = 0, nMonth = 0, nDay = 0;
    if (strText.size() != 10 || strText[4] != '-' || strText[7] != '-' || !Digits(strText, 0, 4, nYear) ||
        !Digits(strText, 5, 2, nMonth) || !Digits(strText, 8, 2, nDay))
        return false;
    // Years are kept as year minus 2000 in a byte, hence 2000 to 2255. The day is checked against
    // the month's length, so the thirtieth of February is refused.
    if (nYear < 2000 || nYear > 2255 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > DaysInMonth(nYear, nMonth))
        return false;
    stamp =
        DeviceStamp{static_cast<uint8_t>(nDay), static_cast<uint8_t>(nMonth), static_cast<uint8_t>(nYear - 2000), 0};
    return true;
}

std::string IsoDate(const DeviceStamp& stamp)
{
    char szDate[32];
    std::snprintf(szDate, sizeof szDate, "%04d-%02d-%02d", 2000 + stamp.Year, stamp.Month, stamp.Day);
    return szDate;
}

bool ParseIsoMonth(const std::string& strText, int& nYear, int& nMonth)
{
    // The outputs may be written even when the result is false, so callers use them only after
    // success.
    return strText.size() == 7 && strText[4] == '-' && Digits(strText, 0, 4, nYear) && Digits(strText, 5, 2, nMonth) &&
           nYear >= 2000 && nYear <= 2255 && nMonth >= 1 && nMonth <= 12;
}

const char* KindName(int nType)
{
    // Any value other than monthly or events is named "daily".
    return nType == rtMonthly ? "monthly" : nType == rtEvents ? "events" : "daily";
}

std::string ReadPeriod(const PageParams& params, int64_t nNow, DevicePeriod& period)
{
    period.strSerial = ParamOf(params, "serial");
    if (period.strSerial.empty())
        return web_text::kUnknownDevice;
    const std::string strKind = ParamOf(params, "kind");
    if (strKind.empty() || strKind == "daily")
        period.nType = rtDaily;
    else if (strKind == "monthly")
        period.nType = rtMonthly;
    else if (strKind == "events")
        period.nType = rtEvents;
    else
        return web_text::kBadPeriod;
    const DeviceStamp today = TodayStamp(nNow);
    period.to = today;
    // The end defaults to today and the start to 365 days back for the monthly archive, or 30 days
    // back otherwise, which with both ends counted makes 31 days.
    period.from = AddDays(today, period.nType == rtMonthly ? -365 : -30);
    const std::string strFrom = ParamOf(params, "from"), strTo = ParamOf(params, "to");
    // Either date may be given alone and the other keeps its default; a start after today with no
    // end then fails the order check below.
    if ((!strFrom.empty() && !ParseIsoDate(strFrom, period.from)) ||
        (!strTo.empty() && !ParseIsoDate(strTo, period.to)))
        return web_text::kBadPeriod;
    // The tuples compare year, then month, then day; equal dates pass, giving a one-day period.
    if (std::make_tuple(period.from.Year, period.from.Month, period.from.Day) >
        std::make_tuple(period.to.Year, period.to.Month, period.to.Day))
        return web_text::kBadPeriod;
    return {};
}

std::string PeriodQuery(const DevicePeriod& period)
{
    return "serial=" + UrlEncode(period.strSerial) + "&kind=" + KindName(period.nType) +
           "&from=" + IsoDate(period.from) + "&to=" + IsoDate(period.to);
}

std::string LocalTimeText(int64_t nTime)
{
    const time_t t = static_cast<time_t>(nTime);
    tm local{};
    localtime_r(&t, &local);
    char szText[64];
    std::strftime(szText, sizeof szText, "%d.%m.%Y %H:%M", &local);
    return szText;
}

std::string IsoTimeText(int64_t nTime)
{
    const time_t t = static_cast<time_t>(nTime);
    tm utc{};
    gmtime_r(&t, &utc);
    char szText[64];
    std::strftime(szText, sizeof szText, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return szText;
}

PageResult ErrorPage(int nStatus, const std::string& strText)
{
    PageResult result;
    result.nStatus = nStatus;
    result.strBody = PageFrame(web_text::kProduct, "<p class=\"error\">" + HtmlEscape(strText) + "</p>", true);
    return result;
}

PageResult HistoryErrorPage(const std::string& strError)
{
    std::string strText = web_text::kHistoryError;
    const size_t nAt = strText.find("%s");
    // The error is substituted as plain text, not through FormatText, so any % in it is kept as
    // written.
    strText.replace(nAt, 2, strError);
    return ErrorPage(503, strText);
}
