#pragma once
// Reading only what is new since an earlier reading of the same corrector: the earlier
// image's archive rings and last-read words are taken over, and the link's "only what
// is new" archive reading adds the records written since. That holds only while the
// corrector's rings continue the earlier image, which the index words alone cannot
// show: the last record read before is read again and compared with the one kept.

#include <ctime>
#include <string>

#include "device/DeviceRecords.h"

// Daily records the ring holds: an earlier reading older than this may have been
// overwritten all the way round, which the index words cannot show.
constexpr int kIncrementalMaxDays = 63;

// The data file of the last reading in a device folder, as the collector sees it.
struct EarlierReading
{
    bool bExists = false;
    bool bReadable = false;
    std::string strBytes; // the file as it lies, kept aside when a break replaces it
    time_t tWritten = 0;
    // The image, with the clock and index words of its last archive reading: a reading
    // without the archive stores the corrector's newer words, and its archive mark
    // keeps those the rings belong to.
    CorrectorImage image{};
};

// Reads strPath; bExists false when there is none, bReadable false when it is no data file.
EarlierReading LoadEarlierReading(const std::string& strPath);

// The data file of a reading. pArchiveReading: the reading whose archive the image
// carries when this one read none; its clock and index words go into the reserved
// block, which data files of the window leave zero and every reader ignores.
std::string CollectedDataFile(const CorrectorImage& image, const CorrectorImage* pArchiveReading);

// Empty when the corrector as just connected (settings, indexes, clock and serial number
// read, no archive yet) continues the earlier image; otherwise why the whole archive
// must be read (UTF-8).
std::string ContinuityBreak(const CorrectorImage& earlier, const CorrectorImage& now);

// Copies the earlier archive rings, last-read words and extents into now and marks its
// archive as read, so the next archive reading asks only for what is new. With
// bRecheck the last-read words step back one record, so that reading also reads
// again the last record read before, for RecordsMovedOn.
void TakeEarlierArchive(const CorrectorImage& earlier, CorrectorImage& now, bool bRecheck = false);

// After a reading of what is new (or a full one): empty when the last record the earlier
// reading had of each ring (of the events, its sector up to that record) stands unchanged
// in now; otherwise which ring moved on further than its index word shows (UTF-8).
// bNewOnly: now was read with TakeEarlierArchive(..., true).
std::string RecordsMovedOn(const CorrectorImage& earlier, const CorrectorImage& now, bool bNewOnly);

// Clears the archive of now, so the link reads it in full into a clean image, as it
// does after connecting.
void ForgetArchive(CorrectorImage& now);

// The name under which an earlier data file is kept beside the new one:
// data-<serial>-<date written>.tbf, with -2, -3 ... when a file of that name exists.
// The serial number is reduced to characters safe in a file name.
std::string KeptDataFileName(const std::string& strDir, const EarlierReading& earlier);
