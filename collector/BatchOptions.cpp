/*
 * Parses the batch command line against one table of options and builds the --help text from that
 * same table. ParseBatchOptions walks argv and looks up each argument by its exact name. When the
 * entry has a value, it takes the next argument as that value, and the entry's apply function
 * stores the result in BatchOptions. After the loop it checks the combination as a whole.
 * BatchHelpText walks the table once per help part, so the order of kOptions is also the order of
 * the help lines.
 */
#include "collector/BatchOptions.h"

#include <strings.h>

#include <cstring>

#include "collector/BatchTexts.h"
#include "collector/CollectTexts.h"
#include "collector/HistoryReportTexts.h"
#include "platform/FormatText.h"
#include "platform/HelpLines.h"

namespace {

// Whole text of decimal digits within [nMin, nMax].
bool ParseNumber(const std::string& strText, int nMin, int nMax, int& nValue)
{
    // Nine digits at most keep n within int, since the largest, 999999999, is below INT_MAX.
    // Leading zeros pass, so "007" gives 7; a sign, a space or an empty text fails.
    if (strText.empty() || strText.size() > 9)
        return false;
    int n = 0;
    for (char ch : strText)
    {
        if (ch < '0' || ch > '9')
            return false;
        n = n * 10 + (ch - '0');
    }
    // nValue is left untouched on any failure; with a range of 1..65535, "65536" is refused here.
    if (n < nMin || n > nMax)
        return false;
    nValue = n;
    return true;
}

bool ParseHostPort(const std::string& strText, BatchOptions& options)
{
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
    // The prefix is dropped only when something follows it, so "COM" alone stays and fails as not
    // a number, while "com12" becomes 12. A failure leaves the error text empty, so the caller
    // reports its generic bad-value message.
    if (strNumber.size() > 3 && strncasecmp(strNumber.c_str(), "COM", 3) == 0)
        strNumber.erase(0, 3);
    return ParseNumber(strNumber, 1, 255, options.nCommNum);
}

bool PhoneAllowed(const std::string& strPhone)
{
    // An empty number is refused, and so is any character other than a digit, '+', ',', 'w' or
    // 'W'. On failure the --phone entry words its own message.
    if (strPhone.empty())
        return false;
    for (char ch : strPhone)
        if (!((ch >= '0' && ch <= '9') || ch == '+' || ch == ',' || ch == 'w' || ch == 'W'))
            return false;
    return true;
}

bool TcpOrUdp(BatchOptions& options, int nChannel, const std::string& strValue, std::string& strError)
{
    options.nChannel = nChannel;
    if (ParseHostPort(strValue, options))
        return true;
    strError = FormatText(batch_text::kBadHostPort, strValue.c_str());
    return false;
}

// The parts of the help, in order: what comes before a part's options and after them.
enum class HelpPart
{
    // Each value is an index into kHelpParts: BatchHelpText compares the part cast to size_t with
    // the row number, so the enumerators and the rows of kHelpParts must stay in the same order.
    Channel,
    Other,
    All,
    History,
};

struct HelpPartTexts
{
    const char* pszBefore;
    const char* pszAfter;
};

// The channel part has nothing after its options; each of the other parts closes with a text of
// its own.
const HelpPartTexts kHelpParts[] = {
    {batch_text::kHelpUsage, ""},
    {batch_text::kHelpOther, batch_text::kHelpFiles},
    {collect_text::kHelpAll, collect_text::kHelpAllNotes},
    {history_text::kHelpHistory, history_text::kHelpReport},
};

// False with strError empty: the value is out of range (the caller names option and value).
using ApplyOption = bool (*)(BatchOptions& options, const std::string& strValue, std::string& strError);

struct BatchOption
{
    const char* pszName;
    const char* pszValue; // shown after the name in the help; nullptr: the option takes none
    const char* pszWith;  // the options shown with it in its help line
    const char* pszHelp;  // nullptr: described in the line of an option it goes with
    HelpPart part;
    // --node and --all are marked too. So giving either of them with --tcp, or giving --tcp twice,
    // is refused as two channels.
    bool bChannel;        // one way to the devices: exactly one is given
    ApplyOption pfnApply; // nullptr: the help is asked for
};

// clang-format off
const BatchOption kOptions[] = {
    {"--tcp", "АДРЕС:ПОРТ", nullptr, batch_text::kHelpTcp, HelpPart::Channel, true,
     [](BatchOptions& o, const std::string& v, std::string& e) { return TcpOrUdp(o, ckTcp, v, e); }},
    {"--udp", "АДРЕС:ПОРТ", nullptr, batch_text::kHelpUdp, HelpPart::Channel, true,
     [](BatchOptions& o, const std::string& v, std::string& e) { return TcpOrUdp(o, ckUdp, v, e); }},
    {"--serial", "COMn|ПУТЬ", nullptr, batch_text::kHelpSerial, HelpPart::Channel, true,
     [](BatchOptions& o, const std::string& v, std::string&) { o.nChannel = ckDirect; return ParseComm(v, o); }},
    {"--baud", "N", nullptr, batch_text::kHelpBaud, HelpPart::Channel, false,
     [](BatchOptions& o, const std::string& v, std::string&) { return ParseNumber(v, 1, 4000000, o.nBaudRate); }},
    {"--modem", "COMn|ПУТЬ", "--phone НОМЕР", batch_text::kHelpModem, HelpPart::Channel, true,
     [](BatchOptions& o, const std::string& v, std::string&) { o.nChannel = ckModem; return ParseComm(v, o); }},
    {"--phone", "НОМЕР", nullptr, nullptr, HelpPart::Channel, false,
     [](BatchOptions& o, const std::string& v, std::string& e) {
         if (!PhoneAllowed(v))
         {
             e = FormatText(batch_text::kBadPhone, v.c_str());
             return false;
         }
         o.strPhone = v;
         return true;
     }},
    {"--node", "УЗЕЛ", "[--device ПРИБОР]", batch_text::kHelpNode, HelpPart::Channel, true,
     [](BatchOptions& o, const std::string& v, std::string&) { o.strNode = v; return true; }},
    {"--device", "ПРИБОР", nullptr, nullptr, HelpPart::Channel, false,
     [](BatchOptions& o, const std::string& v, std::string&) { o.strDevice = v; return true; }},
    {"--base", "ФАЙЛ", nullptr, batch_text::kHelpBase, HelpPart::Channel, false,
     [](BatchOptions& o, const std::string& v, std::string&) { o.strBasePath = v; return true; }},
    {"--net", "АДРЕС", nullptr, batch_text::kHelpNet, HelpPart::Channel, false,
     [](BatchOptions& o, const std::string& v, std::string&) { return ParseNumber(v, 0, 255, o.nNetAddress); }},

    {"--out", "КАТАЛОГ", nullptr, batch_text::kHelpOut, HelpPart::Other, false,
     [](BatchOptions& o, const std::string& v, std::string&) { o.strOutDir = v; return true; }},
    {"--no-archive", nullptr, nullptr, batch_text::kHelpNoArchive, HelpPart::Other, false,
     [](BatchOptions& o, const std::string&, std::string&) { o.bNoArchive = true; return true; }},
    {"--fast-archive", nullptr, nullptr, batch_text::kHelpFastArchive, HelpPart::Other, false,
     [](BatchOptions& o, const std::string&, std::string&) { o.bFastArchive = true; return true; }},
    {"--verbose", nullptr, nullptr, batch_text::kHelpVerbose, HelpPart::Other, false,
     [](BatchOptions& o, const std::string&, std::string&) { o.bVerbose = true; return true; }},
    {"--help", nullptr, nullptr, batch_text::kHelpHelp, HelpPart::Other, false, nullptr},
    {"-h", nullptr, nullptr, nullptr, HelpPart::Other, false, nullptr},

    {"--all", nullptr, nullptr, collect_text::kHelpAllOption, HelpPart::All, true,
     [](BatchOptions& o, const std::string&, std::string&) { o.bAll = true; return true; }},
    {"--jobs", "N", nullptr, collect_text::kHelpJobs, HelpPart::All, false,
     [](BatchOptions& o, const std::string& v, std::string&) { return ParseNumber(v, 1, kMaxJobs, o.nJobs); }},
    {"--full", nullptr, nullptr, collect_text::kHelpFull, HelpPart::All, false,
     [](BatchOptions& o, const std::string&, std::string&) { o.bFull = true; return true; }},
    {"--port", "УЗЕЛ=COMn|ПУТЬ", nullptr, collect_text::kHelpPort, HelpPart::All, false,
     [](BatchOptions& o, const std::string& v, std::string& e) {
         // The last '=' splits, so "A=B=COM3" gives node "A=B" and port "COM3"; an empty node or
         // an empty port is refused. The port text is stored as given, and each --port adds a pair
         // rather than replacing one.
         const size_t nEq = v.rfind('=');
         if (nEq == std::string::npos || nEq == 0 || nEq + 1 == v.size())
         {
             e = FormatText(collect_text::kBadPort, v.c_str());
             return false;
         }
         o.nodePorts.emplace_back(v.substr(0, nEq), v.substr(nEq + 1));
         return true;
     }},
    {"--csv", nullptr, nullptr, collect_text::kHelpCsv, HelpPart::All, false,
     [](BatchOptions& o, const std::string&, std::string&) { o.bCsv = true; return true; }},
    {"--quiet", nullptr, nullptr, collect_text::kHelpQuiet, HelpPart::All, false,
     [](BatchOptions& o, const std::string&, std::string&) { o.bQuiet = true; return true; }},
    {"--log", "ФАЙЛ", nullptr, collect_text::kHelpLog, HelpPart::All, false,
     [](BatchOptions& o, const std::string& v, std::string&) { o.strLogPath = v; return true; }},

    {"--history", "ИСТОРИЯ", nullptr, history_text::kHelpHistoryOption, HelpPart::History, false,
     [](BatchOptions& o, const std::string& v, std::string&) { o.strHistory = v; return true; }},
};
// clang-format on

const BatchOption* FindOption(const std::string& strArg)
{
    // Exact, case-sensitive match on the whole argument, so "--tcp=host:1" is an unknown option.
    for (const BatchOption& option : kOptions)
        if (strArg == option.pszName)
            return &option;
    return nullptr;
}

} // namespace

BatchParse ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::string& strError)
{
    int nChannels = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        const BatchOption* pOption = FindOption(strArg);
        if (pOption == nullptr)
        {
            strError = FormatText(batch_text::kBadOption, strArg.c_str());
            return BatchParse::Error;
        }
        // --help or -h returns at once, but only once it is reached. An unknown option before it
        // is still an error, and nothing after it is read or checked.
        if (pOption->pfnApply == nullptr)
            return BatchParse::Help;
        std::string strValue;
        if (pOption->pszValue != nullptr)
        {
            // The next argument is always taken as the value, even one that starts with "--":
            // "--out --verbose" makes "--verbose" the folder.
            if (i + 1 >= argc)
            {
                strError = FormatText(batch_text::kNoValue, strArg.c_str());
                return BatchParse::Error;
            }
            strValue = argv[++i];
        }
        // A repeated option is applied again and the later value wins. --port is the exception,
        // since it appends, and a repeated channel option counts twice.
        nChannels += pOption->bChannel ? 1 : 0;
        std::string strWhy;
        if (!pOption->pfnApply(options, strValue, strWhy))
        {
            // An empty reason means a range failure, so the message is built from the option and
            // its value.
            strError = strWhy.empty() ? FormatText(batch_text::kBadNumber, strArg.c_str(), strValue.c_str()) : strWhy;
            return BatchParse::Error;
        }
    }
    // Whole-line checks, in this order, so only the first problem is reported. --phone with a
    // channel other than the modem is accepted and kept. The options of --all are refused without
    // it, and --csv is not among those checked. nJobs is 0 only when --jobs was not given, since
    // --jobs accepts 1 and above.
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

std::string BatchHelpText()
{
    // The option column of the help; the two lines that name a second option start further on.
    constexpr HelpColumns kColumns{28, 36, 2};
    std::string strHelp;
    for (size_t nPart = 0; nPart < std::size(kHelpParts); ++nPart)
    {
        strHelp += kHelpParts[nPart].pszBefore;
        for (const BatchOption& option : kOptions)
        {
            if (static_cast<size_t>(option.part) != nPart || option.pszHelp == nullptr)
                continue;
            // The shown name joins the option, its value and its companion, as in "--modem
            // COMn|ПУТЬ --phone НОМЕР". Entries without help text, such as --phone, --device and
            // -h, get no line of their own.
            std::string strName = option.pszName;
            for (const char* pszMore : {option.pszValue, option.pszWith})
                if (pszMore != nullptr)
                    strName = strName + ' ' + pszMore;
            AppendHelpLine(strHelp, strName, option.pszHelp, kColumns);
        }
        strHelp += kHelpParts[nPart].pszAfter;
    }
    return strHelp;
}
