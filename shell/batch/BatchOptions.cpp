/*
 * Turns the batch program's command line into BatchOptions in one pass. Bare flags set booleans,
 * the options in kWithValue take the next argument, and each value is checked on the spot, so the
 * first bad argument ends parsing with Error and a message. Options that pick a channel are
 * counted as they appear. Once all arguments are read, the count and the allowed combinations are
 * checked. Help returns at once, but only if no earlier argument was rejected.
 */
#include "shell/batch/BatchOptions.h"

#include <strings.h>

#include <cstring>

#include "platform/FormatText.h"
#include "shell/batch/BatchTexts.h"
#include "shell/batch/CollectTexts.h"

namespace {

// Whole text of decimal digits within [nMin, nMax].
bool ParseNumber(const std::string& strText, int nMin, int nMax, int& nValue)
{
    // Nine digits at most keep the running value below INT_MAX. No sign is accepted but leading
    // zeros are: "0080" with range 1..65535 gives 80.
    if (strText.empty() || strText.size() > 9)
        return false;
    int n = 0;
    for (char ch : strText)
    {
        if (ch < '0' || ch > '9')
            return false;
        n = n * 10 + (ch - '0');
    }
    if (n < nMin || n > nMax)
        return false;
    nValue = n;
    return true;
}

bool ParseHostPort(const std::string& strText, BatchOptions& options)
{
    // Splitting at the last colon leaves earlier colons in the host, so "::1:502" gives host "::1"
    // and port 502. A leading colon means an empty host and is rejected; the host text itself is
    // not checked here.
    const size_t nColon = strText.rfind(':');
    if (nColon == std::string::npos || nColon == 0)
        return false;
    options.strIpAddress = strText.substr(0, nColon);
    return ParseNumber(strText.substr(nColon + 1), 1, 65535, options.nIpPort);
}

// "COM3", "com3" or "3" is a port number; anything with a '/' is a device path.
bool ParseComm(const std::string& strText, BatchOptions& options)
{
    if (strText.find('/') != std::string::npos)
    {
        options.strCommPath = strText;
        options.nCommNum = 0;
        return true;
    }
    std::string strNumber = strText;
    // The prefix is removed only when something follows it. "com12" gives 12, while "COM" alone
    // reaches ParseNumber as letters and is rejected.
    if (strNumber.size() > 3 && strncasecmp(strNumber.c_str(), "COM", 3) == 0)
        strNumber.erase(0, 3);
    return ParseNumber(strNumber, 1, 255, options.nCommNum);
}

bool PhoneAllowed(const std::string& strPhone)
{
    // An empty number is refused, as is any character other than digits, '+', ',', 'w' and 'W'.
    if (strPhone.empty())
        return false;
    for (char ch : strPhone)
        if (!((ch >= '0' && ch <= '9') || ch == '+' || ch == ',' || ch == 'w' || ch == 'W'))
            return false;
    return true;
}

} // namespace

BatchParse ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::string& strError)
{
    int nChannels = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--help" || strArg == "-h")
            return BatchParse::Help;
        if (strArg == "--no-archive")
        {
            options.bNoArchive = true;
            continue;
        }
        if (strArg == "--fast-archive")
        {
            options.bFastArchive = true;
            continue;
        }
        if (strArg == "--verbose" || strArg == "--quiet")
        {
            (strArg == "--verbose" ? options.bVerbose : options.bQuiet) = true;
            continue;
        }
        if (strArg == "--all" || strArg == "--full" || strArg == "--csv")
        {
            bool& bFlag = strArg == "--all" ? options.bAll : strArg == "--full" ? options.bFull : options.bCsv;
            bFlag = true;
            // --all counts as a channel of its own, so combining it with --tcp or --node makes two
            // channels.
            if (strArg == "--all")
                ++nChannels;
            continue;
        }
        static const char* const kWithValue[] = {"--tcp",   "--udp",  "--serial", "--modem",  "--baud",
                                                 "--phone", "--net",  "--node",   "--device", "--base",
                                                 "--out",   "--jobs", "--port",   "--log",    "--history"};
        bool bKnown = false;
        for (const char* pszName : kWithValue)
            bKnown = bKnown || strArg == pszName;
        if (!bKnown)
        {
            strError = FormatText(batch_text::kBadOption, strArg.c_str());
            return BatchParse::Error;
        }
        // The next argument is taken as the value whatever it is, even if it starts with "--".
        if (i + 1 >= argc)
        {
            strError = FormatText(batch_text::kNoValue, strArg.c_str());
            return BatchParse::Error;
        }
        const std::string strValue = argv[++i];
        bool bOk = true;
        if (strArg == "--tcp" || strArg == "--udp")
        {
            // Counted per occurrence: giving --tcp twice also makes two channels, and the later
            // value overwrites the earlier.
            ++nChannels;
            options.nChannel = strArg == "--tcp" ? ckTcp : ckUdp;
            if (!ParseHostPort(strValue, options))
            {
                strError = FormatText(batch_text::kBadHostPort, strValue.c_str());
                return BatchParse::Error;
            }
        }
        else if (strArg == "--serial" || strArg == "--modem")
        {
            ++nChannels;
            options.nChannel = strArg == "--serial" ? ckDirect : ckModem;
            bOk = ParseComm(strValue, options);
        }
        else if (strArg == "--baud")
            bOk = ParseNumber(strValue, 1, 4000000, options.nBaudRate);
        else if (strArg == "--net")
            bOk = ParseNumber(strValue, 0, 255, options.nNetAddress);
        else if (strArg == "--phone")
        {
            if (!PhoneAllowed(strValue))
            {
                strError = FormatText(batch_text::kBadPhone, strValue.c_str());
                return BatchParse::Error;
            }
            options.strPhone = strValue;
        }
        else if (strArg == "--node")
        {
            ++nChannels;
            options.strNode = strValue;
        }
        else if (strArg == "--device")
            options.strDevice = strValue;
        else if (strArg == "--base")
            options.strBasePath = strValue;
        else if (strArg == "--history")
            options.strHistory = strValue;
        else if (strArg == "--jobs")
            bOk = ParseNumber(strValue, 1, kMaxJobs, options.nJobs);
        else if (strArg == "--log")
            options.strLogPath = strValue;
        else if (strArg == "--port")
        {
            const size_t nEq = strValue.rfind('=');
            // NAME=VALUE is split at the last '=', and both sides must be non-empty, so "a=" and
            // "=b" are rejected. Each --port adds one pair.
            if (nEq == std::string::npos || nEq == 0 || nEq + 1 == strValue.size())
            {
                strError = FormatText(collect_text::kBadPort, strValue.c_str());
                return BatchParse::Error;
            }
            options.nodePorts.emplace_back(strValue.substr(0, nEq), strValue.substr(nEq + 1));
        }
        else
            options.strOutDir = strValue;
        if (!bOk)
        {
            strError = FormatText(batch_text::kBadNumber, strArg.c_str(), strValue.c_str());
            return BatchParse::Error;
        }
    }
    // Checked in this order, and only the first problem is reported. For example, "--modem COM1
    // --out d" without --phone gives the phone message.
    if (nChannels == 0)
        strError = batch_text::kNeedChannel;
    else if (nChannels > 1)
        strError = batch_text::kTwoChannels;
    else if (options.nChannel == ckModem && options.strPhone.empty())
        strError = batch_text::kNeedPhone;
    else if (options.strOutDir.empty())
        strError = batch_text::kNeedOut;
    else if (!options.bAll && (options.nJobs != 0 || options.bFull || !options.nodePorts.empty() || options.bQuiet ||
                               !options.strLogPath.empty()))
        strError = collect_text::kOnlyWithAll;
    return strError.empty() ? BatchParse::Run : BatchParse::Error;
}
