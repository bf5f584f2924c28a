#pragma once
// A small deterministic generator (splitmix64): the same seed gives the same history
// on every machine, which std::normal_distribution and friends do not promise.

#include <cstdint>

class CSimRandom
{
public:
    explicit CSimRandom(uint64_t nSeed) : m_nState(nSeed) {}
    // Seeds from several numbers at once (the history seed and a day, for example).
    CSimRandom(uint64_t nSeed, int64_t nStream);

    uint64_t Next();
    double Uniform();               // [0, 1)
    int Range(int nLow, int nHigh); // nLow..nHigh inclusive
    double Normal();                // mean 0, deviation 1
    bool Chance(double dProbability);

private:
    uint64_t m_nState;
};
