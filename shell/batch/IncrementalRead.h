#pragma once
// Reading only what is new since an earlier reading of the same corrector: the earlier
// image's archive rings and last-read words are taken over, and the link's "only what
// is new" archive reading adds the records written since. That holds only while the
// corrector's rings continue the earlier image.

#include <string>

#include "device/DeviceRecords.h"

// Daily records the ring holds: an earlier reading older than this may have been
// overwritten all the way round, which the index words cannot show.
constexpr int kIncrementalMaxDays = 63;

// Empty when the corrector as just connected (settings, indexes, clock and serial number
// read, no archive yet) continues the earlier image; otherwise why the whole archive
// must be read (UTF-8).
std::string ContinuityBreak(const CorrectorImage& earlier, const CorrectorImage& now);

// Copies the earlier archive rings, last-read words and extents into now and marks its
// archive as read, so the next archive reading asks only for what is new.
void TakeEarlierArchive(const CorrectorImage& earlier, CorrectorImage& now);
