#pragma once
// The data file (.tbf): a 100-byte marker block, 100 reserved bytes, then the bytes of
// the CorrectorImage, 4002 bytes in all. The program reads and writes it in reports/;
// the simulator writes its image in the same layout.

#include "device/DeviceRecords.h"

// UTF-8 here; the file holds it in code page 1251, anywhere in the marker block.
inline constexpr const char* kDataFileMarker = "Файл данных Терван";
constexpr int kDataFileMarkerBlock = 100;
constexpr int kDataFileReserved = 100;
constexpr int kDataFileSize = kDataFileMarkerBlock + kDataFileReserved + sizeof(CorrectorImage);
static_assert(kDataFileSize == 4002);
