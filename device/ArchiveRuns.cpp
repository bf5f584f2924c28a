/*
 * Sizes one archive read request from the ring position, the records left and the byte limit of
 * one request.
 */
#include "device/ArchiveRuns.h"

#include <algorithm>

#include "device/RegisterMap.h"

int ArchiveRequestRecords(int nSlots, int nStep, int nRecordBytes, int nSlot, int nLeft, bool bRuns)
{
    if (!bRuns || nStep <= 0 || nRecordBytes <= 0)
        return nStep;
    const int nUnitBytes = nStep * nRecordBytes;
    const int nMaxUnits = std::max(1, kMaxReadBytes / nUnitBytes);
    const int nUnitsLeft = (std::max(nLeft, 1) + nStep - 1) / nStep;
    const int nUnitsToEnd = std::max(1, (nSlots - nSlot) / nStep);
    // With 32-byte daily records at slot 60 and 10 left, min(7, 10, 4) gives 4 records, stopping
    // at the ring's end.
    return std::min({nMaxUnits, nUnitsLeft, nUnitsToEnd}) * nStep;
}
