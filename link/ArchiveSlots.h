#pragma once
// The archive rings as the reading sees them: their registers, the slots of the image
// they fill, their index words and the records' time stamps as numbers.

#include <cstdint>

#include "device/DeviceRecords.h"

struct ArchiveRing
{
    int nSlots;
    int nLast;
    int nStep;      // records per request: an events sector holds 4
    uint16_t nBase; // first register
    int nRegsPerRecord;
    int nRecordBytes;
};

// nArchive: kArchiveDaily, kArchiveMonthly or kArchiveEvents.
const ArchiveRing& RingOf(int nArchive);

// A record's time stamp as one number that grows with time: 0 for an empty slot (all
// zeros, or erased), -1 for bytes that are no date at all.
int64_t StampKey(const DeviceStamp& s, int nMinute, int nSecond);
int64_t SlotKey(const CorrectorImage& image, int nArchive, int nSlot, DeviceStamp& stamp);
// A record's time stamp with minute and second (zero for daily and monthly records).
DeviceDateTime SlotWhen(const CorrectorImage& image, int nArchive, int nSlot);
uint8_t* ArchiveSlotBytes(CorrectorImage& image, int nArchive, int nSlot);
uint16_t IndexWord(const CorrectorImage& image, int nArchive);
void SetIndexWord(CorrectorImage& image, int nArchive, uint16_t nWord);
uint16_t IndexWordOf(const ArchiveIndexes& indexes, int nArchive);
uint16_t LastReadWord(const CorrectorImage& image, int nArchive);
void SetLastReadWord(CorrectorImage& image, int nArchive, uint16_t nWord);
// NextSlot steps from nFrom to nTo around the ring.
int StepsBetween(int nFrom, int nTo, int nSlots);
