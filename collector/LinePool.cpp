/*
 * Spreads line reads over worker threads that pull line numbers from one shared counter, and lifts
 * the open-file limit.
 */
#include "collector/LinePool.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void RunLinePool(int nLines, int nJobs, const std::function<void(int nLine)>& readLine)
{
    // For example, 3 lines with nJobs 0 give min(3, 256) = 3 threads, and no lines give no
    // threads.
    const int nThreads = std::min(nLines, nJobs > 0 ? nJobs : kMaxDefaultJobs);
    std::atomic<int> nNextLine{0};
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(std::max(nThreads, 0)));
    for (int i = 0; i < nThreads; ++i)
        workers.emplace_back([&] {
            // The atomic post-increment gives each index to exactly one worker.
            for (int nLine; (nLine = nNextLine++) < nLines;)
                readLine(nLine);
        });
    for (std::thread& worker : workers)
        worker.join();
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
