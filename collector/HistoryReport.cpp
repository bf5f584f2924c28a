/*
 * Builds the daily, monthly or events page of one corrector from a stored history. Options are
 * parsed and checked first, and the history is opened read-only. The corrector is taken from
 * --serial, or from the serials the history links to a node/device pair. Records for the period
 * are queried, and for archive pages the dates in the period with conflicts are printed. The page,
 * and the CSV and spreadsheet if asked for, are staged and committed together. Exit code 2 means
 * bad options, 1 any later failure, and 0 a written report.
 */
#include "collector/HistoryReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "collector/BatchTexts.h"
#include "collector/HistoryReportTexts.h"
#include "device/ArchiveRing.h"
#include "history/History.h"
#include "history/HistoryKeys.h"
#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/IniProfile.h"
#include "platform/StagedFiles.h"
#include "reports/ArchiveReport.h"
#include "reports/CsvExport.h"
#include "reports/ReportPage.h"
#include "reports/ReportTexts.h"
#include "reports/xlsx/XlsxArchive.h"

namespace {

// nType stays -1 until one of the three type flags sets it. bFrom and bTo record whether from and
// to were given, since the stamps start zeroed.
struct ReportOptions
{
    std::string strHistory;
    // Both come from one --device NODE/DEVICE value and stay empty when --serial is used instead.
    std::string strNode, strDevice;
    std::string strSerial;
    int nType = -1;
    DeviceStamp from{}, to{};
    bool bFrom = false, bTo = false;
    std::string strOut, strCsv, strXlsx;
};

// Reads exactly nCount decimal digits from nAt into nValue. It fails on short text or any
// non-digit: "2024-05-07" read at 0,4 gives 2024, while at 4,2 it fails on '-'.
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

// YYYY-MM-DD or DD.MM.YYYY, in the years a corrector can stamp.
bool ParseDate(const std::string& strText, DeviceStamp& stamp)
{
    int nYear = 0, nMonth = 0, nDay = 0;
    bool bOk = false;
    // Both forms are ten characters, and the separators at fixed places pick the form:
    // "07.05.2024" has '.' at 2 and 5, giving day 7, month 5, year 2024.
    if (strText.size() == 10 && strText[4] == '-' && strText[7] == '-')
        bOk = Digits(strText, 0, 4, nYear) && Digits(strText, 5, 2, nMonth) && Digits(strText, 8, 2, nDay);
    else if (strText.size() == 10 && strText[2] == '.' && strText[5] == '.')
        bOk = Digits(strText, 0, 2, nDay) && Digits(strText, 3, 2, nMonth) && Digits(strText, 6, 4, nYear);
    // The stamp keeps the year minus 2000 in a uint8_t, so 2255 maps to 255. The day is checked
    // against that month and year, so 2023-02-29 is rejected.
    if (!bOk || nYear < 2000 || nYear > 2255 || nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > DaysInMonth(nYear, nMonth))
        return false;
    // The fourth field, the hour, is zero; the period compares by date alone.
    stamp =
        DeviceStamp{static_cast<uint8_t>(nDay), static_cast<uint8_t>(nMonth), static_cast<uint8_t>(nYear - 2000), 0};
    return true;
}

// Year, then month, then day; the hour is ignored. Equal dates are not later, so --from equal to
// --to gives a one-day period.
bool Later(const DeviceStamp& a, const DeviceStamp& b)
{
    return std::make_tuple(a.Year, a.Month, a.Day) > std::make_tuple(b.Year, b.Month, b.Day);
}

// Empty when the options are usable, else what is wrong.
std::string ParseReportOptions(int argc, const char* const* argv, ReportOptions& options)
{
    // Counts every type flag, repeats included, so "--daily --daily" also fails the exactly-one
    // check.
    int nTypes = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--daily" || strArg == "--monthly" || strArg == "--events")
        {
            options.nType = strArg == "--daily" ? rtDaily : strArg == "--monthly" ? rtMonthly : rtEvents;
            ++nTypes;
            continue;
        }
        // Every other accepted option takes the next argument as its value. An argument outside
        // this list is rejected before any value is looked at.
        static const char* const kWithValue[] = {"--history", "--device", "--serial", "--from",
                                                 "--to",      "--out",    "--csv",    "--xlsx"};
        bool bKnown = false;
        for (const char* pszName : kWithValue)
            bKnown = bKnown || strArg == pszName;
        if (!bKnown)
            return FormatText(batch_text::kBadOption, strArg.c_str());
        // A value-taking option in last place is an error, not ignored.
        if (i + 1 >= argc)
            return FormatText(batch_text::kNoValue, strArg.c_str());
        const std::string strValue = argv[++i];
        if (strArg == "--history")
            options.strHistory = strValue;
        else if (strArg == "--device")
        {
            const size_t nSlash = strValue.find('/');
            // Only the first slash splits, and both parts must be non-empty: "a/b/c" gives node
            // "a" and device "b/c", while "/b" and "a/" fail.
            if (nSlash == std::string::npos || nSlash == 0 || nSlash + 1 == strValue.size())
                return FormatText(history_text::kBadDevice, strValue.c_str());
            options.strNode = strValue.substr(0, nSlash);
            options.strDevice = strValue.substr(nSlash + 1);
        }
        else if (strArg == "--serial")
            options.strSerial = strValue;
        else if (strArg == "--from" || strArg == "--to")
        {
            const bool bFrom = strArg == "--from";
            if (!ParseDate(strValue, bFrom ? options.from : options.to))
                return FormatText(history_text::kBadDate, strArg.c_str(), strValue.c_str());
            (bFrom ? options.bFrom : options.bTo) = true;
        }
        else if (strArg == "--out")
            options.strOut = strValue;
        else if (strArg == "--xlsx")
            options.strXlsx = strValue;
        else
            options.strCsv = strValue;
    }
    // The checks run in this order and only the first failing one is reported.
    if (options.strHistory.empty())
        return history_text::kNeedHistory;
    // Both --serial and --device given, or neither, fails alike.
    if (options.strSerial.empty() == options.strNode.empty())
        return history_text::kNeedWho;
    if (nTypes != 1)
        return history_text::kNeedType;
    if (!options.bFrom || !options.bTo)
        return history_text::kNeedPeriod;
    if (Later(options.from, options.to))
        return history_text::kBackwards;
    if (options.strOut.empty())
        return history_text::kNeedOut;
    return {};
}

// Every failure after the options were accepted goes through here: reason on stderr, exit code 1.
int NotWritten(const std::string& strWhy)
{
    std::fprintf(stderr, history_text::kNotWritten, strWhy.c_str());
    return 1;
}

// What the history does hold, for a report that found nothing to go by.
std::string HeldText(const std::vector<std::string>& held)
{
    // The result begins with "; " so it continues the message it is appended to. At most 20
    // serials are named: with 23 held, 20 are listed and then the count 3.
    if (held.empty())
        return history_text::kHoldsNothing;
    std::string strList;
    const size_t nShown = std::min<size_t>(held.size(), 20);
    for (size_t i = 0; i < nShown; ++i)
        strList += (i > 0 ? ", " : "") + held[i];
    if (held.size() > nShown)
        strList += FormatText(history_text::kAndMore, static_cast<int>(held.size() - nShown));
    return FormatText(history_text::kHolds, strList.c_str());
}

// YYYY-MM-DD of a key.
std::string KeyDateText(int64_t nKey)
{
    // The key's date is its part above the last six decimal digits, read as YYYYMMDD:
    // 20240507123456 gives 20240507, shown as "2024-05-07".
    const int64_t nDate = nKey / 1000000;
    char szDate[48];
    std::snprintf(szDate, sizeof szDate, "%04d-%02d-%02d", static_cast<int>(nDate / 10000),
                  static_cast<int>(nDate / 100 % 100), static_cast<int>(nDate % 100));
    return szDate;
}

// The program parameter that adds the service columns, as the window reads it.
bool ServiceColumns()
{
    // Reads PrintNsTechMode from the Kvelmar profile's Settings/Params, defaulting to 1, so
    // service columns are on unless it is set to 0.
    CIniProfile profile("Kvelmar");
    return profile.GetInt("Settings/Params", "PrintNsTechMode", 1) != 0;
}

} // namespace

int RunHistoryReport(int argc, const char* const* argv)
{
    ReportOptions options;
    // Bad options print the usage line and return 2 before the history is touched.
    if (const std::string strError = ParseReportOptions(argc, argv, options); !strError.empty())
    {
        std::fprintf(stderr, history_text::kReportUsage, strError.c_str());
        return 2;
    }
    std::string strError;
    // A report changes nothing: a history that is not there is not made, and one the
    // user may only read is read.
    const std::unique_ptr<IHistory> pHistory = OpenHistory(options.strHistory, strError, HistoryAccess::Read);
    if (!pHistory)
        return NotWritten(strError);
    // The held serials are read first: they check --serial and are named in messages when the
    // corrector is not found.
    std::vector<std::string> held;
    if (!pHistory->ListSerials(held, strError))
        return NotWritten(strError);

    std::string strSerial = options.strSerial;
    if (strSerial.empty())
    {
        std::vector<std::string> serials;
        // Several serials mean the device has had other correctors; the first one returned is
        // used.
        if (!pHistory->FindSerials(options.strNode, options.strDevice, serials, strError))
            return NotWritten(strError);
        if (serials.empty())
            return NotWritten(
                FormatText(history_text::kUnknownDevice, options.strNode.c_str(), options.strDevice.c_str()) +
                HeldText(held));
        // A swapped corrector: the page is of the one read there last.
        strSerial = serials.front();
        // The other serials are only announced on stdout; the report goes on with the first.
        if (serials.size() > 1)
        {
            std::string strOthers;
            for (size_t i = 1; i < serials.size(); ++i)
                strOthers += (i > 1 ? ", " : "") + serials[i];
            std::printf(history_text::kOtherSerials, options.strNode.c_str(), options.strDevice.c_str(),
                        strOthers.c_str());
        }
    }

    else if (std::find(held.begin(), held.end(), strSerial) == held.end())
        return NotWritten(FormatText(history_text::kUnknownSerial, strSerial.c_str()) + HeldText(held));

    // The heading's serial number as the corrector gave it.
    TechParams tech{};
    // tech starts zeroed, so a shorter serial leaves the rest of SerialNo zero, and a longer one
    // is cut at the field's size.
    const std::string strSerialBytes = Utf8ToCp1251(strSerial);
    std::memcpy(tech.SerialNo, strSerialBytes.data(), std::min(strSerialBytes.size(), sizeof(tech.SerialNo)));

    // Read once and used for both the archive page body and its layout; events pages take the
    // service layout regardless.
    const bool bService = ServiceColumns();
    std::string strBody, strCsv;
    int nRows = 0;
    // The same rows as a spreadsheet, made before anything is written.
    std::function<bool(const std::string&, std::string&)> writeXlsx;
    if (options.nType == rtEvents)
    {
        std::vector<EventRecord> events;
        // The period covers whole days, from 00:00:00 of the first day to 23:59:59 of the last.
        const DeviceDateTime from{options.from, 0, 0};
        const DeviceDateTime to{{options.to.Day, options.to.Month, options.to.Year, 23}, 59, 59};
        if (!pHistory->QueryEvents(strSerial, from, to, events, strError))
            return NotWritten(strError);
        BuildEventsReportBody(tech, events, strBody);
        strCsv = EventRecordsCsv(events);
        nRows = static_cast<int>(events.size());
        // Captures the events by value, so the spreadsheet can be built later from the same rows,
        // after this branch's vector is gone.
        writeXlsx = [events](const std::string& strPath, std::string& strWhy) {
            return WriteEventsXlsx(strPath, events, strWhy);
        };
    }
    else
    {
        std::vector<ArchiveRecord> records;
        // Events were handled above, so here the type is daily or monthly.
        const HistoryKind kind = options.nType == rtDaily ? HistoryKind::Daily : HistoryKind::Monthly;
        if (!pHistory->QueryArchive(strSerial, kind, options.from, options.to, records, strError))
            return NotWritten(strError);
        // Thinning runs before the page, CSV and spreadsheet are built, so all three see the same
        // rows, and nRows counts what is left.
        KeepFirstOfEachDate(records, options.nType);
        BuildArchiveReportBody(tech, options.nType, options.from, options.to, records, bService, strBody);
        strCsv = ArchiveRecordsCsv(records);
        nRows = static_cast<int>(records.size());
        // The records and the monthly flag are captured by value, so the spreadsheet needs nothing
        // from this scope later.
        writeXlsx = [records, bMonthly = options.nType == rtMonthly](const std::string& strPath, std::string& strWhy) {
            return WriteArchiveXlsx(strPath, records, bMonthly, strWhy);
        };
    }

    // An empty period is only a notice; the empty page is still written.
    if (nRows == 0)
        std::printf(history_text::kNothingInPeriod, strSerial.c_str());
    if (options.nType != rtEvents)
    {
        // Days whose record was offered again with other bytes: the page shows the first.
        std::vector<HistoryConflict> conflicts;
        // Conflicts come for the whole serial and are narrowed here to this kind and to the key
        // range ArchiveKeyRange gives for the period.
        if (!pHistory->QueryConflicts(strSerial, conflicts, strError))
            return NotWritten(strError);
        int64_t nFrom = 0, nTo = 0;
        const HistoryKind kind = options.nType == rtDaily ? HistoryKind::Daily : HistoryKind::Monthly;
        ArchiveKeyRange(kind, options.from, options.to, nFrom, nTo);
        std::string strDates;
        for (const HistoryConflict& c : conflicts)
            if (c.Kind == kind && c.nKey >= nFrom && c.nKey <= nTo)
            {
                const std::string strDate = KeyDateText(c.nKey);
                // A date is added once even when several conflicts fall on it, by searching the
                // list built so far.
                if (strDates.find(strDate) == std::string::npos)
                    strDates += (strDates.empty() ? "" : ", ") + strDate;
            }
        if (!strDates.empty())
            std::printf(history_text::kConflictDays, strDates.c_str());
    }

    // The page and its CSV appear together or not at all.
    CStagedFiles files;
    // Events pages always take the service layout; archive pages follow the profile setting.
    const std::string strPage = ComposeReportPage(strBody, options.nType == rtEvents || bService, rpt::kScale);
    // Stage returns 0 on success. Later files are staged only while nothing has failed.
    int nError = files.Stage(options.strOut, strPage);
    if (nError == 0 && !options.strCsv.empty())
        nError = files.Stage(options.strCsv, strCsv);
    if (nError == 0 && !options.strXlsx.empty())
    {
        std::string strXlsx;
        // Returns before Commit, so the page and CSV already staged are not written either.
        if (!XlsxBytes(writeXlsx, strXlsx, strError))
            return NotWritten(options.strXlsx + ": " + strError);
        nError = files.Stage(options.strXlsx, strXlsx);
    }
    if (nError == 0)
        nError = files.Commit();
    // Any Stage or Commit error is reported against the --out path, even when the CSV or
    // spreadsheet was the file that failed.
    if (nError != 0)
        return NotWritten(options.strOut + ": " + SystemErrorText(nError));
    // Confirms the page path, the rows after thinning and the serial actually used.
    std::printf(history_text::kWritten, options.strOut.c_str(), nRows, strSerial.c_str());
    return 0;
}
