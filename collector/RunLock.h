#pragma once
// One collection run at a time per output folder: an exclusive flock on DIR/.kvelmar-batch.lock
// held for the whole run. The kernel drops it when the process ends however it ends, so a
// killed run never leaves the folder locked. The file itself stays (removing it would let
// two runs lock two different files of one name); it holds the pid of the run that holds it.

#include <string>
#include <sys/types.h>

class CRunLock
{
public:
    enum class Result
    {
        Taken,
        Busy,   // another run holds the folder; HolderPid() says which, when known
        Failed, // the lock file could not be opened or locked; strError says why
    };

    CRunLock() = default;
    ~CRunLock();
    CRunLock(const CRunLock&) = delete;
    CRunLock& operator=(const CRunLock&) = delete;

    Result Take(const std::string& strFolder, std::string& strError);
    // 0 when the holder did not write its pid yet.
    pid_t HolderPid() const { return m_nHolderPid; }

    static constexpr const char* kFileName = ".kvelmar-batch.lock";

private:
    int m_nFd = -1;
    pid_t m_nHolderPid = 0;
};
