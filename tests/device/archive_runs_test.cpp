// How many records one archive request covers, slot by slot and in runs.
#include <gtest/gtest.h>

#include "device/ArchiveRuns.h"

namespace {

TEST(ArchiveRuns, RequestSizes)
{
    const struct
    {
        const char* pszName;
        // Each case gives the ring's slot count, its step, the starting slot and how many records
        // are still left to read.
        int nSlots, nStep, nSlot, nLeft;
        bool bRuns;
        // Records expected; for example, slot 60 of a 64-slot ring with 10 left gives 4, because
        // the run stops after slots 60 to 63 at the ring's end.
        int nExpect;
    } cases[] = {
        {"daily, slot by slot", 64, 1, 10, 54, false, 1},
        {"events, slot by slot, two left", 128, 4, 8, 2, false, 4},
        {"daily, a full run is 7 records (224 of 254 bytes)", 64, 1, 0, 64, true, 7},
        {"daily, the last record alone", 64, 1, 63, 1, true, 1},
        {"daily, fewer left than a run", 64, 1, 20, 3, true, 3},
        {"daily, the run stops at the ring's end", 64, 1, 60, 10, true, 4},
        {"monthly, the run stops at the ring's end", 16, 1, 14, 16, true, 2},
        {"events, 7 sectors", 128, 4, 0, 128, true, 28},
        {"events, 5 records left make 2 sectors", 128, 4, 8, 5, true, 8},
        {"events, the run stops at the ring's end", 128, 4, 120, 40, true, 8},
        {"events, one sector at the end", 128, 4, 124, 12, true, 4},
    };
    // The third argument is 32 / nStep: 32 for step 1 and 8 for step 4.
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveRequestRecords(c.nSlots, c.nStep, 32 / c.nStep, c.nSlot, c.nLeft, c.bRuns), c.nExpect)
            << c.pszName;
}

} // namespace
