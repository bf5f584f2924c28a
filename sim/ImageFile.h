#pragma once
// Writes the corrector's image the way the program keeps a data file: a 100-byte
// marker block, 100 reserved bytes, then the CorrectorImage bytes. Written here
// without the program's file layer, which reports its failures in message boxes.

#include <string>

#include "device/DeviceRecords.h"

constexpr size_t kDataFileSize = 200 + sizeof(CorrectorImage);

bool WriteImageFile(const std::string& strPath, const CorrectorImage& image, std::string& strError);
