#pragma once
// What a collection run keeps of each device in the history: its reading, merged before
// its files are written (a reading the history did not take is read again next time),
// and how the device's reading ended, what a fleet overview is built on.

#include "collector/CollectPlan.h"
#include "collector/DeviceResult.h"
#include "device/DeviceRecords.h"

class CCollectOutput;
class CHistorySink;

// Merges the reading into the history and notes what it kept; false (result.bOk off,
// result.strError set) when the history did not take it.
bool MergeDeviceReading(CHistorySink& history, CCollectOutput& output, const CollectDevice& dev,
                        const CorrectorImage& image, DeviceResult& result);

// Keeps the device's outcome; a failure to keep it is said on the output.
void KeepDeviceRun(CHistorySink& history, CCollectOutput& output, const CollectDevice& dev, const DeviceResult& result);
