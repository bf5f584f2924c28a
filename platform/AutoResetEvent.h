#pragma once
// Auto-reset event: one Wait() consumes one Set(). Stands in for the platform's
// event object that wakes the polling waits of the worker.

#include <condition_variable>
#include <mutex>

class CAutoResetEvent
{
public:
    void Set();
    void Reset();
    // Returns true when the event was signalled within nTimeoutMs (and resets it).
    bool Wait(int nTimeoutMs);

private:
    std::mutex m_Lock;
    std::condition_variable m_Cond;
    bool m_bSignalled = false;
};
