/*
 * Tests whether a path exists and sweeps an output folder of what an interrupted collection run
 * left there. Temporary summary files are unlinked, and each real subfolder is handed to
 * CStagedFolder::RemoveLeftovers. Names are collected first and the directory is closed before
 * anything is removed.
 */
#include "collector/CollectFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/StagedFolder.h"

bool FileExists(const std::string& strPath)
{
    struct stat st
    {
    };
    // stat follows symlinks, so a link whose target is gone counts as missing.
    return stat(strPath.c_str(), &st) == 0;
}

void RemoveLeftovers(const std::string& strOut)
{
    DIR* pDir = opendir(strOut.c_str());
    if (!pDir)
        return;
    // Every name is read before any removal, so unlinking never disturbs the readdir walk.
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir))
        names.emplace_back(pEntry->d_name);
    closedir(pDir);
    for (const std::string& strName : names)
    {
        if (strName == "." || strName == "..")
            continue;
        const std::string strPath = strOut + "/" + strName;
        // rfind with position 0 tests for a prefix; a match needs both the ".summary.csv." prefix
        // and the ".tmp" end.
        if (strName.rfind(".summary.csv.", 0) == 0 && strName.size() > 4 &&
            strName.compare(strName.size() - 4, 4, ".tmp") == 0)
        {
            unlink(strPath.c_str());
            continue;
        }
        struct stat st
        {
        };
        // lstat does not follow links, so a symlink to a folder elsewhere is never swept.
        if (lstat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            CStagedFolder::RemoveLeftovers(strPath);
    }
}
