#include "collector/PrivateConfig.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/FileUtil.h"

namespace {

// What an interrupted run must remove, in plain buffers a signal handler may read.
char g_szCopyPath[PATH_MAX];
char g_szCopyDir[PATH_MAX];
struct sigaction g_OldInt;
struct sigaction g_OldTerm;
bool g_bCaught = false;

void RemoveCopyOnSignal(int nSignal)
{
    // Only async-signal-safe calls: the copy goes, then the signal takes its usual course.
    unlink(g_szCopyPath);
    rmdir(g_szCopyDir);
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

bool CopyPath(char* pszTarget, const std::string& strPath)
{
    if (strPath.size() >= PATH_MAX)
        return false;
    std::memcpy(pszTarget, strPath.c_str(), strPath.size() + 1);
    return true;
}

void CatchStops()
{
    struct sigaction action
    {
    };
    action.sa_handler = RemoveCopyOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_OldInt);
    sigaction(SIGTERM, &action, &g_OldTerm);
    g_bCaught = true;
}

void ReleaseStops()
{
    if (!g_bCaught)
        return;
    g_bCaught = false;
    sigaction(SIGINT, &g_OldInt, nullptr);
    sigaction(SIGTERM, &g_OldTerm, nullptr);
}

constexpr const char* kDirPrefix = "kvelmar-batch-";
constexpr size_t kDirSuffix = 6; // mkdtemp's XXXXXX

// Opens a directory and takes its lock without waiting; -1 when it is held (or gone).
int LockDir(const std::string& strDir)
{
    const int nFd = open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (nFd < 0)
        return -1;
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0)
    {
        close(nFd);
        return -1;
    }
    return nFd;
}

// Removes the private copies in strTmp that no live run holds: directories of ours,
// named as ours, whose lock can be taken.
void RemoveLeftovers(const std::string& strTmp)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(strTmp, error), end; !error && it != end; it.increment(error))
    {
        const std::string strName = it->path().filename().string();
        if (strName.size() != std::strlen(kDirPrefix) + kDirSuffix || strName.rfind(kDirPrefix, 0) != 0)
            continue;
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        const int nFd = LockDir(it->path().string());
        if (nFd < 0)
            continue; // a live run's copy
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        close(nFd);
    }
}

} // namespace

CPrivateConfig::~CPrivateConfig()
{
    if (m_strDir.empty())
        return;
    ReleaseStops();
    unlink(m_strPath.c_str());
    rmdir(m_strDir.c_str());
    if (m_nLockFd >= 0)
        close(m_nLockFd);
    // The reader's link, whose worker reads the environment, has ended by now: it is
    // destroyed before this object.
    if (m_bHadEnv)
        setenv("KVELMAR_CONFIG", m_strOldEnv.c_str(), 1); // NOLINT(concurrency-mt-unsafe)
    else
        unsetenv("KVELMAR_CONFIG"); // NOLINT(concurrency-mt-unsafe)
}

bool CPrivateConfig::Create(const std::string& strSourcePath, std::string& strError)
{
    const char* pszTmp = std::getenv("TMPDIR");
    const std::string strTmp = pszTmp && *pszTmp == '/' ? pszTmp : "/tmp";
    RemoveLeftovers(strTmp);
    // Locked at once; should another run's clean-up take the new directory's lock first
    // (and so remove it), the next name is tried.
    for (int nTry = 0; nTry < 5 && m_nLockFd < 0; ++nTry)
    {
        std::string strTemplate = strTmp + "/" + kDirPrefix + std::string(kDirSuffix, 'X');
        if (!mkdtemp(strTemplate.data()))
        {
            strError = SystemErrorText(errno);
            return false;
        }
        m_nLockFd = LockDir(strTemplate);
        if (m_nLockFd >= 0)
            m_strDir = strTemplate;
    }
    if (m_nLockFd < 0)
    {
        strError = SystemErrorText(EAGAIN);
        return false;
    }
    m_strPath = m_strDir + "/Kvelmar.conf";
    // A run stopped with Ctrl+C or by a scheduler must not leave the copy behind.
    if (CopyPath(g_szCopyPath, m_strPath) && CopyPath(g_szCopyDir, m_strDir))
        CatchStops();

    std::string strText;
    std::ifstream source(strSourcePath, std::ios::binary);
    if (source)
    {
        std::ostringstream buffer;
        buffer << source.rdbuf();
        strText = buffer.str();
    }
    std::ofstream copy(m_strPath, std::ios::binary | std::ios::trunc);
    copy << strText;
    copy.close();
    if (!copy)
    {
        strError = m_strPath;
        return false;
    }
    const char* pszOld = std::getenv("KVELMAR_CONFIG");
    m_bHadEnv = pszOld != nullptr;
    if (pszOld)
        m_strOldEnv = pszOld;
    // Set before the reader creates its link, so no other thread runs yet.
    setenv("KVELMAR_CONFIG", m_strPath.c_str(), 1); // NOLINT(concurrency-mt-unsafe)
    return true;
}
