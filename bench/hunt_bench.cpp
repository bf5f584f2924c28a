// The reply hunt's cost per byte received: CPU seconds per MB fed to the framing, for
// random bytes and for frame-like junk ("07 03 FE" over and over: our address and
// function at every third byte, each claiming a frame of 259 bytes), in pieces of one
// byte (a paced serial line) and of 256 bytes (a socket). The hunt should cost about the
// same whatever the bytes are. A frame that ends the attempt starts a new one, as the
// exchange would after its settle.
//
//   build/bin/hunt_bench [MB]

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "transport/RtuFrame.h"

namespace {

double CpuSecondsPerMb(const std::vector<uint8_t>& pdu, const std::vector<uint8_t>& bytes, size_t nPiece, int nMb)
{
    CRtuFrame frame;
    if (!frame.SetRequest(7, pdu.data(), pdu.size()))
        return -1;
    const size_t nTotal = static_cast<size_t>(nMb) << 20;
    size_t nEnds = 0;
    const std::clock_t t0 = std::clock();
    for (size_t nFed = 0; nFed < nTotal;)
    {
        const size_t nAt = nFed % bytes.size();
        const size_t n = std::min(nPiece, bytes.size() - nAt);
        if (frame.Feed(bytes.data() + nAt, n) != RtuState::NeedMore)
        {
            frame.ResetReply();
            ++nEnds;
        }
        nFed += n;
    }
    const double dSeconds = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    std::fprintf(stderr, "    (%zu attempts ended early)\n", nEnds);
    return dSeconds / nMb;
}

} // namespace

int main(int argc, char** argv)
{
    const int nMb = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    std::vector<uint8_t> random(1 << 20);
    std::mt19937 rng(12345);
    for (uint8_t& b : random)
        b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> junk;
    while (junk.size() < (1u << 20))
        junk.insert(junk.end(), {0x07, 0x03, 0xFE});

    // 127 registers: the junk claims exactly the length asked for; 16: another length.
    const std::vector<uint8_t> read127 = {0x03, 0x00, 0x00, 0x00, 127};
    const std::vector<uint8_t> read16 = {0x03, 0x00, 0x00, 0x00, 16};
    const struct
    {
        const char* pszName;
        const std::vector<uint8_t>& pdu;
        const std::vector<uint8_t>& bytes;
    } cases[] = {
        {"random bytes, reply of 37", read16, random},
        {"07 03 FE junk, reply of 37", read16, junk},
        {"07 03 FE junk, reply of 259", read127, junk},
    };
    std::printf("hunt_bench: CPU seconds per MB received (%d MB a case)\n", nMb);
    for (size_t nPiece : {size_t{1}, size_t{256}})
        for (const auto& c : cases)
            std::printf("  %-30s pieces of %3zu: %.3f s/MB\n", c.pszName, nPiece,
                        CpuSecondsPerMb(c.pdu, c.bytes, nPiece, nMb));
    return 0;
}
