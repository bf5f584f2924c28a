/*
 * Implements the history query command. Its first argument, runs, conflicts or rejected, chooses
 * the query, and CSV goes to standard output. ParseOptions checks the arguments as a whole before
 * the history is opened read-only. runs lists the kept device runs since a date, optionally only
 * the failed ones. conflicts and rejected go through one serial, the serials found for a
 * node/device, or all of them. The exit status is 2 for bad arguments, 1 when the history cannot
 * be opened or queried, and 0 once the CSV is printed.
 */
#include "collector/HistoryCommand.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "collector/BatchTexts.h"
#include "collector/HistoryCommandTexts.h"
#include "collector/HistoryReportTexts.h"
#include "history/History.h"
#include "platform/FormatText.h"
#include "reports/CsvExport.h"
#include "reports/ReportPieces.h"

namespace {

// The parsed command line. An empty string means the option was not given.
struct CommandOptions
{
    std::string strWhat;
    std::string strHistory;
    std::string strSerial;
    std::string strNode, strDevice;
    bool bSince = false;
    int64_t nSince = 0;
    bool bFailed = false;
};

// YYYY-MM-DD as local midnight.
bool ParseSince(const std::string& strText, int64_t& nSince)
{
    int nYear = 0, nMonth = 0, nDay = 0;
    char chEnd = 0;
    // The trailing %c turns any text after the day into a fourth conversion, so only an exact date
    // returns 3. The year is at most four digits and must be at least 1970.
    if (std::sscanf(strText.c_str(), "%4d-%2d-%2d%c", &nYear, &nMonth, &nDay, &chEnd) != 3 || nYear < 1970 ||
        nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31)
        return false;
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMonth - 1;
    tm.tm_mday = nDay;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises an impossible day: day 30 of month 2 becomes a day of month 3, so tm_mday
    // no longer equals 30 and the date is refused.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != nDay)
        return false;
    nSince = static_cast<int64_t>(t);
    return true;
}

// Returns an empty string when the arguments are valid; otherwise it returns the error text shown
// with the usage. An option given twice keeps its last value.
std::string ParseOptions(int argc, const char* const* argv, CommandOptions& o)
{
    if (argc < 2)
        return history_command_text::kNeedWhat;
    o.strWhat = argv[1];
    if (o.strWhat != "runs" && o.strWhat != "conflicts" && o.strWhat != "rejected")
        return history_command_text::kNeedWhat;
    const bool bRuns = o.strWhat == "runs";
    for (int i = 2; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--failed")
        {
            // --failed, like --since, is accepted only for runs.
            if (!bRuns)
                return FormatText(history_command_text::kOnlyRuns, strArg.c_str());
            o.bFailed = true;
            continue;
        }
        if (strArg != "--history" && strArg != "--since" && strArg != "--serial" && strArg != "--device")
            return FormatText(batch_text::kBadOption, strArg.c_str());
        if (i + 1 >= argc)
            return FormatText(batch_text::kNoValue, strArg.c_str());
        // The value is the next argument, which the loop then skips.
        const std::string strValue = argv[++i];
        if (strArg == "--history")
            o.strHistory = strValue;
        else if (strArg == "--since")
        {
            if (!bRuns)
                return FormatText(history_command_text::kOnlyRuns, strArg.c_str());
            if (!ParseSince(strValue, o.nSince))
                return FormatText(history_text::kBadDate, strArg.c_str(), strValue.c_str());
            o.bSince = true;
        }
        else if (bRuns)
            return FormatText(history_command_text::kNotForRuns, strArg.c_str());
        else if (strArg == "--serial")
            o.strSerial = strValue;
        else
        {
            const size_t nSlash = strValue.find('/');
            // The value is split at its first slash, and both sides must be non-empty. For
            // example, "a/b/c" gives node "a" and device "b/c".
            if (nSlash == std::string::npos || nSlash == 0 || nSlash + 1 == strValue.size())
                return FormatText(history_text::kBadDevice, strValue.c_str());
            o.strNode = strValue.substr(0, nSlash);
            o.strDevice = strValue.substr(nSlash + 1);
        }
    }
    // Checks that need every argument are done after the loop: --history is required, runs needs
    // --since, and --serial and --device cannot be given together.
    if (o.strHistory.empty())
        return history_text::kNeedHistory;
    if (bRuns && !o.bSince)
        return history_command_text::kNeedSince;
    if (!o.strSerial.empty() && !o.strNode.empty())
        return history_command_text::kBothWho;
    return {};
}

// Writes two lowercase hex digits per byte, high nibble first. For example, byte 0x3A gives "3a".
std::string Hex(const std::string& strBytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string strHex;
    for (unsigned char c : strBytes)
    {
        strHex += kDigits[c >> 4];
        strHex += kDigits[c & 15];
    }
    return strHex;
}

const char* KindName(HistoryKind kind)
{
    switch (kind)
    {
    case HistoryKind::Daily:
        return "daily";
    case HistoryKind::Monthly:
        return "monthly";
    case HistoryKind::Events:
        return "events";
    case HistoryKind::Readings:
        return "reading";
    }
    // Reached only by a HistoryKind value that none of the cases covers.
    return "?";
}

std::string LocalTime(int64_t nWhen)
{
    const std::time_t t = static_cast<std::time_t>(nWhen);
    std::tm tm{};
    localtime_r(&t, &tm);
    char szText[32];
    std::strftime(szText, sizeof szText, "%Y-%m-%dT%H:%M:%S", &tm);
    return szText;
}

// YYYY-MM-DDThh:mm:ss of a key.
std::string KeyText(int64_t nKey)
{
    // The key holds YYYYMMDDhhmmss as decimal digits. Dividing by 10^10 leaves the year, and each
    // further pair is taken with /10^n % 100. The 96-byte buffer fits even out-of-range ints.
    char szText[96];
    std::snprintf(szText, sizeof szText, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(nKey / 10000000000),
                  static_cast<int>(nKey / 100000000 % 100), static_cast<int>(nKey / 1000000 % 100),
                  static_cast<int>(nKey / 10000 % 100), static_cast<int>(nKey / 100 % 100),
                  static_cast<int>(nKey % 100));
    return szText;
}

std::string CsvLine(const std::vector<std::string>& fields)
{
    std::string strLine;
    for (size_t i = 0; i < fields.size(); ++i)
        strLine += (i > 0 ? "," : "") + CsvField(fields[i]);
    return strLine + "\r\n";
}

int Failed(const std::string& strWhy)
{
    // Prints the reason through the kFailed format, and the returned 1 becomes the exit status.
    std::fprintf(stderr, history_command_text::kFailed, strWhy.c_str());
    return 1;
}

} // namespace

int RunHistoryCommand(int argc, const char* const* argv)
{
    CommandOptions options;
    if (const std::string strError = ParseOptions(argc, argv, options); !strError.empty())
    {
        std::fprintf(stderr, history_command_text::kUsage, strError.c_str());
        return 2;
    }
    std::string strError;
    // Opened for reading only, so queries cannot change the history.
    const std::unique_ptr<IHistory> pHistory = OpenHistory(options.strHistory, strError, HistoryAccess::Read);
    if (!pHistory)
        return Failed(strError);

    std::string strOut;
    if (options.strWhat == "runs")
    {
        std::vector<HistoryRun> runs;
        // The bFailed flag makes QueryRuns return failed runs only.
        if (!pHistory->QueryRuns(options.nSince, options.bFailed, runs, strError))
            return Failed(strError);
        strOut = history_command_text::kRunsHeader;
        for (const HistoryRun& r : runs)
            strOut +=
                CsvLine({LocalTime(r.nStarted), r.strNode, r.strDevice, r.strSerial, r.strChannel,
                         r.bOk ? "ok" : "failed", r.strReason, std::to_string(r.nNew), std::to_string(r.nMisplaced),
                         std::to_string(r.nRejected), std::to_string(r.nConflicts), std::to_string(r.nRequests),
                         FixedText(r.dSeconds, 1), r.bClockOffset ? std::to_string(r.nClockOffset) : std::string()});
        std::fputs(strOut.c_str(), stdout);
        return 0;
    }

    // The serials asked for: one, those read at a place, or all (empty).
    std::vector<std::string> serials{options.strSerial};
    if (!options.strNode.empty())
    {
        if (!pHistory->FindSerials(options.strNode, options.strDevice, serials, strError))
            return Failed(strError);
        // A node/device with no serials in the history counts as a failure, not as an empty
        // result.
        if (serials.empty())
            return Failed(FormatText(history_text::kUnknownDevice, options.strNode.c_str(), options.strDevice.c_str()));
    }
    const bool bConflicts = options.strWhat == "conflicts";
    strOut = bConflicts ? history_command_text::kConflictsHeader : history_command_text::kRejectedHeader;
    for (const std::string& strSerial : serials)
    {
        if (bConflicts)
        {
            std::vector<HistoryConflict> conflicts;
            if (!pHistory->QueryConflicts(strSerial, conflicts, strError))
                return Failed(strError);
            for (const HistoryConflict& c : conflicts)
                strOut += CsvLine({c.strSerial, KindName(c.Kind), KeyText(c.nKey), Hex(c.strKept), Hex(c.strOffered)});
        }
        else
        {
            std::vector<HistoryRejected> rejected;
            if (!pHistory->QueryRejected(strSerial, rejected, strError))
                return Failed(strError);
            for (const HistoryRejected& r : rejected)
                strOut += CsvLine(
                    {r.strSerial, KindName(r.Kind), r.strNode, r.strDevice, LocalTime(r.nStoredAt), Hex(r.strBytes)});
        }
    }
    // Output is written only after every query has succeeded, so a failed query prints no partial
    // CSV.
    std::fputs(strOut.c_str(), stdout);
    return 0;
}
