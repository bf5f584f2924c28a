#pragma once
// One line of a collection run: the devices behind it read one after another over a
// session of the line's own, each into its folder, the history and its line of the run.

#include <vector>

#include "collector/BatchOptions.h"
#include "collector/CollectPlan.h"
#include "collector/DeviceResult.h"

class CCollectOutput;
class CHistorySink;
class IProfile;

// Everything the lines share: the plan, the options, the settings copy and the results.
struct CollectShared
{
    const BatchOptions& options;
    const CollectPlan& plan;
    IProfile& profile;
    std::vector<DeviceResult>& results; // one per device of the plan; a line fills its own
    CCollectOutput& output;
    CHistorySink& history;
};

// Reads every device of the line; on the thread of the caller, with the others at once.
void ReadCollectLine(CollectShared& shared, const CollectLine& line);
