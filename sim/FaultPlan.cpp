/*
 * Turns fault rule texts into a list of counted rules and, for each request, folds the rules that
 * fire into one FaultSet. Add checks a rule against the kind table and stores it with zeroed
 * counters. OnRequest must be called exactly once per request addressed to the corrector, since
 * every call advances the counters of every rule. Describe reports those counters. ParseRunRefusal
 * and RunRefusalName convert the standing run refusal between its names and its enum.
 */
#include "sim/FaultPlan.h"

#include <cstdlib>
#include <sstream>

namespace {

// One row of the kind table. A row with bValue set and a negative nDefault demands an explicit
// value. nMin and nMax bound only a value that is given, not the default. "noreply" is a second
// name for Silent.
struct KindInfo
{
    const char* pName;
    FaultKind kind;
    bool bValue;  // takes a value
    int nDefault; // value when none is given
    int nMin, nMax;
};

// clang-format off
const KindInfo kKinds[] = {
    {"delay", FaultKind::Delay, true, -1, 0, 600000},
    {"silent", FaultKind::Silent, false, 0, 0, 0},
    {"noreply", FaultKind::Silent, false, 0, 0, 0},
    {"badcrc", FaultKind::BadCrc, false, 0, 0, 0},
    {"foreign", FaultKind::Foreign, false, 0, 0, 0},
    {"exception", FaultKind::Exception, true, 4, 1, 255},
    {"bytecount", FaultKind::ByteCount, false, 0, 0, 0},
    {"dribble", FaultKind::Dribble, true, 5, 0, 10000},
    {"garbage", FaultKind::Garbage, true, 3, 1, 64},
    {"drop", FaultKind::Drop, true, 1, 1, 1000000},
    {"duplicate", FaultKind::Duplicate, true, 0, 0, 600000},
    {"previous", FaultKind::Previous, true, 1, 1, 8},
    {"wrongcount", FaultKind::WrongCount, false, 0, 0, 0},
    {"event", FaultKind::Event, false, 0, 0, 0},
    {"newday", FaultKind::NewDay, false, 0, 0, 0},
};
// clang-format on

bool ParseInt(const std::string& strText, int nMin, int nMax, int& nValue)
{
    // Empty text and text longer than 12 characters are refused before conversion.
    if (strText.empty() || strText.size() > 12)
        return false;
    char* pEnd = nullptr;
    // Base 0 lets strtol read "0x10" as 16 and "010" as octal 8.
    const long n = std::strtol(strText.c_str(), &pEnd, 0);
    // A trailing character, as in "5ms", leaves pEnd short of the terminator and rejects the text.
    if (*pEnd != 0 || n < nMin || n > nMax)
        return false;
    nValue = static_cast<int>(n);
    return true;
}

} // namespace

// The text splits on commas: the first part is KIND or KIND=VALUE, and every later part is a skip
// or times modifier. The whole text is kept for the request log and Describe.
bool CFaultPlan::Add(const std::string& strSpec, std::string& strError)
{
    std::vector<std::string> parts;
    std::stringstream stream(strSpec);
    std::string strPart;
    while (std::getline(stream, strPart, ','))
        parts.push_back(strPart);
    // The limit is checked before the text is examined, so a further rule fails even when it is
    // well formed.
    if (m_Rules.size() >= kMaxRules)
    {
        strError = "too many fault rules (at most " + std::to_string(kMaxRules) + ")";
        return false;
    }
    // An empty spec yields no parts at all; a spec such as ",times=1" yields an empty first part.
    if (parts.empty() || parts[0].empty())
    {
        strError = "empty fault";
        return false;
    }
    FaultRule rule;
    rule.strSpec = strSpec;
    // Without '=', nEq is npos and substr takes the whole first part as the kind name.
    const size_t nEq = parts[0].find('=');
    const std::string strKind = parts[0].substr(0, nEq);
    const KindInfo* pInfo = nullptr;
    for (const KindInfo& info : kKinds)
        if (strKind == info.pName)
            pInfo = &info;
    if (pInfo == nullptr)
    {
        strError = "unknown fault '" + strKind + "'";
        return false;
    }
    rule.kind = pInfo->kind;
    rule.nValue = pInfo->nDefault;
    // A value is refused for a kind that takes none, as in "badcrc=1", or when it is out of range,
    // as in "garbage=65" against the limit of 64.
    if (nEq != std::string::npos)
    {
        if (!pInfo->bValue || !ParseInt(parts[0].substr(nEq + 1), pInfo->nMin, pInfo->nMax, rule.nValue))
        {
            strError = "bad value in '" + parts[0] + "'";
            return false;
        }
    }
    else if (pInfo->bValue && pInfo->nDefault < 0)
    {
        strError = "'" + strKind + "' needs a value";
        return false;
    }
    // A modifier without '=' gets an empty value, which ParseInt rejects. A repeated key keeps its
    // last value. With times=0 the rule never fires.
    for (size_t i = 1; i < parts.size(); ++i)
    {
        const size_t nPos = parts[i].find('=');
        const std::string strKey = parts[i].substr(0, nPos);
        const std::string strValue = nPos == std::string::npos ? "" : parts[i].substr(nPos + 1);
        int* pTarget = strKey == "skip" ? &rule.nSkip : strKey == "times" ? &rule.nTimes : nullptr;
        if (pTarget == nullptr || !ParseInt(strValue, 0, 100000000, *pTarget))
        {
            strError = "bad modifier '" + parts[i] + "'";
            return false;
        }
    }
    m_Rules.push_back(rule);
    return true;
}

// Every rule is visited on every call. The returned set starts from the standing latency.
FaultSet CFaultPlan::OnRequest()
{
    FaultSet set;
    set.nDelayMs = m_nLatencyMs;
    for (FaultRule& rule : m_Rules)
    {
        // nSeen grows even after a rule has used up its times, so the rule keeps counting
        // requests.
        ++rule.nSeen;
        // With skip=2, requests 1 and 2 pass untouched and the rule applies from request 3 onward.
        if (rule.nSeen <= rule.nSkip || (rule.nTimes >= 0 && rule.nApplied >= rule.nTimes))
            continue;
        // With drop=3,skip=2 the test (nSeen-2)%3 holds at requests 5, 8 and 11. nApplied grows
        // only on those requests, so times limits drops rather than requests. nValue is at least
        // 1, so the modulo is defined.
        if (rule.kind == FaultKind::Drop)
        {
            // Every nValue-th request (after the skipped ones) ends the connection.
            if ((rule.nSeen - rule.nSkip) % rule.nValue != 0)
                continue;
            set.bDrop = true;
        }
        ++rule.nApplied;
        // clang-format off
        switch (rule.kind)
        {
        // Delays from several rules add to each other and to the latency. For every other field, a
        // later rule in the list overwrites what an earlier one set.
        case FaultKind::Delay: set.nDelayMs += rule.nValue; break;
        case FaultKind::Silent: set.bSilent = true; break;
        case FaultKind::BadCrc: set.bBadCrc = true; break;
        case FaultKind::Foreign: set.bForeign = true; break;
        case FaultKind::Exception: set.nException = rule.nValue; break;
        case FaultKind::ByteCount: set.bByteCount = true; break;
        case FaultKind::Dribble: set.nDribbleMs = rule.nValue; break;
        case FaultKind::Garbage: set.nGarbage = rule.nValue; break;
        case FaultKind::Drop: break;
        case FaultKind::Duplicate: set.nDuplicateMs = rule.nValue; break;
        case FaultKind::Previous: set.nPrevious = rule.nValue; break;
        case FaultKind::WrongCount: set.bWrongCount = true; break;
        case FaultKind::Event: set.bEvent = true; break;
        case FaultKind::NewDay: set.bNewDay = true; break;
        }
        // clang-format on
        if (!set.strNames.empty())
            set.strNames += ' ';
        // The texts of all rules that fired on this request, separated by spaces.
        set.strNames += rule.strSpec;
    }
    return set;
}

// Gives "spec (applied N)" for each rule, joined by "; ", or "none" when there are no rules.
std::string CFaultPlan::Describe() const
{
    std::string str;
    for (const FaultRule& rule : m_Rules)
    {
        if (!str.empty())
            str += "; ";
        str += rule.strSpec + " (applied " + std::to_string(rule.nApplied) + ")";
    }
    return str.empty() ? "none" : str;
}

bool CFaultPlan::ParseRunRefusal(const std::string& strText, RunRefusal& refusal)
{
    // Both "exception" and "on" select Exception, and "off" selects None. Unknown text returns
    // false and leaves refusal untouched.
    if (strText == "exception" || strText == "on")
        refusal = RunRefusal::Exception;
    else if (strText == "short")
        refusal = RunRefusal::Short;
    else if (strText == "random")
        refusal = RunRefusal::Random;
    else if (strText == "repeat")
        refusal = RunRefusal::Repeat;
    else if (strText == "zeros")
        refusal = RunRefusal::Zeros;
    else if (strText == "last")
        refusal = RunRefusal::Last;
    else if (strText == "values")
        refusal = RunRefusal::Values;
    else if (strText == "first")
        refusal = RunRefusal::First;
    else if (strText == "middle")
        refusal = RunRefusal::Middle;
    else if (strText == "off")
        refusal = RunRefusal::None;
    else
        return false;
    return true;
}

const char* CFaultPlan::RunRefusalName(RunRefusal refusal)
{
    // None, and any value the switch does not list, yield "off", which ParseRunRefusal reads back
    // as None.
    switch (refusal)
    {
    case RunRefusal::Exception:
        return "exception";
    case RunRefusal::Short:
        return "short";
    case RunRefusal::Random:
        return "random";
    case RunRefusal::Repeat:
        return "repeat";
    case RunRefusal::Zeros:
        return "zeros";
    case RunRefusal::Last:
        return "last";
    case RunRefusal::First:
        return "first";
    case RunRefusal::Values:
        return "values";
    case RunRefusal::Middle:
        return "middle";
    case RunRefusal::None:
        break;
    }
    return "off";
}

const char* CFaultPlan::Help()
{
    // The defaults and limits given here agree with the kKinds table.
    return "  delay=MS        the reply comes MS ms late\n"
           "  silent          the request is lost: not executed, no reply (also: noreply)\n"
           "  badcrc          the reply's CRC is wrong\n"
           "  foreign         the reply comes from another network address\n"
           "  exception=CODE  the request is refused with this exception code (default 4)\n"
           "  bytecount       a read reply carries two data bytes fewer (or more) than asked\n"
           "  dribble=MS      the reply goes out one byte at a time, MS ms apart (default 5)\n"
           "  garbage=N       N bytes of noise before the reply (default 3, at most 64)\n"
           "  drop=N          after every N-th request the TCP connection is closed or the\n"
           "                  modem loses carrier (default 1; nothing to drop on UDP or a\n"
           "                  plain pty)\n"
           "  duplicate=MS    the reply is sent twice, the copy MS ms after the first ends\n"
           "                  (default 0: back to back)\n"
           "  previous=N      the reply sent N requests back (default 1) goes out again\n"
           "                  just before this one\n"
           "  wrongcount      a sound frame with the wrong byte count, then the right reply\n"
           "  event           an event is logged as the request arrives (with skip=N,\n"
           "                  times=1: while a reading is under way)\n"
           "  newday          the gas day ends as the request arrives: a daily record\n"
           "                  (and at a month's end a monthly one) is written\n"
           "  modifiers: ,skip=N  let N requests pass first;  ,times=N  spoil only N\n"
           "  requests (drop: only N drops)\n";
}
