// The full archive read one record per request against runs of records in one request,
// through the real Transport.so and corrector-sim:
//   - over TCP with 300 ms added to every reply (a modem pair, a GSM terminal, a
//     network gateway): the time goes into round trips (target: on / off <= 0.30, every run checked);
//   - over a 9600-baud line without added latency: the time goes into the bytes
//     themselves (target: on / off <= 0.9);
//   - a gateway that copies every reply, or sends the previous reply before each one,
//     against a clean line (target: spoiled / clean <= 3).
// Each reading runs once per setting (the slow one takes over half a minute); the
// images of the two readings must agree.
//
//   fast_archive_bench [LATENCY_MS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/LinkTestAccess.h"
#include "tests/support/SimLink.h"

namespace {

// Every ring full: 64 daily records, 16 monthly, 128 events; the clock stands still.
const std::vector<std::string> kRings = {
    "--days", "70", "--months", "20", "--events", "140", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"};

// One full reading; its time in seconds (negative when it failed) and the requests it
// sent.
double ReadFull(CSimLink& bench, bool bFast, CorrectorImage& image, int& nRequests)
{
    CCorrectorLink& link = bench.Link();
    ProgramParams params = link.Params();
    params.bFastArchive = bFast ? 1 : 0;
    link.SetParams(params);
    const size_t nLogBefore = bench.Host().Log().size();
    const auto t0 = std::chrono::steady_clock::now();
    const int nResult = CLinkTestAccess::ReadWholeArchive(link, 1);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    nRequests = 0;
    const auto log = bench.Host().Log();
    for (size_t i = nLogBefore; i < log.size(); ++i)
        nRequests += log[i].rfind("Out ->: ", 0) == 0 ? 1 : 0;
    image = link.Image();
    return nResult ? dSeconds : -1;
}

// Prints one line per setting and the ratio; false when something failed.
bool Compare(const char* pszName, bool bTcp, int nLatencyMs, int nBaud, double dTarget)
{
    // bTcp: TCP with nLatencyMs added to every reply; otherwise the pty at nBaud.
    CSimLink bench;
    std::vector<std::string> args = kRings;
    if (bTcp)
        args.insert(args.end(), {"--latency", std::to_string(nLatencyMs)});
    if (!bench.Start(bTcp ? SimLine::Tcp : SimLine::Pty, args, bTcp ? 0 : nBaud) || !bench.Connect())
    {
        std::printf("%s: %s\n", pszName, bench.Error().c_str());
        return false;
    }
    CorrectorImage off{}, on{};
    int nOffRequests = 0;
    int nOnRequests = 0;
    const double dOff = ReadFull(bench, false, off, nOffRequests);
    const double dOn = ReadFull(bench, true, on, nOnRequests);
    if (dOff < 0 || dOn < 0)
    {
        std::printf("%s: the archive read failed\n", pszName);
        return false;
    }
    const bool bSame = std::memcmp(&off, &on, sizeof(off)) == 0;
    std::printf("%s: off %.3f s (%d requests), on %.3f s (%d requests), ratio on/off %.3f (target <= %.2f: %s), "
                "images %s\n",
                pszName, dOff, nOffRequests, dOn, nOnRequests, dOn / dOff, dTarget,
                dOn / dOff <= dTarget ? "met" : "NOT met", bSame ? "equal" : "DIFFER");
    std::fflush(stdout);
    return bSame;
}

// A gateway that spoils every reply (pszFault, a simulator fault) against a clean line,
// both read one record per request with the default settings: the spoiled reading may
// take at most three times as long and must read the same image.
bool SpoilingGateway(const char* pszName, int nLatencyMs, const char* pszFault)
{
    CSimLink bench;
    std::vector<std::string> args = kRings;
    args.insert(args.end(), {"--latency", std::to_string(nLatencyMs)});
    if (!bench.Start(SimLine::Tcp, args) || !bench.Connect())
    {
        std::printf("%s: %s\n", pszName, bench.Error().c_str());
        return false;
    }
    CorrectorImage clean{}, spoiled{};
    int nCleanRequests = 0;
    int nSpoiledRequests = 0;
    const double dClean = ReadFull(bench, false, clean, nCleanRequests);
    const std::string strReply = bench.Sim().Command(std::string("fault ") + pszFault);
    const double dSpoiled = strReply == "OK" ? ReadFull(bench, false, spoiled, nSpoiledRequests) : -1;
    if (dClean < 0 || dSpoiled < 0)
    {
        std::printf("%s: the archive read failed\n", pszName);
        return false;
    }
    const bool bSame = std::memcmp(&clean, &spoiled, sizeof(clean)) == 0;
    std::printf("%s: clean %.3f s (%d requests), spoiled %.3f s (%d requests), ratio %.3f (target <= 3: %s), "
                "images %s\n",
                pszName, dClean, nCleanRequests, dSpoiled, nSpoiledRequests, dSpoiled / dClean,
                dSpoiled / dClean <= 3 ? "met" : "NOT met", bSame ? "equal" : "DIFFER");
    std::fflush(stdout);
    return bSame;
}

} // namespace

int main(int argc, char** argv)
{
    const int nLatencyMs = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string strTcp = "full archive, TCP + " + std::to_string(nLatencyMs) + " ms per reply";
    bool bOk = Compare(strTcp.c_str(), true, nLatencyMs, 0, 0.30);
    bOk = Compare("full archive, 9600 baud line", false, 0, 9600, 0.9) && bOk;
    bOk = SpoilingGateway("gateway copying every reply 25 ms later, TCP + 60 ms", 60, "duplicate=25") && bOk;
    bOk = SpoilingGateway("gateway sending the previous reply first, TCP + 60 ms", 60, "previous") && bOk;
    return bOk ? 0 : 1;
}
