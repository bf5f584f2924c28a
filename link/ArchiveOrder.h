#pragma once
// Which records of a ring break the order in which the corrector wrote them.

#include <cstdint>
#include <vector>

// keys: the records' time stamps in ring order (oldest first) as numbers that grow with
// time; 0 an empty slot, -1 bytes that are no date. The records out of order are the
// fewest whose removal leaves the others in order (strictly rising with bStrict, else
// never falling): a record is judged against the whole ring, not against whichever
// record happened to come before it. An empty slot or no date is always out of order:
// the stretch judged is the filled part of the ring.
std::vector<bool> RecordsOutOfOrder(const std::vector<int64_t>& keys, bool bStrict);
