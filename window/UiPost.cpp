/*
 * Hands timer ids and jobs from any thread to the UI thread. Arm sets one bit per id and Post
 * queues a job, both under m_Lock, and only the first of them since the last drain writes to the
 * eventfd. The notifier then calls RunPending, which takes the bits and jobs under the lock and
 * runs the timer handlers before the jobs, outside it.
 */
#include "window/UiPost.h"

#include <sys/eventfd.h>
#include <unistd.h>

CUiPost::CUiPost(std::function<void(FrameTimer)> onTimer, QObject* pParent)
    : QObject(pParent), m_OnTimer(std::move(onTimer))
{
    // Without an eventfd nothing wakes the UI thread, and work waits for a direct RunPending call.
    m_nEventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nEventFd >= 0)
    {
        m_pNotifier = new QSocketNotifier(m_nEventFd, QSocketNotifier::Read, this);
        connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { RunPending(); });
    }
}

CUiPost::~CUiPost()
{
    delete m_pNotifier;
    if (m_nEventFd >= 0)
        close(m_nEventFd);
}

void CUiPost::Arm(FrameTimer timer)
{
    const int nId = static_cast<int>(timer);
    // Ids outside 0 to 63 do not fit the 64-bit mask and are dropped.
    if (nId < 0 || nId > 63)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_nArmed |= uint64_t(1) << nId;
        if (m_bWoken)
            return;
        m_bWoken = true;
    }
    Wake();
}

void CUiPost::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Jobs.push_back(std::move(job));
        if (m_bWoken)
            return;
        m_bWoken = true;
    }
    Wake();
}

void CUiPost::Wake()
{
    if (m_nEventFd < 0)
        return;
    const uint64_t nOne = 1;
    // A full counter (never here) or an interrupt: the reader is woken all the same.
    [[maybe_unused]] const ssize_t n = write(m_nEventFd, &nOne, sizeof(nOne));
}

void CUiPost::RunPending()
{
    if (m_nEventFd >= 0)
    {
        uint64_t nCount = 0;
        [[maybe_unused]] const ssize_t n = read(m_nEventFd, &nCount, sizeof(nCount));
    }
    uint64_t nArmed = 0;
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        nArmed = m_nArmed;
        m_nArmed = 0;
        jobs.swap(m_Jobs);
        // Clearing the flag in the same locked step as the take means any later Arm or Post writes
        // again.
        m_bWoken = false;
    }
    // Each id's handler reads the link's texts now, so a burst of changes shows the last.
    for (int nId = 0; nId < 64; ++nId)
        if (nArmed & (uint64_t(1) << nId))
            m_OnTimer(static_cast<FrameTimer>(nId));
    for (auto& job : jobs)
        job();
}
