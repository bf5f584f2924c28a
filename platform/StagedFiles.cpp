#include "platform/StagedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <set>

#include "platform/FileUtil.h"

namespace {

// A name nobody else has: created exclusively, never through a link that is there.
int CreateTemporary(const std::string& strPath, std::string& strTemp)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string strStem = FolderOf(strPath) + "/." + NameOf(strPath) + ".";
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        char szSuffix[24];
        std::snprintf(szSuffix, sizeof szSuffix, "%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        strTemp = strStem + szSuffix;
        // 0666 less the umask: the file ends up as one created in place would.
        const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int SyncFolder(const std::string& strFolder)
{
    const int fd = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Some file systems cannot sync a folder; the renames are done all the same.
    const int nError = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    close(fd);
    return nError;
}

} // namespace

CStagedFiles::~CStagedFiles()
{
    Discard();
}

int CStagedFiles::Stage(const std::string& strPath, const std::string& strBytes)
{
    std::string strTemp;
    const int fd = CreateTemporary(strPath, strTemp);
    if (fd < 0)
        return errno;
    int nError = WriteAllBytes(fd, strBytes);
    if (nError == 0 && fsync(fd) != 0)
        nError = errno;
    // A full disk or a network file system may only report the failure here.
    if (close(fd) != 0 && nError == 0)
        nError = errno;
    if (nError != 0)
    {
        unlink(strTemp.c_str());
        return nError;
    }
    m_Staged.push_back({strTemp, strPath});
    return 0;
}

int CStagedFiles::Commit()
{
    int nError = 0;
    std::set<std::string> folders;
    size_t nDone = 0;
    for (; nDone < m_Staged.size(); ++nDone)
    {
        const Staged& staged = m_Staged[nDone];
        if (std::rename(staged.strTemp.c_str(), staged.strPath.c_str()) != 0)
        {
            nError = errno;
            break;
        }
        folders.insert(FolderOf(staged.strPath));
    }
    m_Staged.erase(m_Staged.begin(), m_Staged.begin() + static_cast<std::ptrdiff_t>(nDone));
    Discard();
    for (const std::string& strFolder : folders)
        if (const int nSync = SyncFolder(strFolder); nSync != 0 && nError == 0)
            nError = nSync;
    return nError;
}

void CStagedFiles::Discard()
{
    for (const Staged& staged : m_Staged)
        unlink(staged.strTemp.c_str());
    m_Staged.clear();
}

int CStagedFiles::WriteReplacing(const std::string& strPath, const std::string& strBytes)
{
    CStagedFiles files;
    const int nError = files.Stage(strPath, strBytes);
    return nError != 0 ? nError : files.Commit();
}
