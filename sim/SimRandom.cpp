/*
 * Implements splitmix64: each Next adds a fixed increment to the state and mixes the sum, and the
 * other draws build on Next.
 */
#include "sim/SimRandom.h"

#include <cmath>

// Seed and stream are each multiplied by a different constant and XORed into one state, then one
// draw stirs it.
CSimRandom::CSimRandom(uint64_t nSeed, int64_t nStream)
    : m_nState(nSeed * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(nStream) * 0xD1B54A32D192ED03ULL)
{
    Next();
}

uint64_t CSimRandom::Next()
{
    uint64_t z = (m_nState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double CSimRandom::Uniform()
{
    // The top 53 bits scaled by 2^-53 give [0, 1), each value exact in a double.
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

int CSimRandom::Range(int nLow, int nHigh)
{
    // An empty or reversed range returns nLow.
    if (nHigh <= nLow)
        return nLow;
    const uint64_t nSpan = static_cast<uint64_t>(nHigh - nLow) + 1;
    return nLow + static_cast<int>(Next() % nSpan);
}

double CSimRandom::Normal()
{
    // Box-Muller; the first uniform is kept away from zero.
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

bool CSimRandom::Chance(double dProbability)
{
    return Uniform() < dProbability;
}
