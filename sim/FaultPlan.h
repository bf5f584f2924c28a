#pragma once
// Faults the corrector is told to commit, request by request. A rule is
//   KIND[=VALUE][,skip=N][,times=N]
// skip lets N requests pass untouched first; times limits how many requests (for
// drop: how many drops) the rule spoils; without it the rule stays for good.

#include <string>
#include <vector>

enum class FaultKind { Delay, Silent, BadCrc, Foreign, Exception, ByteCount, Dribble, Garbage, Drop };

struct FaultRule
{
    FaultKind kind = FaultKind::Delay;
    int nValue = 0;
    int nSkip = 0;
    int nTimes = -1;   // -1: no limit
    int nSeen = 0;     // requests counted by this rule
    int nApplied = 0;
    std::string strSpec;
};

// What to do to one request and its reply.
struct FaultSet
{
    int nDelayMs = 0;
    bool bSilent = false;     // the request never arrives: not executed, no reply
    bool bBadCrc = false;
    bool bForeign = false;    // the reply carries another address
    int nException = 0;       // refuse with this exception code instead of executing
    bool bByteCount = false;  // a read reply whose byte count is not the one asked for
    int nDribbleMs = -1;      // >= 0: the reply goes out a byte at a time, with gaps
    int nGarbage = 0;         // bytes of noise before the reply
    bool bDrop = false;       // drop the connection or carrier once the reply is out
    std::string strNames;     // for the request log
};

class CFaultPlan
{
public:
    // False (strError set) for a bad rule or one more than kMaxRules.
    bool Add(const std::string& strSpec, std::string& strError);
    static constexpr size_t kMaxRules = 64;
    void Clear() { m_Rules.clear(); }
    size_t Count() const { return m_Rules.size(); }
    std::string Describe() const;

    // Counts one request addressed to the corrector and says what to spoil in it.
    FaultSet OnRequest();

    static const char* Help();

private:
    std::vector<FaultRule> m_Rules;
};
