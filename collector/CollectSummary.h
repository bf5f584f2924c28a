#pragma once
// DIR/summary.csv of a collection run: a row per device of the plan, in base order.

#include <ctime>
#include <string>
#include <vector>

#include "collector/CollectPlan.h"
#include "collector/DeviceResult.h"

// The summary's text; results holds one per device of the plan, strStarted when the run began.
std::string SummaryCsv(const CollectPlan& plan, const std::vector<DeviceResult>& results,
                       const std::string& strStarted);

// Local time as a spreadsheet takes it: 2026-10-12T00:00:00.
std::string IsoLocalTime(std::time_t t);

// Writes the summary whole or not at all; 0, or the errno of the failure, when no
// earlier run's summary is left in its place to pass for this run's.
int WriteSummary(const std::string& strPath, const std::string& strText);
