#pragma once
// The one wait of the link tests for an operation's end: until the link is idle (within
// the deadline), then for its last steps, releasing a box or a menu hand-over the worker
// may still wait on. Tests that own a session use CSession::Run instead.
//
//   ASSERT_TRUE(RunToEnd(link, opConnect));

#include <chrono>

#include "link/CorrectorLink.h"
#include "tests/support/WaitFor.h"

inline bool WaitLinkIdle(CCorrectorLink& link, std::chrono::milliseconds deadline = kWaitForDeadline)
{
    if (!WaitFor([&] { return !link.IsRunning(); }, deadline))
        return false;
    link.StopWorker(true); // the operation has ended: this waits for its last steps only
    return true;
}

// Starts the operation and waits for its end; false when it did not start or end.
inline bool RunToEnd(CCorrectorLink& link, int nOperation, std::chrono::milliseconds deadline = kWaitForDeadline)
{
    return link.StartOp(nOperation) == 1 && WaitLinkIdle(link, deadline);
}
