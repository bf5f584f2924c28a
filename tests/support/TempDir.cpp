/*
 * Creates a uniquely named directory with mkdtemp and removes its whole tree on destruction.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>

CTempDir::CTempDir(const std::string& strPrefix)
{
    std::string strTemplate = "/tmp/" + strPrefix + "-XXXXXX";
    // mkdtemp fills in XXXXXX in place.
    if (mkdtemp(strTemplate.data()) != nullptr)
        m_strPath = strTemplate;
}

CTempDir::~CTempDir()
{
    if (m_strPath.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(m_strPath, error);
}
