/*
 * Resolves the paths of the node base and the page file from the program directory, the
 * environment and the application name. It keeps per-process state behind g_PathLock: the private
 * directory, the page file chosen for each directory, and the descriptors whose flock keeps those
 * names reserved. PageFilePath fills that state on first use and RemovePageFiles releases it at
 * exit; a later call would choose a name again.
 */
#include "platform/DataPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/FileUtil.h"
#include "platform/ProgramDir.h"

namespace {

std::mutex g_PathLock;
std::string g_strAppName = "Kvelmar";
std::string g_strPrivateDir;                // made by mkdtemp, removed at exit
std::map<std::string, std::string> g_Pages; // directory -> page file taken there
std::map<std::string, int> g_PageLocks;     // page file -> descriptor holding its lock

std::string EnvOr(const char* pszName, const std::string& strDefault)
{
    const char* psz = std::getenv(pszName);
    // An unset variable and an empty one both give the default.
    return psz && *psz ? std::string(psz) : strDefault;
}

bool DirWritable(const std::string& strDir)
{
    // Creating a file needs both write and search permission; an empty path stands for the root.
    return access((strDir.empty() ? std::string("/") : strDir).c_str(), W_OK | X_OK) == 0;
}

// The first page name in strDir no other running program holds; its lock stays taken.
std::string TakePageName(const std::string& strDir)
{
    // Tries temp.html, temp2.html ... temp999.html. Each lock lives in a hidden file beside its
    // page, such as ".temp2.html.lock", so rewriting the page does not touch the lock.
    for (int n = 1; n < 1000; ++n)
    {
        const std::string strName = n == 1 ? "temp.html" : "temp" + std::to_string(n) + ".html";
        const std::string strLock = strDir + "/." + strName + ".lock";
        const int fd = open(strLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            break; // cannot lock here at all: fall back to the plain name
        // LOCK_NB makes a name held by another process fail at once. The descriptor stays open in
        // g_PageLocks, because closing it would drop the lock.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            g_PageLocks[strDir + "/" + strName] = fd;
            return strDir + "/" + strName;
        }
        close(fd);
    }
    // Reached when all 999 names are held or no lock file can be made; the name is then used
    // without a lock.
    return strDir + "/temp.html";
}

} // namespace

void SetDataAppName(const std::string& strName)
{
    std::lock_guard<std::mutex> lock(g_PathLock);
    g_strAppName = strName;
}

const std::string& DataAppName()
{
    return g_strAppName;
}

std::string AppNameOfExecutable(const std::string& strExePath)
{
    // Example: "/usr/bin/kvelmar" gives "Kvelmar" and "./tool.bin" gives "Tool". ".x" keeps its
    // dot because the dot is at 0, and a path ending in '/' falls back to the default name.
    const size_t nSlash = strExePath.rfind('/');
    std::string strName = nSlash == std::string::npos ? strExePath : strExePath.substr(nSlash + 1);
    const size_t nDot = strName.rfind('.');
    if (nDot != std::string::npos && nDot > 0)
        strName.resize(nDot);
    if (strName.empty())
        return "Kvelmar";
    strName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(strName[0])));
    return strName;
}

bool ProgramDirWritable()
{
    return DirWritable(g_strProgramDir);
}

namespace {

std::string UserNodeBasePath()
{
    std::string strName;
    {
        std::lock_guard<std::mutex> lock(g_PathLock);
        strName = g_strAppName;
    }
    // Uses XDG_DATA_HOME when set, otherwise $HOME/.local/share; with HOME unset too, this becomes
    // "/.local/share".
    const std::string strData = EnvOr("XDG_DATA_HOME", EnvOr("HOME", "") + "/.local/share");
    const std::string strDir = strData + "/Tervan/" + strName;
    std::string strError;
    MakeDirs(strDir, strError, 0700); // private: what it makes is the user's alone
    return strDir + "/NodeBase.dat";
}

} // namespace

std::string NodeBasePath()
{
    std::string strBeside = g_strProgramDir + "/NodeBase.dat";
    if (ProgramDirWritable())
        return strBeside;
    std::string strUser = UserNodeBasePath();
    // In a read-only program directory, a base shipped there is read while the user has none of
    // their own; once the user's copy exists, it is read instead.
    if (access(strUser.c_str(), F_OK) != 0 && access(strBeside.c_str(), F_OK) == 0)
        return strBeside;
    return strUser;
}

std::string NodeBaseWritePath(const std::string& strPath)
{
    // Only the base in a read-only program directory is redirected; any other path is written in
    // place.
    if (strPath == g_strProgramDir + "/NodeBase.dat" && !ProgramDirWritable())
        return UserNodeBasePath();
    return strPath;
}

std::string PageFilePath()
{
    std::lock_guard<std::mutex> lock(g_PathLock);
    std::string strDir = g_strProgramDir;
    if (!DirWritable(strDir))
    {
        if (g_strPrivateDir.empty())
        {
            std::string strTemplate = EnvOr("XDG_RUNTIME_DIR", EnvOr("TMPDIR", "/tmp"));
            if (!DirWritable(strTemplate))
                strTemplate = "/tmp";
            strTemplate += "/kvelmar-XXXXXX";
            // mkdtemp replaces the X's and makes the directory with mode 0700. If it fails, the
            // page stays in the program directory and mkdtemp is tried again on the next call.
            if (mkdtemp(strTemplate.data()))
                g_strPrivateDir = strTemplate;
        }
        strDir = g_strPrivateDir.empty() ? strDir : g_strPrivateDir;
    }
    // The cache makes every later call return the same name, and TakePageName runs once per
    // directory.
    auto it = g_Pages.find(strDir);
    if (it == g_Pages.end())
        it = g_Pages.emplace(strDir, TakePageName(strDir)).first;
    return it->second;
}

void RemovePageFiles()
{
    std::lock_guard<std::mutex> lock(g_PathLock);
    for (const auto& [strPage, fd] : g_PageLocks)
    {
        // The lock files of a shared directory stay: removing one another program is
        // about to lock would let two programs take the same name.
        if (!g_strPrivateDir.empty() && strPage.rfind(g_strPrivateDir + "/", 0) == 0)
        {
            // Only pages in the private directory are deleted, along with their lock files, so
            // that rmdir below can succeed.
            unlink(strPage.c_str());
            const size_t nSlash = strPage.rfind('/');
            unlink((strPage.substr(0, nSlash) + "/." + strPage.substr(nSlash + 1) + ".lock").c_str());
        }
        // Closing each descriptor releases the flock on that page's name.
        close(fd);
    }
    g_PageLocks.clear();
    g_Pages.clear();
    if (!g_strPrivateDir.empty())
    {
        // rmdir removes the directory only when it is empty.
        rmdir(g_strPrivateDir.c_str());
        g_strPrivateDir.clear();
    }
}
