#pragma once
// One headless reading: channel, connect, archive, current values, files.

#include <string>

#include "collector/BatchOptions.h"

// Returns the exit status: 0 success, 1 failure (the reason printed to stderr).
int RunBatch(const BatchOptions& options);
