#include "nodes/NodeBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nodes/NodeTexts.h"
#include "platform/DataPaths.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/ProgramDir.h"

namespace {

int32_t ReadInt32(const std::string& strBytes, size_t nOffset)
{
    int32_t nValue;
    std::memcpy(&nValue, strBytes.data() + nOffset, sizeof(nValue));
    return nValue;
}

void AppendInt32(std::string& strBytes, int32_t nValue)
{
    strBytes.append(reinterpret_cast<const char*>(&nValue), sizeof(nValue));
}

std::atomic<unsigned> g_nTempSerial{0};

// The file a save replaces: the target of a symbolic link, so the link stays a link.
int ResolveLink(const std::string& strPath, std::string& strTarget)
{
    struct stat st
    {
    };
    strTarget = strPath;
    if (lstat(strPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return 0;
    char* pszReal = realpath(strPath.c_str(), nullptr);
    if (!pszReal)
        return errno;
    strTarget = pszReal;
    std::free(pszReal);
    return 0;
}

// A new file beside strTarget under a name no other save uses (this process's id and
// a serial number; O_EXCL guards against leftovers).
int CreateTempBeside(const std::string& strTarget, std::string& strTemp)
{
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        strTemp = strTarget + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(g_nTempSerial++);
        const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd >= 0 ? fd : -errno;
    }
    return -EEXIST;
}

// Writes the bytes to a temporary file with the old file's owner, group and mode, puts
// them on disk and renames the file over the old one; 0 or the errno of the failure.
int ReplaceFile(const std::string& strTarget, const std::string& strBytes)
{
    struct stat st
    {
    };
    const bool bExists = stat(strTarget.c_str(), &st) == 0;
    // The rename would replace a file this user may not write: refuse as writing would.
    if (bExists && access(strTarget.c_str(), W_OK) != 0)
        return errno;
    std::string strTemp;
    const int fd = CreateTempBeside(strTarget, strTemp);
    if (fd < 0)
        return -fd;
    int nError = WriteAllBytes(fd, strBytes);
    if (nError == 0 && bExists)
    {
        // Another owner only for root; a group this user is not in stays the user's own,
        // which is no reason to keep the old base.
        const bool bOwnerKept =
            fchown(fd, st.st_uid, st.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
        static_cast<void>(bOwnerKept);
        if (fchmod(fd, st.st_mode & 07777) != 0)
            nError = errno;
    }
    if (nError == 0 && fsync(fd) != 0)
        nError = errno;
    if (close(fd) != 0 && nError == 0)
        nError = errno;
    if (nError == 0 && std::rename(strTemp.c_str(), strTarget.c_str()) != 0)
        nError = errno;
    if (nError != 0)
        unlink(strTemp.c_str());
    return nError;
}

} // namespace

std::string CNodeBase::DefaultPath()
{
    return NodeBasePath();
}

std::string CNodeBase::Serialize(const CNodeList& list)
{
    size_t nSize = kNodeBaseHeadSize;
    for (const auto& pNode : list.m_Nodes)
        nSize += kNodeBlockSize + pNode->m_Devices.size() * kDeviceBlockSize;
    std::string strBytes;
    strBytes.reserve(nSize);
    strBytes.append(kNodeBaseCountOffset, '\0');
    AppendInt32(strBytes, list.GetCount());
    strBytes.append(kNodeBaseHeadSize - kNodeBaseCountOffset - sizeof(int32_t), '\0');
    for (const auto& pNode : list.m_Nodes)
    {
        strBytes.append(reinterpret_cast<const char*>(&pNode->m_Info), sizeof(NodeInfo));
        AppendInt32(strBytes, static_cast<int32_t>(pNode->m_Devices.size()));
        strBytes.append(kNodeBlockReserved, '\0');
        if (!pNode->m_Devices.empty())
            strBytes.append(reinterpret_cast<const char*>(pNode->m_Devices.data()),
                            pNode->m_Devices.size() * kDeviceBlockSize);
    }
    return strBytes;
}

bool CNodeBase::Parse(const std::string& strBytes, CNodeList& list, std::string& strError)
{
    // Every count is checked against the bytes that are really there before anything is
    // read, so neither a cut file nor a wild count can make the reader run past the data.
    if (strBytes.size() < kNodeBaseHeadSize)
    {
        strError = FormatText(node_text::kTooShort, strBytes.size());
        return false;
    }
    const int32_t nNodes = ReadInt32(strBytes, kNodeBaseCountOffset);
    if (nNodes < 0 || static_cast<size_t>(nNodes) > (strBytes.size() - kNodeBaseHeadSize) / kNodeBlockSize)
    {
        strError = FormatText(node_text::kBadNodeCount, nNodes);
        return false;
    }
    CNodeList parsed;
    parsed.m_Nodes.reserve(static_cast<size_t>(nNodes));
    size_t nPos = kNodeBaseHeadSize;
    for (int32_t n = 0; n < nNodes; ++n)
    {
        if (strBytes.size() - nPos < kNodeBlockSize)
        {
            strError = FormatText(node_text::kNodeCut, n + 1);
            return false;
        }
        CNodeRecord* pNode = parsed.AddNew();
        std::memcpy(&pNode->m_Info, strBytes.data() + nPos, sizeof(NodeInfo));
        const int32_t nDevices = ReadInt32(strBytes, nPos + sizeof(NodeInfo));
        nPos += kNodeBlockSize;
        if (nDevices < 0 || static_cast<size_t>(nDevices) > (strBytes.size() - nPos) / kDeviceBlockSize)
        {
            strError = FormatText(node_text::kBadDeviceCount, n + 1, nDevices);
            return false;
        }
        pNode->m_Devices.resize(static_cast<size_t>(nDevices));
        if (nDevices > 0)
            std::memcpy(pNode->m_Devices.data(), strBytes.data() + nPos,
                        static_cast<size_t>(nDevices) * kDeviceBlockSize);
        nPos += static_cast<size_t>(nDevices) * kDeviceBlockSize;
    }
    list.RemoveAll();
    list.m_Nodes.swap(parsed.m_Nodes);
    return true;
}

bool CNodeBase::Load(IMessageHost& host, const std::string& strPath)
{
    std::string strBytes;
    const int nError = ReadFileBytes(strPath, strBytes);
    if (nError == ENOENT)
    {
        m_List.RemoveAll();
        m_bLoadFailed = false;
        return true;
    }
    if (nError != 0)
    {
        m_bLoadFailed = true;
        ShowSystemError(host, nError);
        return false;
    }
    std::string strError;
    if (!Parse(strBytes, m_List, strError))
    {
        m_bLoadFailed = true;
        host.MessageBox(FormatText(node_text::kDamaged, strPath.c_str(), strError.c_str()), node_text::kCaptionError,
                        MsgIcon::Error);
        return false;
    }
    m_bLoadFailed = false;
    return true;
}

bool CNodeBase::Save(IMessageHost& host, const std::string& strPath)
{
    if (m_bLoadFailed)
    {
        host.MessageBox(FormatText(node_text::kNotSaved, strPath.c_str()), node_text::kCaptionInfo,
                        MsgIcon::Information);
        return false;
    }
    const std::string strWritePath = NodeBaseWritePath(strPath);
    std::string strTarget;
    int nError = ResolveLink(strWritePath, strTarget);
    if (nError == 0)
        nError = ReplaceFile(strTarget, Serialize(m_List));
    if (nError != 0)
    {
        ShowSystemError(host, nError);
        return false;
    }
    // The base read beside a program that cannot be written to is now the user's own
    // copy, read from there on: said once, with both places.
    if (strWritePath != strPath)
        host.MessageBox(FormatText(node_text::kCopiedToUser, strPath.c_str(), strWritePath.c_str()),
                        node_text::kCaptionInfo, MsgIcon::Information);
    return true;
}

bool CNodeBase::SelectDevice(IMessageHost& host, const std::function<bool(CNodeList&)>& runDialog,
                             const std::string& strPath)
{
    m_List.RemoveAll();
    // After a failed load the dialog still opens (a device can be chosen from an empty
    // base) but the unread file is never replaced.
    if (!Load(host, strPath))
        m_List.RemoveAll();
    const bool bOk = runDialog(m_List);
    if (bOk)
    {
        m_ChosenNode = m_List.m_ChosenNode;
        m_ChosenDevice = m_List.m_ChosenDevice;
        Save(host, strPath);
    }
    m_List.RemoveAll();
    return bOk;
}
