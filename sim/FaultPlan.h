#pragma once
// Faults the corrector is told to commit, request by request. A rule is
//   KIND[=VALUE][,skip=N][,times=N]
// skip lets N requests pass untouched first; times limits how many requests (for
// drop: how many drops) the rule spoils; without it the rule stays for good.

#include <string>
#include <vector>

enum class FaultKind
{
    Delay,
    Silent,
    BadCrc,
    Foreign,
    Exception,
    ByteCount,
    Dribble,
    Garbage,
    Drop,
    Duplicate,
    Previous,
    WrongCount,
    Event,  // an event is logged as the request arrives
    NewDay, // the gas day ends as the request arrives: a daily record is written
};

// How the corrector answers a read of more than one archive record (or event sector).
enum class RunRefusal
{
    None,      // reads them as asked
    Exception, // refuses with exception 02
    Short,     // answers with the first record (sector) only
    // Well-framed junk: the right byte count and a sound CRC, wrong contents.
    Random, // random bytes
    Repeat, // the first record (sector) over and over
    Zeros,  // the first record, then zeros
    Last,   // each record (sector) the one after it, but the last, which is right
    Values, // every record's date right, the rest random
    First,  // the first run read right, every later one zeros after its first record
    Middle, // the first and last unit of a run right, those between with random values
};

struct FaultRule
{
    FaultKind kind = FaultKind::Delay;
    int nValue = 0;
    int nSkip = 0;
    int nTimes = -1; // -1: no limit
    int nSeen = 0;   // requests counted by this rule
    int nApplied = 0;
    std::string strSpec;
};

// What to do to one request and its reply.
struct FaultSet
{
    int nDelayMs = 0;
    bool bSilent = false; // the request never arrives: not executed, no reply
    bool bBadCrc = false;
    bool bForeign = false;    // the reply carries another address
    int nException = 0;       // refuse with this exception code instead of executing
    bool bByteCount = false;  // a read reply whose byte count is not the one asked for
    int nDribbleMs = -1;      // >= 0: the reply goes out a byte at a time, with gaps
    int nGarbage = 0;         // bytes of noise before the reply
    bool bDrop = false;       // drop the connection or carrier once the reply is out
    int nDuplicateMs = -1;    // >= 0: the reply is sent again this many ms after its end
    int nPrevious = 0;        // > 0: the reply sent this many requests back goes out again just before this one
    bool bWrongCount = false; // a well-formed reply with the wrong byte count goes first
    bool bEvent = false;      // an event is logged before the request is executed
    bool bNewDay = false;     // the gas day ends before the request is executed
    std::string strNames;     // for the request log
};

class CFaultPlan
{
public:
    // False (strError set) for a bad rule or one more than kMaxRules.
    bool Add(const std::string& strSpec, std::string& strError);
    static constexpr size_t kMaxRules = 64;
    void Clear() { m_Rules.clear(); } // the standing latency and refusal stay
    size_t Count() const { return m_Rules.size(); }
    std::string Describe() const;

    // Counts one request addressed to the corrector and says what to spoil in it.
    FaultSet OnRequest();

    static const char* Help();

    // Standing behaviour, not counted per request: a round-trip latency added to every
    // reply, and whether runs of archive records are refused.
    void SetLatencyMs(int nMs) { m_nLatencyMs = nMs; }
    int LatencyMs() const { return m_nLatencyMs; }
    void SetRunRefusal(RunRefusal refusal) { m_RunRefusal = refusal; }
    RunRefusal GetRunRefusal() const { return m_RunRefusal; }
    // "exception" (or "on"), "short", "random", "repeat", "zeros", "last", "values", "first", "off"
    static bool ParseRunRefusal(const std::string& strText, RunRefusal& refusal);
    static const char* RunRefusalName(RunRefusal refusal);
    static constexpr int kMaxLatencyMs = 600000;

private:
    std::vector<FaultRule> m_Rules;
    int m_nLatencyMs = 0;
    RunRefusal m_RunRefusal = RunRefusal::None;
};
