#pragma once
// Breaks a blocked Open or Transact from any thread. Every wait of the library polls its
// descriptor together with this signal's eventfd, so an Abort wakes it at once.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "transport/UniqueFd.h"

using TransportClock = std::chrono::steady_clock;

enum class WaitResult
{
    Ready,   // the descriptor is ready
    Timeout, // the deadline passed
    Aborted, // Abort was called
    Failed,  // poll itself failed (errno kept)
};

class CAbortSignal
{
public:
    CAbortSignal();

    bool IsValid() const { return m_Event.IsValid(); }

    // Any thread.
    void Abort();

    // At the start of every Open and Transact. An Abort that found no call in progress
    // still breaks a call that starts within kLateAbortWindow of it: the worker may have
    // looked at its stop flag a moment before the stop and be just entering the call.
    // An older one is dropped, so the next operation does not fail for a stop that has
    // already taken effect. Returns false when the call must end as stopped.
    bool BeginCall();
    // At the end of every Open and Transact. An Abort that broke a wait of the call is
    // spent with it; only one that found no wait to break keeps the short window above.
    void EndCall();

    // Waits until fd is ready for nEvents (POLLIN/POLLOUT), the deadline passes or Abort.
    WaitResult Wait(int nFd, short nEvents, TransportClock::time_point deadline) const;
    // Waits out a pause unless Abort comes first: Timeout means the pause has passed.
    WaitResult Sleep(TransportClock::time_point deadline) const;
    // Not broken by Abort: hanging a modem up must finish even while a stop is under way.
    static WaitResult WaitUnbroken(int nFd, short nEvents, TransportClock::time_point deadline);

    static constexpr std::chrono::milliseconds kLateAbortWindow{250};

private:
    WaitResult Noted(WaitResult result) const;

    CUniqueFd m_Event;
    mutable std::atomic<bool> m_bBrokeCall{false};
    std::atomic<int64_t> m_nAbortAtNs{0};
};
