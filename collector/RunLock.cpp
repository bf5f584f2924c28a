#include "collector/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/FileUtil.h"

CRunLock::~CRunLock()
{
    if (m_nFd >= 0)
        close(m_nFd); // releases the lock
}

CRunLock::Result CRunLock::Take(const std::string& strFolder, std::string& strError)
{
    const std::string strPath = strFolder + "/" + kFileName;
    // Never through a link planted under the lock's name: that could truncate another file.
    const int fd = open(strPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        strError = strPath + ": " + SystemErrorText(errno);
        return Result::Failed;
    }
    int nResult;
    while ((nResult = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    if (nResult != 0)
    {
        const int nError = errno;
        if (nError == EWOULDBLOCK)
        {
            char szPid[32] = {};
            const ssize_t n = pread(fd, szPid, sizeof szPid - 1, 0);
            m_nHolderPid = n > 0 ? static_cast<pid_t>(std::atol(szPid)) : 0;
        }
        close(fd);
        if (nError == EWOULDBLOCK)
            return Result::Busy;
        strError = strPath + ": " + SystemErrorText(nError);
        return Result::Failed;
    }
    m_nFd = fd;
    // The pid only informs a second run's message; a failure to write it changes nothing.
    const std::string strPid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0)
        (void)!pwrite(fd, strPid.data(), strPid.size(), 0);
    return Result::Taken;
}
