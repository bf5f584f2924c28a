#pragma once
// Body of the current-values report: one row of the corrector's instant readings.

#include <string>

#include "device/DeviceRecords.h"

// Replaces strBody (UTF-8) with the body; it cannot fail.
void BuildCurrentValuesBody(const CorrectorImage& image, std::string& strBody);
