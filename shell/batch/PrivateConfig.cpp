#include "shell/batch/PrivateConfig.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

} // namespace

CPrivateConfig::~CPrivateConfig()
{
    if (m_strDir.empty())
        return;
    ReleaseStops();
    unlink(m_strPath.c_str());
    rmdir(m_strDir.c_str());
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
    std::string strTemplate = std::string(pszTmp && *pszTmp == '/' ? pszTmp : "/tmp") + "/kvelmar-batch-XXXXXX";
    if (!mkdtemp(strTemplate.data()))
    {
        strError = SystemErrorText(errno);
        return false;
    }
    m_strDir = strTemplate;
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
