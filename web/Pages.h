#pragma once
// The pages and downloads, apart from the HTTP library: each takes the query values
// and answers with a status, a type and a body. Every text from the history or the
// request is escaped on the way into HTML.

#include <cstdint>
#include <map>
#include <string>

class CWebData;

using PageParams = std::map<std::string, std::string>;

struct PageResult
{
    int nStatus = 200;
    std::string strType = "text/html; charset=utf-8";
    std::string strBody;
    std::string strFileName; // a download: the name it is saved under
};

// The value of a query parameter; empty when absent.
std::string ParamOf(const PageParams& params, const char* pszName);

// bService: the service situations too, as the archive reports show them.
PageResult FleetPage(CWebData& data, const PageParams& params, int64_t nNow, bool bService);
PageResult DevicePage(CWebData& data, const PageParams& params, int64_t nNow, bool bService);
// format: xls (the report page), csv or xlsx.
PageResult DeviceDownload(CWebData& data, const PageParams& params, int64_t nNow, bool bService);
PageResult BillingPage(CWebData& data, const PageParams& params, int64_t nNow);
PageResult BillingXlsx(CWebData& data, const PageParams& params, int64_t nNow);
PageResult RunsPage(CWebData& data, const PageParams& params, int64_t nNow);

// The JSON API: /api/fleet, /api/device, /api/billing, /api/runs.
PageResult ApiFleet(CWebData& data, int64_t nNow);
PageResult ApiDevice(CWebData& data, const PageParams& params, int64_t nNow);
PageResult ApiBilling(CWebData& data, const PageParams& params, int64_t nNow);
PageResult ApiRuns(CWebData& data, const PageParams& params, int64_t nNow);

PageResult ErrorPage(int nStatus, const std::string& strText);
PageResult HistoryErrorPage(const std::string& strError);

// Local time as dd.mm.yyyy hh:mm and ISO 8601.
std::string LocalTimeText(int64_t nTime);
std::string IsoTimeText(int64_t nTime);
