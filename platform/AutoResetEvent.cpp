/*
 * A flag under a mutex, plus a condition variable. Set raises the flag and wakes the waiters, and
 * Wait lowers it again under the same lock, so only one waiter returns true per Set.
 */
#include "platform/AutoResetEvent.h"

#include <chrono>

void CAutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bSignalled = true;
    }
    m_Cond.notify_all();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bSignalled = false;
}

bool CAutoResetEvent::Wait(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // A negative timeout only tests the flag; the predicate also keeps a spurious wakeup from
    // counting as a signal.
    const bool bSignalled = m_Cond.wait_for(lock, std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs),
                                            [this] { return m_bSignalled; });
    if (bSignalled)
        m_bSignalled = false;
    return bSignalled;
}
