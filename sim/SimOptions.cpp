#include "sim/SimOptions.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "sim/FaultPlan.h"

namespace {

// clang-format off
enum OptionId
{
    kOptPty = 1000, kOptModem, kOptTcp, kOptUdp, kOptControl, kOptBind, kOptAddress, kOptSeed,
    kOptDays, kOptMonths, kOptEvents, kOptClock, kOptTimeScale, kOptBaud, kOptState,
    kOptReportHour, kOptFault, kOptLog, kOptDumpImage, kOptBusy, kOptNoAnswer, kOptNoDialTone,
    kOptConnectDelay, kOptGuard, kOptExitOnEof, kOptLatency, kOptRefuseRuns, kOptHelp,
    kOptControlBind, kOptTcpRange,
};
// clang-format on

const option kOptions[] = {
    {"pty", no_argument, nullptr, kOptPty},
    {"modem", no_argument, nullptr, kOptModem},
    {"tcp", required_argument, nullptr, kOptTcp},
    {"udp", required_argument, nullptr, kOptUdp},
    {"tcp-range", required_argument, nullptr, kOptTcpRange},
    {"control", required_argument, nullptr, kOptControl},
    {"bind", required_argument, nullptr, kOptBind},
    {"control-bind", required_argument, nullptr, kOptControlBind},
    {"address", required_argument, nullptr, kOptAddress},
    {"seed", required_argument, nullptr, kOptSeed},
    {"days", required_argument, nullptr, kOptDays},
    {"months", required_argument, nullptr, kOptMonths},
    {"events", required_argument, nullptr, kOptEvents},
    {"clock", required_argument, nullptr, kOptClock},
    {"time-scale", required_argument, nullptr, kOptTimeScale},
    {"baud", required_argument, nullptr, kOptBaud},
    {"state", required_argument, nullptr, kOptState},
    {"report-hour", required_argument, nullptr, kOptReportHour},
    {"fault", required_argument, nullptr, kOptFault},
    {"log", optional_argument, nullptr, kOptLog},
    {"dump-image", required_argument, nullptr, kOptDumpImage},
    {"modem-busy", required_argument, nullptr, kOptBusy},
    {"modem-no-answer", required_argument, nullptr, kOptNoAnswer},
    {"modem-no-dialtone", no_argument, nullptr, kOptNoDialTone},
    {"modem-connect-delay", required_argument, nullptr, kOptConnectDelay},
    {"modem-guard", required_argument, nullptr, kOptGuard},
    {"exit-on-eof", no_argument, nullptr, kOptExitOnEof},
    {"latency", required_argument, nullptr, kOptLatency},
    {"refuse-multi-record", optional_argument, nullptr, kOptRefuseRuns},
    {"help", no_argument, nullptr, kOptHelp},
    {nullptr, 0, nullptr, 0},
};

const char* OptionName(int nOpt)
{
    for (const option& opt : kOptions)
        if (opt.name && opt.val == nOpt)
            return opt.name;
    return "?";
}

bool IsIpv4(const char* pText)
{
    in_addr address{};
    return pText && ::inet_pton(AF_INET, pText, &address) == 1;
}

constexpr long kMaxRangePorts = 4096;

bool ToLong(const char* pText, long nMin, long nMax, long& nValue)
{
    if (pText == nullptr || *pText == 0)
        return false;
    errno = 0;
    char* pEnd = nullptr;
    const long long n = std::strtoll(pText, &pEnd, 0);
    if (errno != 0 || *pEnd != 0 || n < nMin || n > nMax)
        return false;
    nValue = static_cast<long>(n);
    return true;
}

} // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& bHelp, std::string& strError)
{
    bHelp = false;
    optind = 1;
    opterr = 0;
    int nOpt = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): options are parsed once, before any thread starts
    while ((nOpt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1)
    {
        // getopt hands every required value; only an optional one left out is null.
        const char* pOptional = optarg;
        const char* pArg = optarg != nullptr ? optarg : "";
        long n = 0;
        // Every error names the option, as it is spelled in full.
        auto bad = [&](const char* pszWant = nullptr) {
            strError = std::string("bad value '") + (pArg ? pArg : "") + "' for --" + OptionName(nOpt);
            if (pszWant)
                strError += std::string(" (") + pszWant + ")";
            return false;
        };
        auto number = [&](long nMin, long nMax) {
            if (ToLong(pArg, nMin, nMax, n))
                return true;
            return bad(("want " + std::to_string(nMin) + ".." + std::to_string(nMax)).c_str());
        };
        // clang-format off
        switch (nOpt)
        {
        case kOptPty: options.bPty = true; break;
        case kOptModem: options.bModem = options.bPty = true; break;
        case kOptTcp: if (!number(0, 65535)) return false; options.nTcpPort = static_cast<int>(n); break;
        case kOptUdp: if (!number(0, 65535)) return false; options.nUdpPort = static_cast<int>(n); break;
        case kOptControl: if (!number(0, 65535)) return false; options.nControlPort = static_cast<int>(n); break;
        case kOptTcpRange:
        {
            const char* pDash = std::strchr(pArg, '-');
            long nFirst = 0, nLast = 0;
            if (!pDash || !ToLong(std::string(pArg, pDash).c_str(), 1, 65535, nFirst) ||
                !ToLong(pDash + 1, 1, 65535, nLast) || nLast < nFirst || nLast - nFirst >= kMaxRangePorts)
                return bad("want FIRST-LAST, at most 4096 ports");
            options.nTcpFirst = static_cast<int>(nFirst);
            options.nTcpLast = static_cast<int>(nLast);
            break;
        }
        case kOptBind:
            if (!IsIpv4(pArg))
                return bad("want a dotted IPv4 address");
            options.strBind = pArg;
            break;
        case kOptControlBind:
            if (!IsIpv4(pArg))
                return bad("want a dotted IPv4 address");
            options.strControlBind = pArg;
            break;
        case kOptAddress: if (!number(1, 247)) return false; options.corrector.nAddress = static_cast<uint8_t>(n); break;
        case kOptSeed:
        {
            // strtoull takes "-1" as the largest number: only digits are a seed.
            errno = 0;
            char* pEnd = nullptr;
            options.corrector.nSeed = std::strtoull(pArg, &pEnd, 0);
            if (errno != 0 || *pEnd != 0 || !std::isdigit(static_cast<unsigned char>(*pArg)))
                return bad("want a number 0 or more");
            break;
        }
        case kOptDays: if (!number(0, 2000)) return false; options.corrector.nDays = static_cast<int>(n); break;
        case kOptMonths: if (!number(0, 200)) return false; options.corrector.nMonths = static_cast<int>(n); break;
        case kOptEvents: if (!number(0, 2000)) return false; options.corrector.nEvents = static_cast<int>(n); break;
        case kOptClock:
            if (!ParseClockText(pArg, options.corrector.nClock))
                return bad("want YYYY-MM-DD HH:MM:SS");
            options.bClockGiven = true;
            break;
        case kOptTimeScale:
        {
            char* pEnd = nullptr;
            options.dTimeScale = std::strtod(pArg, &pEnd);
            if (*pEnd != 0 || *pArg == 0 || !std::isfinite(options.dTimeScale) ||
                options.dTimeScale < 0 || options.dTimeScale > 1e7)
                return bad("want 0..1e7");
            break;
        }
        case kOptBaud: if (!number(0, 4000000)) return false; options.nBaud = static_cast<int>(n); break;
        case kOptState: if (!number(0, 255)) return false; options.corrector.nState = static_cast<uint8_t>(n); break;
        case kOptReportHour: if (!number(0, 23)) return false; options.corrector.nReportHour = static_cast<uint16_t>(n); break;
        case kOptFault:
        {
            CFaultPlan check;
            if (options.faults.size() >= CFaultPlan::kMaxRules)
                return bad(("at most " + std::to_string(CFaultPlan::kMaxRules) + " rules").c_str());
            std::string strFault;
            if (!check.Add(pArg, strFault))
                return bad(strFault.c_str());
            options.faults.push_back(pArg);
            break;
        }
        case kOptLog:
            options.bLog = true;
            options.strLogFile = pArg;
            break;
        case kOptDumpImage: options.strDumpImage = pArg; break;
        case kOptBusy: options.modem.busyNumbers.push_back(pArg); break;
        case kOptNoAnswer: options.modem.noAnswerNumbers.push_back(pArg); break;
        case kOptNoDialTone: options.modem.bNoDialTone = true; break;
        case kOptConnectDelay: if (!number(0, 600000)) return false; options.modem.nConnectDelayMs = static_cast<int>(n); break;
        case kOptGuard: if (!number(20, 5100)) return false; options.modem.nGuardMs = static_cast<int>(n); break;
        case kOptExitOnEof: options.bExitOnEof = true; break;
        case kOptLatency: if (!number(0, CFaultPlan::kMaxLatencyMs)) return false; options.nLatencyMs = static_cast<int>(n); break;
        case kOptRefuseRuns:
            if (!CFaultPlan::ParseRunRefusal(pOptional != nullptr ? pOptional : "exception", options.runRefusal))
            {
                strError = std::string("bad value '") + pArg + "' for --refuse-multi-record (want exception, short, random, repeat or zeros)";
                return false;
            }
            break;
        case kOptHelp: bHelp = true; return true;
        default:
            strError = std::string("unknown or incomplete option '") + argv[optind - 1] + "'";
            return false;
        }
        // clang-format on
    }
    if (optind < argc)
    {
        strError = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    if (!options.bPty && options.nTcpPort < 0 && options.nUdpPort < 0 && options.nTcpFirst < 0)
        options.bPty = true;
    return true;
}

std::string SimHelpText()
{
    return std::string(
               "Usage: corrector-sim [options]\n"
               "A gas volume corrector for tests and demonstrations: ModBus RTU (functions 3 and 16)\n"
               "over a pseudo-terminal, TCP or UDP, with generated archives and a running clock.\n"
               "\n"
               "Channels (a pty when none is chosen):\n"
               "  --pty                  create a pseudo-terminal; prints 'PTY <slave path>'\n"
               "  --modem                put a Hayes modem on the pty (implies --pty)\n"
               "  --tcp PORT             listen for RTU over TCP; 0 = any free port; prints\n"
               "                         'TCP <address> <port>'\n"
               "  --udp PORT             RTU over UDP, one datagram per frame; prints 'UDP <address> <port>'\n"
               "  --tcp-range FIRST-LAST\n"
               "                         a corrector of its own on every TCP port FIRST..LAST (at most\n"
               "                         4096), seeds --seed, --seed+1, ...: each its serial number and\n"
               "                         archive; control commands go to all of them ('requests'\n"
               "                         adds theirs up); prints 'TCP-RANGE <address> <first> <last>'\n"
               "  --bind ADDRESS         address for TCP and UDP (default 127.0.0.1)\n"
               "  --control-bind ADDRESS\n"
               "                         address for the control socket (default 127.0.0.1, whatever\n"
               "                         --bind says: the control changes the corrector at will)\n"
               "  --control PORT         line-based control socket (same commands as standard input);\n"
               "                         prints 'CONTROL <address> <port>'\n"
               "  --baud N               pace the pty and TCP lines as a serial line at N baud: a\n"
               "                         character takes 10/N s, the reply starts 3.5 characters after\n"
               "                         the request\n"
               "  --latency MS           every reply comes MS ms later, as through a modem pair, a\n"
               "                         GSM terminal or a network gateway (default 0)\n"
               "After the channel lines the simulator prints 'READY'.\n"
               "\n"
               "The corrector:\n"
               "  --address N            network address 1..247 (default 1); 0 is broadcast\n"
               "  --state BITS           State byte: 0x01 access open (default), 0x02 technological\n"
               "                         mode, 0x04 reset done, 0x08 calibration\n"
               "  --seed N               seed of the generated history (default 1)\n"
               "  --days N               daily records written so far (default 70: the ring of 64 has wrapped)\n"
               "  --months N             monthly records (default 14 of 16)\n"
               "  --events N             events (default 140: the ring of 128 has wrapped)\n"
               "  --clock 'YYYY-MM-DD HH:MM:SS'  the corrector's clock at start (default: local time)\n"
               "  --report-hour H        hour at which the gas day ends (default 10)\n"
               "  --refuse-multi-record[=MODE]  refuse reads of more than one archive record (or\n"
               "                         event sector) at once: MODE exception (default) answers\n"
               "                         exception 02, short answers with the first record only;\n"
               "                         random, repeat and zeros answer with the right byte\n"
               "                         count and CRC but random data, the first record\n"
               "                         repeated, or the first record and then zeros\n"
               "  --time-scale X         corrector seconds per real second (default 1; 86400 = a day per\n"
               "                         second; 0 stops the clock)\n"
               "It answers to the network address held in its settings (a settings write can change\n"
               "it), takes settings only with access open, battery hours and serial number only in\n"
               "technological mode, and logs every write as a service event; a read marks the gas\n"
               "day's record 'Чтение'. The reset key clears the archives and sets the reset bit,\n"
               "which the next clock write clears. Closing days and months append records, and\n"
               "diagnostic situations come and go, as the clock runs.\n"
               "\n"
               "Faults (repeatable; also at run time with 'fault KIND...'):\n"
               "  --fault FAULT          KIND[=VALUE][,skip=N][,times=N], KIND one of\n") +
           CFaultPlan::Help() +
           "\n"
           "Modem:\n"
           "  --modem-connect-delay MS  time from ATD to the result (default 500)\n"
           "  --modem-guard MS          escape guard time around '+++' (default 1000)\n"
           "  --modem-busy NUMBER       this number answers BUSY (repeatable)\n"
           "  --modem-no-answer NUMBER  this number answers NO ANSWER (repeatable)\n"
           "  --modem-no-dialtone       every dial answers NO DIALTONE\n"
           "\n"
           "Output:\n"
           "  --log[=FILE]           one line per request (to standard error without FILE)\n"
           "  --dump-image FILE      write the generated image as a data file at start\n"
           "  --exit-on-eof          end when standard input ends (so a simulator started by a\n"
           "                         test never outlives it); otherwise it keeps serving\n"
           "  --help                 this text\n"
           "\n"
           "Commands, one per line on standard input or the control socket; each is answered\n"
           "with one line starting 'OK' or 'ERR':\n"
           "  ping                   OK pong\n"
           "  status                 clock, state, index words, address, requests, faults, time scale\n"
           "  requests               OK N: requests addressed to this corrector so far\n"
           "  fault FAULT | fault clear | faults\n"
           "  access on|off          open or close access (logs the access event)\n"
           "  state BITS             set the State byte as it is\n"
           "  time-scale X           change the clock's speed\n"
           "  latency MS             every reply comes MS ms later (0: at once)\n"
           "  refuse-multi-record exception|short|random|repeat|zeros|off   as --refuse-multi-record\n"
           "  advance SECONDS        move the corrector's clock forward at once\n"
           "  reset                  what the reset key does: clear the archives, set the reset bit\n"
           "  events N               N events at once (1-100000): the first alarm appearing and\n"
           "                         disappearing in turn, as a flapping line does\n"
           "  clock YYYY-MM-DD HH:MM:SS   set the clock as a write of its registers does (ends\n"
           "                         the free setting after a reset, logs the event)\n"
           "  poke REGISTER HEX      write the bytes (hex digits, two a byte) into the register\n"
           "                         map from REGISTER on, within one area, past every rule\n"
           "  dump FILE              write the image as a data file (standard input only)\n"
           "  quit                   end the simulator\n";
}
