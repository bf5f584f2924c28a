#include "transport/AbortSignal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>

CAbortSignal::CAbortSignal() : m_Event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void CAbortSignal::Abort()
{
    m_nAbortAtNs.store(TransportClock::now().time_since_epoch().count(), std::memory_order_release);
    const uint64_t nOne = 1;
    // The counter cannot overflow in practice; a failed write only means it is already set.
    [[maybe_unused]] ssize_t n = ::write(m_Event.Get(), &nOne, sizeof nOne);
}

void CAbortSignal::EndCall()
{
    // The abort has done its work on this call: it must not stop the next one.
    if (m_bBrokeCall.exchange(false, std::memory_order_acq_rel))
    {
        uint64_t nCount = 0;
        [[maybe_unused]] ssize_t n = ::read(m_Event.Get(), &nCount, sizeof nCount);
    }
}

bool CAbortSignal::BeginCall()
{
    m_bBrokeCall.store(false, std::memory_order_relaxed);
    uint64_t nCount = 0;
    if (::read(m_Event.Get(), &nCount, sizeof nCount) != static_cast<ssize_t>(sizeof nCount))
        return true;
    const auto abortAt =
        TransportClock::time_point(TransportClock::duration(m_nAbortAtNs.load(std::memory_order_acquire)));
    return TransportClock::now() - abortAt >= kLateAbortWindow;
}

namespace {

int PollTimeoutMs(TransportClock::time_point deadline)
{
    const auto left = deadline - TransportClock::now();
    if (left <= TransportClock::duration::zero())
        return 0;
    // Round up: a poll that wakes a little early would cost one more pass.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

WaitResult PollUntil(int nAbortFd, int nFd, short nEvents, TransportClock::time_point deadline)
{
    for (;;)
    {
        pollfd fds[2] = {{nAbortFd, POLLIN, 0}, {nFd, nEvents, 0}};
        const int nTimeout = PollTimeoutMs(deadline);
        const int nReady = ::poll(fds, 2, nTimeout);
        if (nReady < 0)
        {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        if (fds[0].revents & POLLIN)
            return WaitResult::Aborted;
        // The deadline holds even while data keeps coming: a peer that never stops
        // sending must not keep a wait alive past it.
        if (TransportClock::now() >= deadline)
            return WaitResult::Timeout;
        // Errors and hang-ups count as ready: the read or write that follows reports them.
        if (fds[1].revents != 0)
            return WaitResult::Ready;
        if (nTimeout == 0)
            return WaitResult::Timeout;
    }
}

} // namespace

// poll ignores entries with a negative descriptor, which makes one loop serve all waits.
WaitResult CAbortSignal::Wait(int nFd, short nEvents, TransportClock::time_point deadline) const
{
    return Noted(PollUntil(m_Event.Get(), nFd, nEvents, deadline));
}

WaitResult CAbortSignal::Sleep(TransportClock::time_point deadline) const
{
    return Noted(PollUntil(m_Event.Get(), -1, 0, deadline));
}

WaitResult CAbortSignal::Noted(WaitResult result) const
{
    if (result == WaitResult::Aborted)
        m_bBrokeCall.store(true, std::memory_order_release);
    return result;
}

WaitResult CAbortSignal::WaitUnbroken(int nFd, short nEvents, TransportClock::time_point deadline)
{
    return PollUntil(-1, nFd, nEvents, deadline);
}
