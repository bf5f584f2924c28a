#include "platform/StagedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/FileUtil.h"

namespace {

constexpr const char* kStage = ".stage-";
constexpr const char* kAside = ".aside-";

int SyncPath(const std::string& strPath)
{
    const int fd = open(strPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int nError = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    close(fd);
    return nError;
}

// Never follows a link: a link planted in the folder is removed, not what it points to.
void RemoveTree(const std::string& strPath)
{
    std::error_code error;
    std::filesystem::remove_all(strPath, error);
}

// The names in a folder, without "." and "..".
std::vector<std::string> Names(const std::string& strFolder)
{
    std::vector<std::string> names;
    DIR* pDir = opendir(strFolder.c_str());
    if (!pDir)
        return names;
    while (const dirent* pEntry = readdir(pDir))
    {
        const std::string strName = pEntry->d_name;
        if (strName != "." && strName != "..")
            names.push_back(strName);
    }
    closedir(pDir);
    return names;
}

bool Exists(const std::string& strPath)
{
    struct stat st
    {
    };
    return lstat(strPath.c_str(), &st) == 0;
}

} // namespace

CStagedFolder::~CStagedFolder()
{
    Discard();
}

int CStagedFolder::Begin(const std::string& strFolder)
{
    Discard();
    m_strFolder = strFolder;
    std::string strTemplate = FolderOf(strFolder) + "/." + NameOf(strFolder) + kStage + "XXXXXX";
    if (!mkdtemp(strTemplate.data()))
        return errno;
    // mkdtemp makes it 0700; the folder is to look as one made in place would.
    const mode_t nMask = umask(0);
    umask(nMask);
    chmod(strTemplate.c_str(), 0777 & ~nMask);
    m_strStage = strTemplate;
    return 0;
}

int CStagedFolder::CarryOldFiles() const
{
    // Files of the old folder that this reading does not write (a backup of an earlier
    // data file, a page an archive-less reading leaves alone) stay: hard links cost
    // nothing and keep the bytes as they are. Sub-folders are nobody's output; they stay
    // only in the old folder and go with it.
    const int dirFd = open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return errno == ENOENT ? 0 : errno;
    const int stageFd = open(m_strStage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stageFd < 0)
    {
        const int nError = errno;
        close(dirFd);
        return nError;
    }
    int nError = 0;
    for (const std::string& strName : Names(m_strFolder))
    {
        struct stat st
        {
        };
        if (fstatat(dirFd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (fstatat(stageFd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue; // the new reading wrote this one
        // A private temporary file of a writer that was killed is nobody's output.
        if (strName[0] == '.' && strName.size() > 4 && strName.compare(strName.size() - 4, 4, ".tmp") == 0)
            continue;
        if (linkat(dirFd, strName.c_str(), stageFd, strName.c_str(), 0) != 0)
        {
            nError = errno;
            break;
        }
    }
    close(stageFd);
    close(dirFd);
    return nError;
}

int CStagedFolder::Commit()
{
    if (m_strStage.empty())
        return EINVAL;
    if (const int nError = CarryOldFiles(); nError != 0)
    {
        Discard();
        return nError;
    }
    if (const int nError = SyncPath(m_strStage); nError != 0)
    {
        Discard();
        return nError;
    }
    const std::string strParent = FolderOf(m_strFolder);
    if (!Exists(m_strFolder))
    {
        if (rename(m_strStage.c_str(), m_strFolder.c_str()) != 0)
        {
            const int nError = errno;
            Discard();
            return nError;
        }
    }
    else if (renameat2(AT_FDCWD, m_strStage.c_str(), AT_FDCWD, m_strFolder.c_str(), RENAME_EXCHANGE) != 0)
    {
        if (errno != EINVAL && errno != ENOSYS)
        {
            const int nError = errno;
            Discard();
            return nError;
        }
        // A file system that cannot exchange (some network ones): the old folder is moved
        // aside first. A run killed between the two renames leaves it aside, and the next
        // run's RemoveLeftovers puts it back.
        std::string strAside =
            strParent + "/." + NameOf(m_strFolder) + kAside + m_strStage.substr(m_strStage.size() - 6);
        if (rename(m_strFolder.c_str(), strAside.c_str()) != 0)
        {
            const int nError = errno;
            Discard();
            return nError;
        }
        if (rename(m_strStage.c_str(), m_strFolder.c_str()) != 0)
        {
            const int nError = errno;
            rename(strAside.c_str(), m_strFolder.c_str());
            Discard();
            return nError;
        }
        m_strStage = strAside;
    }
    // The staging name now holds the old folder (or nothing, when there was none).
    SyncPath(strParent);
    RemoveTree(m_strStage);
    m_strStage.clear();
    return 0;
}

void CStagedFolder::Discard()
{
    if (!m_strStage.empty())
        RemoveTree(m_strStage);
    m_strStage.clear();
}

void CStagedFolder::RemoveLeftovers(const std::string& strParent)
{
    for (const std::string& strName : Names(strParent))
    {
        // "." + at least one character of the folder's name + ".stage-XXXXXX"
        if (strName[0] != '.' || strName.size() < 15)
            continue;
        const std::string strTail = strName.substr(strName.size() - 13);
        const bool bStage = strTail.rfind(kStage, 0) == 0;
        const bool bAside = strTail.rfind(kAside, 0) == 0;
        if (!bStage && !bAside)
            continue;
        const std::string strPath = strParent + "/" + strName;
        if (bAside)
        {
            const std::string strFolder = strParent + "/" + strName.substr(1, strName.size() - 14);
            if (!Exists(strFolder) && rename(strPath.c_str(), strFolder.c_str()) == 0)
                continue;
        }
        RemoveTree(strPath);
    }
}
