#include "transport/AbortSignal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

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

// What is left to the deadline, at most a minute a wait. Exact to the microsecond: short
// waits (a character time or two on a fast line) are not stretched to whole ms.
timespec PollTimeout(TransportClock::time_point deadline)
{
    const auto left = deadline - TransportClock::now();
    if (left <= TransportClock::duration::zero())
        return {0, 0};
    const auto us = std::min<int64_t>(std::chrono::ceil<std::chrono::microseconds>(left).count(), 60'000'000);
    return {static_cast<time_t>(us / 1'000'000), static_cast<long>((us % 1'000'000) * 1000)};
}

WaitResult PollUntil(int nAbortFd, int nFd, short nEvents, TransportClock::time_point deadline)
{
    for (;;)
    {
        pollfd fds[2] = {{nAbortFd, POLLIN, 0}, {nFd, nEvents, 0}};
        const timespec timeout = PollTimeout(deadline);
        const int nReady = ::ppoll(fds, 2, &timeout, nullptr);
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
        if (timeout.tv_sec == 0 && timeout.tv_nsec == 0)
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
