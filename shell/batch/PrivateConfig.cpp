#include "shell/batch/PrivateConfig.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/FileUtil.h"

CPrivateConfig::~CPrivateConfig()
{
    if (m_strDir.empty())
        return;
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
