/*
 * Wraps POSIX file calls into whole-file reads and writes, folder creation and error texts.
 * ReadFileBytes and WriteAllBytes only return an errno value and leave reporting to their callers.
 * ReadTextFile and WriteTextFile build on them and report each failure through ShowSystemError on
 * the host they are given, which takes its text from SystemErrorMessage. MakeDirs reports instead
 * by putting its reason into strError.
 */
#include "platform/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FormatText.h"
#include "platform/PlatformTexts.h"

std::string SystemErrorMessage(int nErrno)
{
    // strerrordesc_np gives no text for a code the system does not know, where strerror
    // would make up "Unknown error N"; the bare number says as much in any language.
    return strerrordesc_np(nErrno) != nullptr ? SystemErrorText(nErrno) : std::to_string(nErrno);
}

void ShowSystemError(IMessageHost& host, int nErrno)
{
    // The errno text is the message body; the caption and icon are fixed, so every system error
    // looks the same to the operator.
    host.MessageBox(SystemErrorMessage(nErrno), platform_text::kCaptionInfo, MsgIcon::Information);
}

bool MakeDirs(const std::string& strPath, std::string& strError, unsigned nMode)
{
    // Stops at each '/' and once at the path's end, so each prefix is checked from the top down:
    // "/a/b" tries "/a", then "/a/b". Starting at 1 skips the root "/" itself. An empty path runs
    // no step and returns true.
    for (size_t nPos = 1; nPos <= strPath.size(); ++nPos)
    {
        if (nPos < strPath.size() && strPath[nPos] != '/')
            continue;
        const std::string strPart = strPath.substr(0, nPos);
        struct stat st
        {
        };
        // A prefix that exists but is no folder ends the walk; an existing folder is simply
        // passed.
        if (stat(strPart.c_str(), &st) == 0)
        {
            if (!S_ISDIR(st.st_mode))
            {
                strError = FormatText(platform_text::kNotDir, strPart.c_str());
                return false;
            }
            continue;
        }
        // EEXIST is accepted, so a folder that appeared between the stat and the mkdir does not
        // count as a failure.
        if (mkdir(strPart.c_str(), static_cast<mode_t>(nMode)) != 0 && errno != EEXIST)
        {
            strError = FormatText(platform_text::kDirNotMade, strPart.c_str(), SystemErrorText(errno).c_str());
            return false;
        }
    }
    return true;
}

int ReadFileBytes(const std::string& strPath, std::string& strBytes)
{
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Read to the end rather than trusting the size: the file may change meanwhile.
    std::string strData;
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        // Zero bytes read means the end of the file.
        if (n == 0)
            break;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // errno is saved before close, which may change it.
            const int nError = errno;
            close(fd);
            return nError;
        }
        strData.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // strBytes is only assigned on success, so a failed read leaves the caller's text as it was.
    strBytes = std::move(strData);
    return 0;
}

bool ReadTextFile(IMessageHost& host, const std::string& strPath, std::string& strText)
{
    std::string strData;
    if (const int nError = ReadFileBytes(strPath, strData); nError != 0)
    {
        ShowSystemError(host, nError);
        return false;
    }
    // Everything from the first zero byte on is dropped, so the text never holds a '\0'.
    const size_t nZero = strData.find('\0');
    if (nZero != std::string::npos)
        strData.resize(nZero);
    strText = std::move(strData);
    return true;
}

int WriteAllBytes(int fd, const std::string& strBytes)
{
    size_t nDone = 0;
    while (nDone < strBytes.size())
    {
        const ssize_t n = write(fd, strBytes.data() + nDone, strBytes.size() - nDone);
        // An interrupted write is retried at the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that reports zero bytes without an error is returned as EIO, so the loop cannot
        // spin forever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        nDone += static_cast<size_t>(n);
    }
    return 0;
}

bool WriteTextFile(IMessageHost& host, const std::string& strPath, const std::string& strText)
{
    // The file is created with 0666 less the umask; an existing file is emptied before writing.
    const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        ShowSystemError(host, errno);
        return false;
    }
    if (const int nError = WriteAllBytes(fd, strText); nError != 0)
    {
        // The descriptor is closed before the message box is shown, so it is not held while the
        // dialog waits.
        close(fd);
        ShowSystemError(host, nError);
        return false;
    }
    // A full disk or a network file system may only report the failure here.
    if (close(fd) != 0)
    {
        ShowSystemError(host, errno);
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& strPath)
{
    // Examples: "/a/b.txt" gives "/a", "/b" gives "/", "b" gives ".", and "a/" gives "a".
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

std::string NameOf(const std::string& strPath)
{
    // Everything after the last '/': "/a/b.txt" gives "b.txt", "a/" gives an empty name, and a
    // path with no '/' is returned whole.
    const size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}
