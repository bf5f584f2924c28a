#pragma once
// NodeBase.dat: loaded afresh for each run of the node base dialog, written back on OK.
//   0     200 bytes zero
//   200   node count N (int32), then 1000 bytes zero
//   1204  N x (NodeInfo 208 bytes, device count D (int32), 100 bytes zero, D x DeviceInfo 254)

#include <cstddef>
#include <functional>
#include <string>

#include "nodes/NodeList.h"
#include "platform/MessageHost.h"

constexpr size_t kNodeBaseHeadSize = 1204;
constexpr size_t kNodeBaseCountOffset = 200;
constexpr size_t kNodeBlockSize = 312;
constexpr size_t kNodeBlockReserved = 100;
constexpr size_t kDeviceBlockSize = sizeof(DeviceInfo);

class CNodeBase
{
public:
    // NodeBase.dat where the data-path rule puts it (platform/DataPaths.h)
    static std::string DefaultPath();

    // True on success, also for an absent file (an empty base). A file that cannot be
    // read, or that is truncated or inconsistent, is refused with a message, the list
    // is left as it was, and Save will not overwrite that file.
    bool Load(IMessageHost& host, const std::string& strPath);
    // Writes a temporary file next to the base and renames it over the old one, so a
    // failed save leaves the old base as it was. A file this user may not write is
    // refused with the system's text; a symbolic link is saved through to its target;
    // the file keeps its mode and group. A base beside a program that cannot be
    // written to goes to the user's data directory, with a message saying where.
    bool Save(IMessageHost& host, const std::string& strPath);
    // Load, the node base dialog (runDialog edits the list in place and returns true on
    // OK), and on OK the chosen copies and Save. True on OK.
    bool SelectDevice(IMessageHost& host, const std::function<bool(CNodeList&)>& runDialog, const std::string& strPath);

    // The file image of a list, and the list of a file image (false + reason in strError).
    static std::string Serialize(const CNodeList& list);
    static bool Parse(const std::string& strBytes, CNodeList& list, std::string& strError);

    NodeInfo m_ChosenNode{};
    DeviceInfo m_ChosenDevice{};
    CNodeList m_List;
    bool m_bLoadFailed = false; // the file on disk was not read: never save over it
};
