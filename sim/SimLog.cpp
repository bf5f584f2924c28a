/*
 * Writes timestamped log lines to a file opened for appending, or to standard error when the path
 * is empty. Line writes nothing while no stream is set; otherwise it prefixes local time to the
 * millisecond and flushes at once. Only a file the object opened itself is closed on destruction.
 */
#include "sim/SimLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "platform/FileUtil.h"

CSimLog::~CSimLog()
{
    if (m_bOwned && m_pFile)
        std::fclose(m_pFile);
}

bool CSimLog::Open(const std::string& strPath, std::string& strError)
{
    if (strPath.empty())
    {
        m_pFile = stderr;
        return true;
    }
    m_pFile = std::fopen(strPath.c_str(), "a");
    if (m_pFile == nullptr)
    {
        strError = "cannot open log " + strPath + ": " + SystemErrorText(errno);
        return false;
    }
    m_bOwned = true;
    return true;
}

void CSimLog::Line(const std::string& strText)
{
    if (m_pFile == nullptr)
        return;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    std::fprintf(m_pFile, "%02d:%02d:%02d.%03ld %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                 static_cast<long>(tv.tv_usec / 1000), strText.c_str());
    std::fflush(m_pFile);
}
