/*
 * Parses run-time command lines and dispatches them through the kCommands table, each entry
 * pairing a verb with its help text and a handler. Execute splits a line into a verb and the rest
 * as one argument, bundles the model, fault plan, runtime settings and trust flag into
 * ControlTargets, and calls the first matching entry. Handlers check their argument and answer one
 * line starting with OK or ERR. AppendHelp and the help command walk the same table, so a new
 * entry shows up in both.
 */
#include "sim/SimControl.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/HelpLines.h"
#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/ImageFile.h"
#include "sim/SimTime.h"

namespace {

// strtod must consume the whole string and give a finite value inside [dMin, dMax]. The empty
// check is needed because strtod on "" stops at the terminator and would pass as 0.
bool ToDouble(const std::string& str, double dMin, double dMax, double& d)
{
    if (str.empty())
        return false;
    char* pEnd = nullptr;
    d = std::strtod(str.c_str(), &pEnd);
    return *pEnd == 0 && std::isfinite(d) && d >= dMin && d <= dMax;
}

// bTrusted comes from the Execute call, and only Dump reads it.
struct ControlTargets
{
    CCorrectorModel& model;
    CFaultPlan& faults;
    SimRuntime& runtime;
    bool bTrusted;
};

// The reply is "OK", then the model's status line, then time scale, latency and refusal mode, then
// the fault list; the 128 bytes bound only the middle part.
std::string Status(ControlTargets& t, const std::string&)
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), " scale=%g latency=%d refuse-multi-record=%s", t.runtime.dTimeScale,
                  t.faults.LatencyMs(), CFaultPlan::RunRefusalName(t.faults.GetRunRefusal()));
    return "OK " + t.model.StatusLine() + buf + " faults=" + t.faults.Describe();
}

std::string Fault(ControlTargets& t, const std::string& strArg)
{
    if (strArg == "clear")
    {
        t.faults.Clear();
        return "OK";
    }
    std::string strError;
    return t.faults.Add(strArg, strError) ? "OK" : "ERR " + strError;
}

std::string Poke(ControlTargets& t, const std::string& strArg)
{
    std::string strRegister, strHex;
    std::istringstream args(strArg);
    // "poke 0x0100 0A0B" writes bytes 0A and 0B from register 0x100 on; strtol with base 0 also
    // takes decimal and leading-zero octal.
    args >> strRegister >> strHex;
    char* pEnd = nullptr;
    const long nRegister = std::strtol(strRegister.c_str(), &pEnd, 0);
    std::string strBytes;
    // The hex must be non-empty, of even length and the last word. eof is set only when reading
    // strHex ran into the end, and Execute's trim removes trailing blanks.
    bool bHex = !strHex.empty() && strHex.size() % 2 == 0 && args.eof();
    for (size_t i = 0; bHex && i < strHex.size(); i += 2)
    {
        char szByte[3] = {strHex[i], strHex[i + 1], 0};
        char* pByteEnd = nullptr;
        strBytes += static_cast<char>(std::strtoul(szByte, &pByteEnd, 16));
        // strtoul skips blanks and accepts a sign, so the first character is checked on its own:
        // "-1" or "+F" parse to the end but are refused.
        bHex = *pByteEnd == 0 && std::isxdigit(static_cast<unsigned char>(szByte[0]));
    }
    // An empty register word needs its own test, since strtol leaves pEnd on the terminator.
    if (strRegister.empty() || *pEnd != 0 || nRegister < 0 || nRegister > 0xFFFF || !bHex)
        return "ERR poke REGISTER HEX";
    const uint8_t nCode = t.model.Poke(static_cast<uint16_t>(nRegister), strBytes);
    return nCode == 0 ? "OK" : "ERR exception " + std::to_string(nCode);
}

std::string Dump(ControlTargets& t, const std::string& strArg)
{
    // Untrusted lines may never write a file, whatever its name.
    if (!t.bTrusted)
        return "ERR dump is taken from standard input only";
    if (strArg.empty())
        return "ERR dump FILE";
    std::string strError;
    return WriteImageFile(strArg, t.model.Image(), strError) ? "OK" : "ERR " + strError;
}

// Declared ahead so the table can name it, while its body walks the table.
std::string Help(ControlTargets&, const std::string&);

using RunCommand = std::string (*)(ControlTargets& t, const std::string& strArg);

// In the help, a null pszArgs prints the verb alone; an empty pszHelp, as for fault, still gives a
// line with the verb and arguments.
struct ControlCommand
{
    const char* pszVerb;
    const char* pszArgs; // after the verb in the help
    const char* pszHelp; // nullptr: no line of its own in the help
    RunCommand pfnRun;
};

// clang-format off
const ControlCommand kCommands[] = {
    {"ping", nullptr, "OK pong", [](ControlTargets&, const std::string&) { return std::string("OK pong"); }},
    {"status", nullptr, "clock, state, index words, address, requests, faults, time scale", Status},
    {"requests", nullptr, "OK N: requests addressed to this corrector so far",
     [](ControlTargets& t, const std::string&) { return "OK " + std::to_string(t.model.Requests()); }},
    {"fault", "FAULT | fault clear | faults", "", Fault},
    {"faults", nullptr, nullptr, [](ControlTargets& t, const std::string&) { return "OK " + t.faults.Describe(); }},
    {"access", "on|off", "open or close access (logs the access event)",
     [](ControlTargets& t, const std::string& strArg) {
         if (strArg != "on" && strArg != "off")
             return std::string("ERR access on|off");
         t.model.SetAccess(strArg == "on");
         return std::string("OK");
     }},
    {"state", "BITS", "set the State byte as it is",
     [](ControlTargets& t, const std::string& strArg) {
         char* pEnd = nullptr;
         const long n = std::strtol(strArg.c_str(), &pEnd, 0);
         if (strArg.empty() || *pEnd != 0 || n < 0 || n > 255)
             return std::string("ERR state 0..255");
         t.model.SetState(static_cast<uint8_t>(n));
         return std::string("OK");
     }},
    {"time-scale", "X", "change the clock's speed",
     [](ControlTargets& t, const std::string& strArg) {
         double d = 0;
         // Fractions are allowed here, unlike latency, noise and events, which must be whole
         // numbers.
         if (!ToDouble(strArg, 0, 1e7, d))
             return std::string("ERR time-scale 0..10000000");
         t.runtime.dTimeScale = d;
         return std::string("OK");
     }},
    {"latency", "MS", "every reply comes MS ms later (0: at once)",
     [](ControlTargets& t, const std::string& strArg) {
         double d = 0;
         // d != floor(d) rejects values such as 1.5, and the upper bound comes from
         // CFaultPlan::kMaxLatencyMs.
         if (!ToDouble(strArg, 0, CFaultPlan::kMaxLatencyMs, d) || d != std::floor(d))
             return std::string("ERR latency 0..600000 ms");
         t.faults.SetLatencyMs(static_cast<int>(d));
         return std::string("OK");
     }},
    {"noise", "MS", "a stray byte on every TCP and serial line every MS ms (0: none)",
     [](ControlTargets& t, const std::string& strArg) {
         double d = 0;
         if (!ToDouble(strArg, 0, 600000, d) || d != std::floor(d))
             return std::string("ERR noise 0..600000 ms");
         t.runtime.nNoiseMs = static_cast<int>(d);
         return std::string("OK");
     }},
    {"refuse-multi-record", "exception|short|random|repeat|zeros|last|values|first|middle|off", "as --refuse-multi-record",
     [](ControlTargets& t, const std::string& strArg) {
         RunRefusal refusal = RunRefusal::None;
         if (!CFaultPlan::ParseRunRefusal(strArg, refusal))
             return std::string("ERR refuse-multi-record exception|short|random|repeat|zeros|last|values|first|middle|off");
         t.faults.SetRunRefusal(refusal);
         return std::string("OK");
     }},
    {"advance", "SECONDS", "move the corrector's clock forward at once",
     [](ControlTargets& t, const std::string& strArg) {
         double d = 0;
         // The bound is ten years of 366 days: 10 × 366 × 86400 = 316224000 seconds.
         if (!ToDouble(strArg, 0, 10.0 * 366 * 86400, d))
             return std::string("ERR advance 0..316224000 seconds");
         t.model.Advance(d);
         return "OK " + FormatSimTime(t.model.Now());
     }},
    {"reset", nullptr, "what the reset key does: clear the archives, set the reset bit",
     [](ControlTargets& t, const std::string&) {
         t.model.Reset();
         return std::string("OK");
     }},
    {"events", "N",
     "N events at once (1-100000): the first alarm appearing and\n"
     "disappearing in turn, as a flapping line does",
     [](ControlTargets& t, const std::string& strArg) {
         double d = 0;
         if (!ToDouble(strArg, 1, 100000, d) || d != std::floor(d))
             return std::string("ERR events 1..100000");
         t.model.AddEvents(static_cast<int>(d));
         return std::string("OK");
     }},
    {"clock", "YYYY-MM-DD HH:MM:SS",
     "set the clock as a write of its registers does (ends\n"
     "the free setting after a reset, logs the event)",
     [](ControlTargets& t, const std::string& strArg) {
         SimSeconds nTime = 0;
         if (!ParseClockText(strArg, nTime) || nTime < 0 || nTime > kLastSimSecond)
             return std::string("ERR clock YYYY-MM-DD HH:MM:SS");
         t.model.SetClock(nTime);
         return "OK " + FormatSimTime(t.model.Now());
     }},
    {"poke", "REGISTER HEX",
     "write the bytes (hex digits, two a byte) into the register\n"
     "map from REGISTER on, within one area, past every rule", Poke},
    {"dump", "FILE", "write the image as a data file (standard input only)", Dump},
    {"quit", nullptr, "end the simulator",
     [](ControlTargets& t, const std::string&) {
         // Only sets bQuit in the shared runtime; nothing is stopped here.
         t.runtime.bQuit = true;
         return std::string("OK");
     }},
    {"help", nullptr, nullptr, Help},
};
// clang-format on

// Every command but itself, by name.
std::string Help(ControlTargets&, const std::string&)
{
    // Lists the verbs in table order, "faults" included even though it has no help line; the
    // function-pointer test leaves out only help itself.
    std::string strReply = "OK";
    for (const ControlCommand& command : kCommands)
        if (command.pfnRun != Help)
            strReply = strReply + ' ' + command.pszVerb;
    return strReply;
}

} // namespace

CSimControl::CSimControl(CCorrectorModel& model, CFaultPlan& faults, SimRuntime& runtime)
    : m_Model(model), m_Faults(faults), m_Runtime(runtime)
{
}

// An empty line gives an empty verb, which matches no entry and yields "ERR unknown command ''";
// verbs are compared case-sensitively.
std::string CSimControl::Execute(const std::string& strLine, bool bTrusted)
{
    std::istringstream in(strLine);
    std::string strCmd, strArg;
    in >> strCmd;
    // std::ws drops the blanks after the verb, and the argument is the rest of the line, so poke
    // and clock can take several words.
    std::getline(in >> std::ws, strArg);
    // Trailing blanks and the CR of CRLF lines are trimmed so that exact comparisons such as
    // "clear" or "on" match.
    while (!strArg.empty() && (strArg.back() == ' ' || strArg.back() == '\r' || strArg.back() == '\t'))
        strArg.pop_back();

    ControlTargets targets{m_Model, m_Faults, m_Runtime, bTrusted};
    for (const ControlCommand& command : kCommands)
        if (strCmd == command.pszVerb)
            return command.pfnRun(targets, strArg);
    return "ERR unknown command '" + strCmd + "'";
}

void CSimControl::AppendHelp(std::string& strHelp)
{
    // Reads only the table, so it needs no instance; the entries with a null pszHelp, faults and
    // help, get no line.
    strHelp += "\n"
               "Commands, one per line on standard input or the control socket; each is answered\n"
               "with one line starting 'OK' or 'ERR':\n";
    for (const ControlCommand& command : kCommands)
        if (command.pszHelp != nullptr)
            AppendHelpLine(strHelp,
                           command.pszArgs != nullptr ? std::string(command.pszVerb) + ' ' + command.pszArgs
                                                      : std::string(command.pszVerb),
                           command.pszHelp, HelpColumns{25, 0, 3});
}
