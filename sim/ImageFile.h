#pragma once
// Writes the corrector's image the way the program keeps a data file (the layout in
// device/DataFileLayout.h). Written here without the program's file layer, which
// reports its failures in message boxes.

#include <string>

#include "device/DeviceRecords.h"

bool WriteImageFile(const std::string& strPath, const CorrectorImage& image, std::string& strError);
