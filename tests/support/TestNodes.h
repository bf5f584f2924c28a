#pragma once
// Node base entries for the tests and benchmarks that read simulators: TCP nodes, and a
// node whose connection type nothing knows.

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

// Adds the node "Радио" of connection type "радио", which no run can read, with one device.
inline void AddUnknownTypeNode(CNodeList& list, const std::string& strDevice)
{
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Радио");
    SetNodeFieldText(pNode->m_Info.szConnType, "радио");
    pNode->m_Devices.push_back(DeviceInfo{});
    SetNodeFieldText(pNode->m_Devices[0].szName, strDevice);
}
