/*
 * Turns the node base and the --port options into a CollectPlan. First each --port maps a node
 * name to a COM number, and paths get numbers counting down from 255. Then every device of every
 * node gets a folder name that is unique within its parent even when case is ignored, a channel
 * text and a line key. Devices with equal keys share one CollectLine, in base order. Nodes of an
 * unknown connection type still enter the plan, each device on a line of its own with strRefused
 * set.
 */
#include "collector/CollectPlan.h"

#include <strings.h>

#include <map>
#include <set>

#include "collector/CollectTexts.h"
#include "nodes/NodeList.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/FormatText.h"

namespace {

// COM numbers given to ports named by path count down from here, clear of the ports a
// user maps by hand.
constexpr int kFirstPathComm = 255;

// Case folded for ASCII, so two names differing only in case get two folders on a file
// system that ignores case.
std::string FoldCase(std::string str)
{
    // Only ASCII letters change; other bytes, UTF-8 included, stay as they are.
    for (char& ch : str)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return str;
}

// A name not yet in taken: the name itself, else "name_2", "name_3" ...
std::string Distinct(const std::string& strName, std::set<std::string>& taken)
{
    std::string strOut = strName;
    // Example: with "meter" taken, "Meter" folds to a taken name, so the result is "Meter_2"; the
    // case of the given name is kept.
    for (int n = 2; taken.count(FoldCase(strOut)); ++n)
        strOut = strName + "_" + std::to_string(n);
    taken.insert(FoldCase(strOut));
    return strOut;
}

// "COM3", "com3" or "3" -> 3; 0 when it is no COM number.
int CommNumber(const std::string& strText)
{
    std::string strNumber = strText;
    // "COM" is stripped only when something follows it; at most three digits remain, so "COM0" and
    // "COM256" both give 0.
    if (strNumber.size() > 3 && strncasecmp(strNumber.c_str(), "COM", 3) == 0)
        strNumber.erase(0, 3);
    if (strNumber.empty() || strNumber.size() > 3)
        return 0;
    int n = 0;
    for (char ch : strNumber)
    {
        if (ch < '0' || ch > '9')
            return 0;
        n = n * 10 + (ch - '0');
    }
    return n >= 1 && n <= 255 ? n : 0;
}

} // namespace

std::string SafeFileName(const std::string& strName)
{
    std::string strOut;
    for (unsigned char ch : strName)
    {
        // Control characters, DEL and the characters that Windows file systems reserve.
        const bool bBad =
            ch < 0x20 || ch == 0x7F || std::string("/\\:*?\"<>|").find(static_cast<char>(ch)) != std::string::npos;
        strOut += bBad ? '_' : static_cast<char>(ch);
    }
    // Trailing dots and spaces vanish on some file systems; a leading dot hides the folder.
    while (!strOut.empty() && (strOut.back() == '.' || strOut.back() == ' '))
        strOut.back() = '_';
    if (!strOut.empty() && strOut.front() == '.')
        strOut.front() = '_';
    return strOut.empty() ? "_" : strOut;
}

bool BuildCollectPlan(const CNodeList& list, const BatchOptions& options, int nSettingsComm, CollectPlan& plan,
                      std::string& strError)
{
    // The plan starts empty. On failure it may hold the comPaths added before the bad --port.
    plan = CollectPlan{};
    // --port: node name -> COM n, ports given by path numbered from the top.
    std::map<std::string, int> nodeComm;
    std::map<std::string, int> pathComm;
    for (const auto& [strNode, strPort] : options.nodePorts)
    {
        // The --port node must exist by name with a direct or modem type; one such node among
        // duplicates is enough.
        bool bFound = false;
        for (const auto& pNode : list.m_Nodes)
        {
            const std::string strType = NodeFieldText(pNode->m_Info.szConnType);
            bFound = bFound || (NodeFieldText(pNode->m_Info.szName) == strNode &&
                                (strType == node_text::kDirect || strType == node_text::kModem));
        }
        if (!bFound)
        {
            strError = FormatText(collect_text::kNoPortNode, strNode.c_str());
            return false;
        }
        // Text that is no COM number counts as a port only when it starts with '/'; anything else
        // is rejected as a bad port.
        int nComm = CommNumber(strPort);
        if (nComm == 0 && !strPort.empty() && strPort[0] == '/')
        {
            auto it = pathComm.find(strPort);
            if (it == pathComm.end())
            {
                // The first path gets 255 and the next different path gets 254. A path given for
                // two nodes keeps one number and one comPaths entry.
                it = pathComm.emplace(strPort, kFirstPathComm - static_cast<int>(pathComm.size())).first;
                plan.comPaths.emplace_back(it->second, strPort);
            }
            nComm = it->second;
        }
        if (nComm == 0)
        {
            strError = FormatText(collect_text::kBadPort, strPort.c_str());
            return false;
        }
        // A later --port for the same node replaces an earlier one.
        nodeComm[strNode] = nComm;
    }

    std::map<std::string, size_t> lineOf;
    std::set<std::string> nodeDirs;
    for (const auto& pNode : list.m_Nodes)
    {
        const std::string strNode = NodeFieldText(pNode->m_Info.szName);
        const std::string strType = NodeFieldText(pNode->m_Info.szConnType);
        // Node folders are unique across the whole base; device folders only within their node.
        const std::string strNodeDir = Distinct(SafeFileName(strNode), nodeDirs);
        std::set<std::string> deviceDirs;
        for (const DeviceInfo& device : pNode->m_Devices)
        {
            CollectDevice dev;
            dev.node = pNode->m_Info;
            dev.device = device;
            dev.strNodeName = strNode;
            dev.strDeviceName = NodeFieldText(device.szName);
            dev.strDir =
                options.strOutDir + "/" + strNodeDir + "/" + Distinct(SafeFileName(dev.strDeviceName), deviceDirs);

            std::string strKey;
            if (strType == node_text::kDirect || strType == node_text::kModem)
            {
                // A modem sits on a serial port too: direct lines and modems on one
                // port share it.
                const auto it = nodeComm.find(strNode);
                // Nodes without --port use the settings' COM, so they all share the line "com:n".
                dev.nCommNum = it != nodeComm.end() ? it->second : nSettingsComm;
                std::string strPort = "COM" + std::to_string(dev.nCommNum);
                // When the COM number stands for a path, the channel text shows the path instead.
                for (const auto& [nComm, strPath] : plan.comPaths)
                    if (nComm == dev.nCommNum)
                        strPort = strPath;
                dev.strChannel = strType + " " + strPort;
                if (strType == node_text::kModem)
                    dev.strChannel += " " + NodeFieldText(pNode->m_Info.szPhone);
                // The key holds only the COM number, so direct and modem devices on one port are
                // read one after another.
                strKey = "com:" + std::to_string(dev.nCommNum);
            }
            else if (strType == node_text::kUdp || strType == node_text::kTcp)
            {
                const std::string strEndpoint =
                    NodeFieldText(device.szIpAddress) + ":" + std::to_string(NodeFieldNumber(device.szPort));
                dev.strChannel = strType + " " + strEndpoint;
                // The type is part of the key, so UDP and TCP to one endpoint are two lines.
                strKey = strType + " " + strEndpoint;
            }
            else
            {
                dev.strChannel = strType;
                dev.strRefused = FormatText(collect_text::kUnknownType, strType.c_str());
                // The key comes from the device's own index, so a refused device never shares a
                // line.
                strKey = "refused:" + std::to_string(plan.devices.size());
            }
            auto it = lineOf.find(strKey);
            if (it == lineOf.end())
            {
                it = lineOf.emplace(strKey, plan.lines.size()).first;
                plan.lines.push_back(CollectLine{strKey, {}});
            }
            // Lines keep the order in which their keys first appear; each line's indices rise in
            // base order.
            plan.lines[it->second].devices.push_back(static_cast<int>(plan.devices.size()));
            plan.devices.push_back(std::move(dev));
        }
    }
    return true;
}
