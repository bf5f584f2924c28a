#pragma once
// Node base entries for tests and benchmarks that read simulators over TCP.

#include <string>

#include "nodes/NodeList.h"
#include "nodes/NodeRecord.h"

// Adds a TCP node with one device at 127.0.0.1:nPort under net number strNet; returns
// the node, for more devices or other settings.
inline CNodeRecord* AddTcpNode(CNodeList& list, const std::string& strNode, const std::string& strDevice, int nPort,
                               const std::string& strNet = "1")
{
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, strNode);
    SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
    DeviceInfo device{};
    SetNodeFieldText(device.szName, strDevice);
    SetNodeFieldText(device.szNetNumber, strNet);
    SetNodeFieldText(device.szIpAddress, "127.0.0.1");
    SetNodeFieldText(device.szPort, std::to_string(nPort));
    pNode->m_Devices.push_back(device);
    return pNode;
}
