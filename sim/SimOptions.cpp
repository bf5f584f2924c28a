/*
 * Parses the simulator's command line against one table, kOptions, which also drives the help
 * text. GetoptOptions turns each row into a getopt_long entry whose val is the row index plus
 * 1000, so ParseSimOptions maps each match straight back to its row and calls that row's apply
 * function with optarg. Apply functions fill SimOptions fields and, on refusal, may say what form
 * they want; the parser wraps that in an error naming the option. SimHelpText walks the help parts
 * in enum order, prints each part's rows and closing text, and ends with the control commands.
 */
#include "sim/SimOptions.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iterator>

#include "platform/HelpLines.h"
#include "sim/FaultPlan.h"
#include "sim/SimControl.h"

namespace {

// Accepts only text that inet_pton reads as an IPv4 address; the text itself is stored as typed,
// and on refusal strAddress is left as it was.
bool Ipv4(const char* pText, std::string& strAddress, std::string& strWant)
{
    in_addr address{};
    if (pText == nullptr || ::inet_pton(AF_INET, pText, &address) != 1)
    {
        strWant = "want a dotted IPv4 address";
        return false;
    }
    strAddress = pText;
    return true;
}

// TcpRange refuses a span of this many or more: 1-4096 passes with 4096 ports, while 1-4097 is
// refused.
constexpr long kMaxRangePorts = 4096;

// Reads the whole text in base 0, so 0x1F and leading-zero octal such as "010" (= 8) are taken as
// well as decimal; empty text, trailing characters, overflow or a value outside [nMin, nMax]
// refuse it and leave nValue untouched.
bool ToLong(const char* pText, long nMin, long nMax, long& nValue)
{
    if (pText == nullptr || *pText == 0)
        return false;
    // strtoll only sets errno on failure, so it is cleared first; otherwise a stale error would
    // refuse a good number.
    errno = 0;
    char* pEnd = nullptr;
    const long long n = std::strtoll(pText, &pEnd, 0);
    if (errno != 0 || *pEnd != 0 || n < nMin || n > nMax)
        return false;
    nValue = static_cast<long>(n);
    return true;
}

// A whole number within [nMin, nMax] into a field of any integer type.
template <typename T>
bool Number(const char* pArg, long nMin, long nMax, T& value, std::string& strWant)
{
    long n = 0;
    if (!ToLong(pArg, nMin, nMax, n))
    {
        // For example a --tcp value of 70000 yields "want 0..65535".
        strWant = "want " + std::to_string(nMin) + ".." + std::to_string(nMax);
        return false;
    }
    // n has already been checked against nMin and nMax, so the cast narrows only a checked number.
    value = static_cast<T>(n);
    return true;
}

// Lets an apply function refuse in one statement, as in return Want("...", strWant).
bool Want(const char* pszWant, std::string& strWant)
{
    strWant = pszWant;
    return false;
}

// Splits at the first dash; both halves must be ports 1..65535 with LAST not below FIRST, so
// 5000-5003 gives four correctors on 5000..5003. A single port, a port of 0 or a reversed range is
// refused with the same message.
bool TcpRange(const char* pArg, SimOptions& o, std::string& strWant)
{
    const char* pDash = std::strchr(pArg, '-');
    long nFirst = 0, nLast = 0;
    if (!pDash || !ToLong(std::string(pArg, pDash).c_str(), 1, 65535, nFirst) || !ToLong(pDash + 1, 1, 65535, nLast) ||
        nLast < nFirst || nLast - nFirst >= kMaxRangePorts)
        return Want("want FIRST-LAST, at most 4096 ports", strWant);
    // The fields change only after the whole range is accepted.
    o.nTcpFirst = static_cast<int>(nFirst);
    o.nTcpLast = static_cast<int>(nLast);
    return true;
}

bool Seed(const char* pArg, SimOptions& o, std::string& strWant)
{
    // strtoull takes "-1" as the largest number: only digits are a seed.
    errno = 0;
    char* pEnd = nullptr;
    // Base 0 as in ToLong, so a hex seed works; errno catches a seed beyond 64 bits.
    o.corrector.nSeed = std::strtoull(pArg, &pEnd, 0);
    if (errno != 0 || *pEnd != 0 || !std::isdigit(static_cast<unsigned char>(*pArg)))
        return Want("want a number 0 or more", strWant);
    return true;
}

bool TimeScale(const char* pArg, SimOptions& o, std::string& strWant)
{
    char* pEnd = nullptr;
    // The whole text must be a finite number from 0 to 1e7; isfinite turns away NaN and infinity,
    // and 0 makes Run's elapsed model time zero.
    o.dTimeScale = std::strtod(pArg, &pEnd);
    if (*pEnd != 0 || *pArg == 0 || !std::isfinite(o.dTimeScale) || o.dTimeScale < 0 || o.dTimeScale > 1e7)
        return Want("want 0..1e7", strWant);
    return true;
}

bool Fault(const char* pArg, SimOptions& o, std::string& strWant)
{
    // The rule count is checked before the spec, so the limit message comes first once the plan
    // would be full.
    if (o.faults.size() >= CFaultPlan::kMaxRules)
    {
        strWant = "at most " + std::to_string(CFaultPlan::kMaxRules) + " rules";
        return false;
    }
    // Each spec is tried on a throwaway plan so a bad one is refused at parse time with the plan's
    // own reason; only the text is kept, and OpenRange in the server adds it to each range
    // corrector's plan.
    CFaultPlan check;
    if (!check.Add(pArg, strWant))
        return false;
    o.faults.push_back(pArg);
    return true;
}

// The parts of the help, in order: the text before a part's options, the column its
// descriptions start at, and the text after them.
enum class HelpPart
{
    // Each enumerator's value is its index into kHelpParts, which SimHelpText relies on when
    // matching rows to parts, so the two lists must keep the same order.
    Channels,
    Corrector,
    Faults,
    Modem,
    Output,
};

struct HelpPartTexts
{
    const char* pszBefore;
    // Passed to AppendHelpLine as the column where descriptions start; the Modem part uses 28 for
    // its longer option names.
    size_t nColumn;
    const char* pszAfter; // nullptr: the fault kinds
};

// One entry per HelpPart in enum order; an empty pszAfter adds nothing, while the null one in the
// Faults entry makes SimHelpText append CFaultPlan::Help() there.
const HelpPartTexts kHelpParts[] = {
    {"Usage: corrector-sim [options]\n"
     "A gas volume corrector for tests and demonstrations: ModBus RTU (functions 3 and 16)\n"
     "over a pseudo-terminal, TCP or UDP, with generated archives and a running clock.\n"
     "\n"
     "Channels (a pty when none is chosen):\n",
     25, "After the channel lines the simulator prints 'READY'.\n"},
    {"\nThe corrector:\n", 25,
     "It answers to the network address held in its settings (a settings write can change\n"
     "it), takes settings only with access open, battery hours and serial number only in\n"
     "technological mode, and logs every write as a service event; a read marks the gas\n"
     "day's record 'Чтение'. The reset key clears the archives and sets the reset bit,\n"
     "which the next clock write clears. Closing days and months append records, and\n"
     "diagnostic situations come and go, as the clock runs.\n"},
    {"\nFaults (repeatable; also at run time with 'fault KIND...'):\n", 25, nullptr},
    {"\nModem:\n", 28, ""},
    {"\nOutput:\n", 25, ""},
};

// pArg is null only for an optional value left out. False: the value is refused;
// strWant may say what is wanted.
using ApplyOption = bool (*)(const char* pArg, SimOptions& o, std::string& strWant);

// One row per long option: the same row gives getopt its name and argument kind, gives the help
// its line and applies the value, so adding an option means adding one row.
struct SimOption
{
    const char* pszName;
    int nHasArg;          // no_argument, required_argument or optional_argument
    const char* pszValue; // the value's name in the help
    const char* pszHelp;  // starting with '\n': below the option
    HelpPart part;
    ApplyOption pfnApply; // nullptr: the help is asked for
};

// clang-format off
const SimOption kOptions[] = {
    {"pty", no_argument, nullptr, "create a pseudo-terminal; prints 'PTY <slave path>'", HelpPart::Channels,
     [](const char*, SimOptions& o, std::string&) { o.bPty = true; return true; }},
    {"modem", no_argument, nullptr, "put a Hayes modem on the pty (implies --pty)", HelpPart::Channels,
     [](const char*, SimOptions& o, std::string&) { o.bModem = o.bPty = true; return true; }},
    {"tcp", required_argument, "PORT",
     "listen for RTU over TCP; 0 = any free port; prints\n"
     "'TCP <address> <port>'", HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 65535, o.nTcpPort, w); }},
    {"udp", required_argument, "PORT", "RTU over UDP, one datagram per frame; prints 'UDP <address> <port>'",
     HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 65535, o.nUdpPort, w); }},
    {"tcp-range", required_argument, "FIRST-LAST",
     "\na corrector of its own on every TCP port FIRST..LAST (at most\n"
     "4096); port FIRST+i has seed --seed+i+1 (--seed itself is the\n"
     "main corrector's), and so its own serial number and archive;\n"
     "control commands go to all of them ('requests' adds theirs up);\n"
     "prints 'TCP-RANGE <address> <first> <last>'", HelpPart::Channels, TcpRange},
    {"bind", required_argument, "ADDRESS", "address for TCP and UDP (default 127.0.0.1)", HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Ipv4(p, o.strBind, w); }},
    {"control-bind", required_argument, "ADDRESS",
     "\naddress for the control socket (default 127.0.0.1, whatever\n"
     "--bind says: the control changes the corrector at will)", HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Ipv4(p, o.strControlBind, w); }},
    {"control", required_argument, "PORT",
     "line-based control socket (same commands as standard input);\n"
     "prints 'CONTROL <address> <port>'", HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 65535, o.nControlPort, w); }},
    {"baud", required_argument, "N",
     "pace the pty and TCP lines as a serial line at N baud: a\n"
     "character takes 10/N s, the reply starts 3.5 characters after\n"
     "the request", HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 4000000, o.nBaud, w); }},
    {"latency", required_argument, "MS",
     "every reply comes MS ms later, as through a modem pair, a\n"
     "GSM terminal or a network gateway (default 0)", HelpPart::Channels,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, CFaultPlan::kMaxLatencyMs, o.nLatencyMs, w); }},

    {"address", required_argument, "N", "network address 1..247 (default 1); 0 is broadcast", HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 1, 247, o.corrector.nAddress, w); }},
    {"state", required_argument, "BITS",
     "State byte: 0x01 access open (default), 0x02 technological\n"
     "mode, 0x04 reset done, 0x08 calibration", HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 255, o.corrector.nState, w); }},
    {"seed", required_argument, "N", "seed of the generated history (default 1)", HelpPart::Corrector, Seed},
    {"days", required_argument, "N", "daily records written so far (default 70: the ring of 64 has wrapped)",
     HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 2000, o.corrector.nDays, w); }},
    {"months", required_argument, "N", "monthly records (default 14 of 16)", HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 200, o.corrector.nMonths, w); }},
    {"events", required_argument, "N", "events (default 140: the ring of 128 has wrapped)", HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 2000, o.corrector.nEvents, w); }},
    {"clock", required_argument, "'YYYY-MM-DD HH:MM:SS'", "the corrector's clock at start (default: local time)",
     HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) {
         // ParseClockText fills nClock; bClockGiven records that --clock was given rather than
         // left at its default.
         if (!ParseClockText(p, o.corrector.nClock))
             return Want("want YYYY-MM-DD HH:MM:SS", w);
         o.bClockGiven = true;
         return true;
     }},
    {"report-hour", required_argument, "H", "hour at which the gas day ends (default 10)", HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 23, o.corrector.nReportHour, w); }},
    {"refuse-multi-record", optional_argument, "MODE",
     "refuse reads of more than one archive record (or\n"
     "event sector) at once: MODE exception (default) answers\n"
     "exception 02, short answers with the first record only;\n"
     "random, repeat and zeros answer with the right byte\n"
     "count and CRC but random data, the first record\n"
     "repeated, or the first record and then zeros; last\n"
     "shifts every record but a right last one, values\n"
     "keeps the dates right and the rest random, first\n"
     "answers the first run right and later ones as zeros,\n"
     "middle keeps the first and last record (sector) of a\n"
     "run right and the values of those between random", HelpPart::Corrector,
     [](const char* p, SimOptions& o, std::string& w) {
         // p is null only for a bare --refuse-multi-record, which then means exception; with
         // optional_argument getopt takes a value only as --refuse-multi-record=short, so
         // "--refuse-multi-record short" leaves "short" as a stray argument.
         if (!CFaultPlan::ParseRunRefusal(p != nullptr ? p : "exception", o.runRefusal))
             return Want("want exception, short, random, repeat, zeros, last, values, first or middle", w);
         return true;
     }},
    {"time-scale", required_argument, "X",
     "corrector seconds per real second (default 1; 86400 = a day per\n"
     "second; 0 stops the clock)", HelpPart::Corrector, TimeScale},

    {"fault", required_argument, "FAULT", "KIND[=VALUE][,skip=N][,times=N], KIND one of", HelpPart::Faults, Fault},

    {"modem-connect-delay", required_argument, "MS", "time from ATD to the result (default 500)", HelpPart::Modem,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 0, 600000, o.modem.nConnectDelayMs, w); }},
    {"modem-guard", required_argument, "MS", "escape guard time around '+++' (default 1000)", HelpPart::Modem,
     [](const char* p, SimOptions& o, std::string& w) { return Number(p, 20, 5100, o.modem.nGuardMs, w); }},
    {"modem-busy", required_argument, "NUMBER", "this number answers BUSY (repeatable)", HelpPart::Modem,
     [](const char* p, SimOptions& o, std::string&) { o.modem.busyNumbers.emplace_back(p); return true; }},
    {"modem-no-answer", required_argument, "NUMBER", "this number answers NO ANSWER (repeatable)", HelpPart::Modem,
     [](const char* p, SimOptions& o, std::string&) { o.modem.noAnswerNumbers.emplace_back(p); return true; }},
    {"modem-no-dialtone", no_argument, nullptr, "every dial answers NO DIALTONE", HelpPart::Modem,
     [](const char*, SimOptions& o, std::string&) { o.modem.bNoDialTone = true; return true; }},

    {"log", optional_argument, "FILE", "one line per request (to standard error without FILE)", HelpPart::Output,
     [](const char* p, SimOptions& o, std::string&) {
         o.bLog = true;
         // A bare --log leaves the path empty, which CSimLog::Open takes as standard error; as
         // with any optional value, a file must be given as --log=FILE.
         o.strLogFile = p != nullptr ? p : "";
         return true;
     }},
    {"dump-image", required_argument, "FILE", "write the generated image as a data file at start", HelpPart::Output,
     [](const char* p, SimOptions& o, std::string&) { o.strDumpImage = p; return true; }},
    {"exit-on-eof", no_argument, nullptr,
     "end when standard input ends (so a simulator started by a\n"
     "test never outlives it); otherwise it keeps serving", HelpPart::Output,
     [](const char*, SimOptions& o, std::string&) { o.bExitOnEof = true; return true; }},
    {"help", no_argument, nullptr, "this text", HelpPart::Output, nullptr},
};
// clang-format on

// getopt's view of the table: an option's val is 1000 past its row.
constexpr int kFirstVal = 1000;

// Pushes rows in kOptions order; since options.size() equals the row index at each push, val is
// 1000 plus the row, so --udp, the fourth row, gets 1003. flag is null, so getopt_long returns
// val, and the all-zero entry ends the table as getopt_long requires.
std::vector<option> GetoptOptions()
{
    std::vector<option> options;
    for (const SimOption& row : kOptions)
        options.push_back({row.pszName, row.nHasArg, nullptr, kFirstVal + static_cast<int>(options.size())});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

} // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& bHelp, std::string& strError)
{
    bHelp = false;
    // optind = 1 restarts scanning at argv[1] even if getopt ran before, and opterr = 0 keeps
    // getopt silent so every error comes back in strError.
    optind = 1;
    opterr = 0;
    // Kept alive for the whole loop, since getopt_long reads its data() on every call.
    const std::vector<option> getoptOptions = GetoptOptions();
    int nOpt = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): options are parsed once, before any thread starts
    while ((nOpt = getopt_long(argc, argv, "", getoptOptions.data(), nullptr)) != -1)
    {
        // With an empty optstring getopt_long returns '?' for an unknown option or a missing
        // required value; '?' is below kFirstVal, so it reaches the error below, and the unsigned
        // nRow check covers values past the table.
        const size_t nRow = static_cast<size_t>(nOpt - kFirstVal);
        if (nOpt < kFirstVal || nRow >= std::size(kOptions))
        {
            strError = std::string("unknown or incomplete option '") + argv[optind - 1] + "'";
            return false;
        }
        const SimOption& row = kOptions[nRow];
        if (row.pfnApply == nullptr)
        {
            // --help ends parsing at once with success; nothing after it is checked.
            bHelp = true;
            return true;
        }
        // getopt hands every required value; only an optional one left out is null.
        std::string strWant;
        // Options apply in command-line order, so a later value overwrites an earlier one, while
        // repeatable ones such as --fault or --modem-busy append.
        if (!row.pfnApply(optarg, options, strWant))
        {
            // Every error names the option, as it is spelled in full.
            strError = std::string("bad value '") + (optarg != nullptr ? optarg : "") + "' for --" + row.pszName;
            if (!strWant.empty())
                strError += " (" + strWant + ")";
            return false;
        }
    }
    // getopt_long moves non-option words after optind; any left there is a stray argument.
    if (optind < argc)
    {
        strError = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    // With no channel chosen a pty is opened: UDP, TCP or a range alone suppresses it, and
    // --control does not count as a channel.
    if (!options.bPty && options.nTcpPort < 0 && options.nUdpPort < 0 && options.nTcpFirst < 0)
        options.bPty = true;
    return true;
}

// Rows print in table order within their part; a required value prints as --name VALUE and an
// optional one as --name[=VALUE], for example --log[=FILE].
std::string SimHelpText()
{
    std::string strHelp;
    for (size_t nPart = 0; nPart < std::size(kHelpParts); ++nPart)
    {
        const HelpPartTexts& part = kHelpParts[nPart];
        strHelp += part.pszBefore;
        for (const SimOption& row : kOptions)
        {
            if (static_cast<size_t>(row.part) != nPart)
                continue;
            std::string strName = std::string("--") + row.pszName;
            if (row.nHasArg == required_argument)
                strName = strName + ' ' + row.pszValue;
            else if (row.nHasArg == optional_argument)
                strName = strName + "[=" + row.pszValue + ']';
            AppendHelpLine(strHelp, strName, row.pszHelp, HelpColumns{part.nColumn, 0, 2});
        }
        strHelp += part.pszAfter != nullptr ? part.pszAfter : CFaultPlan::Help();
    }
    // The control commands' help follows the last part.
    CSimControl::AppendHelp(strHelp);
    return strHelp;
}
