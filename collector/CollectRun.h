#pragma once
// kvelmar-batch --all: every device of the node base, the lines in parallel, each
// device incrementally from its earlier reading, and DIR/summary.csv.

#include "collector/BatchOptions.h"

// The exit status: 0 every device read, 1 any failed (or the base or the summary could
// not be used), 2 bad arguments found once the base was read (a --port node).
int RunCollect(const BatchOptions& options);
