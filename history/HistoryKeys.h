#pragma once
// Time stamps as the history keys them: YYYYMMDDhhmmss in one integer, so a period is a
// key range and the key order is the time order.

#include <cstdint>

#include "device/DeviceRecords.h"
#include "history/History.h"

int64_t StampKey(const DeviceStamp& stamp);
int64_t DateTimeKey(const DeviceDateTime& stamp);
// The key range of the dates from..to of a daily (whole days) or monthly (whole months)
// archive.
void ArchiveKeyRange(HistoryKind kind, const DeviceStamp& from, const DeviceStamp& to, int64_t& nFrom, int64_t& nTo);
