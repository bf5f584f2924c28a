#pragma once
// Hands work from any thread to the UI thread. The data travel under a std::mutex and
// the UI thread is woken through an eventfd watched by a socket notifier, so nothing
// crosses threads through the toolkit's own queues: the hand-over is visible to
// ThreadSanitizer and never allocates on the caller's side beyond the job itself.
//
// Timer ids are coalesced: arming id n again before the UI thread ran it yields one
// run. Jobs run in the order posted, each once.

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "window/FrameTimers.h"

class CUiPost : public QObject
{
    Q_OBJECT
public:
    // onTimer(timer) runs on the UI thread for every timer armed.
    explicit CUiPost(std::function<void(FrameTimer)> onTimer, QObject* pParent = nullptr);
    ~CUiPost() override;

    void Arm(FrameTimer timer);           // any thread
    void Post(std::function<void()> job); // any thread
    // Runs what is pending now (UI thread); tests call it to drain without an event loop.
    void RunPending();

private:
    void Wake();

    std::function<void(FrameTimer)> m_OnTimer;
    std::mutex m_Lock;
    uint64_t m_nArmed = 0;
    std::vector<std::function<void()>> m_Jobs;
    bool m_bWoken = false;
    int m_nEventFd = -1;
    QSocketNotifier* m_pNotifier = nullptr;
};
