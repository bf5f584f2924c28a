#include "link/ArchiveOrder.h"

#include <gtest/gtest.h>

namespace {

// Only the records that break the ring's own order are named, however early the wrong
// one comes: a record dated far ahead does not make every record after it wrong.
TEST(ArchiveOrderTest, NamesTheFewestRecordsThatBreakTheOrder)
{
    struct Case
    {
        const char* pszName;
        std::vector<int64_t> keys;
        bool bStrict;
        std::vector<bool> out;
    };
    const Case cases[] = {
        {"in order", {1, 2, 3, 4}, true, {false, false, false, false}},
        {"one far ahead early", {1, 2, 900, 3, 4, 5}, true, {false, false, true, false, false, false}},
        {"one far behind late", {10, 11, 12, 1, 13}, true, {false, false, false, true, false}},
        {"an empty slot inside", {1, 2, 0, 3}, true, {false, false, true, false}},
        {"no date", {1, -1, 2}, true, {false, true, false}},
        {"equal stamps break a strict ring", {1, 2, 2, 3}, true, {false, true, false, false}},
        {"equal stamps fit events", {1, 2, 2, 3}, false, {false, false, false, false}},
        {"the newest kept over an older tie", {1, 5, 3}, true, {false, true, false}},
        {"nothing", {}, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(RecordsOutOfOrder(c.keys, c.bStrict), c.out);
    }
}

} // namespace
