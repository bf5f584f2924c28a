#pragma once
// Data files: the whole corrector image behind a marker, 4002 bytes, so any report can
// be built again without the device.

#include <string>

#include "device/DataFileLayout.h"
#include "device/DeviceRecords.h"
#include "platform/MessageHost.h"

// The bytes of a data file for this image.
std::string DataFileBytes(const CorrectorImage& image);
// Every write and the close are checked; a failure is shown and returns false.
bool WriteDataFileTo(IMessageHost& host, const std::string& strPath, const CorrectorImage& image);
// The marker must stand in the first 100 bytes and the file must hold the whole image;
// otherwise the reason is shown, false returned and image left as it was.
bool ReadDataFileFrom(IMessageHost& host, const std::string& strPath, CorrectorImage& image);

// The path with its file name ending in strExt (given with its point): every occurrence
// of strExt in the name is removed first, case-sensitively. No separator: unchanged.
std::string ForceExtension(const std::string& strPath, const std::string& strExt);
