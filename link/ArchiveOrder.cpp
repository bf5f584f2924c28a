#include "link/ArchiveOrder.h"

#include <cstddef>

std::vector<bool> RecordsOutOfOrder(const std::vector<int64_t>& keys, bool bStrict)
{
    // The longest ordered subsequence, by the plain quadratic method: a ring holds at
    // most 128 records. Of equally long ones the one ending latest in the ring wins,
    // so the newest records are kept over older ones.
    const size_t nCount = keys.size();
    std::vector<int> length(nCount, 0);
    std::vector<ptrdiff_t> before(nCount, -1);
    ptrdiff_t nBestEnd = -1;
    for (size_t i = 0; i < nCount; ++i)
    {
        if (keys[i] <= 0)
            continue;
        length[i] = 1;
        for (size_t j = 0; j < i; ++j)
        {
            if (length[j] == 0 || (bStrict ? keys[j] >= keys[i] : keys[j] > keys[i]))
                continue;
            if (length[j] + 1 >= length[i])
            {
                length[i] = length[j] + 1;
                before[i] = static_cast<ptrdiff_t>(j);
            }
        }
        if (nBestEnd < 0 || length[i] >= length[static_cast<size_t>(nBestEnd)])
            nBestEnd = static_cast<ptrdiff_t>(i);
    }
    std::vector<bool> out(nCount, true);
    for (ptrdiff_t i = nBestEnd; i >= 0; i = before[static_cast<size_t>(i)])
        out[static_cast<size_t>(i)] = false;
    return out;
}
