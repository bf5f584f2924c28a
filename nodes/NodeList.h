#pragma once
// The node base in memory: nodes in file order, each owning its devices.

#include <memory>
#include <vector>

#include "nodes/NodeRecord.h"

class CNodeList
{
public:
    int GetCount() const;
    // nullptr when nPos is negative or not below the count.
    CNodeRecord* GetAt(int nPos);
    const CNodeRecord* GetAt(int nPos) const;
    CNodeRecord* AddNew();
    void RemoveAt(int nPos);
    void RemoveAll();

    // What OK of the node base dialog does: node nNode alone becomes the chosen node,
    // its device nDevice alone its chosen device (other nodes' devices keep their
    // flags), and copies of both go to m_ChosenNode/m_ChosenDevice. False when either
    // position is out of range; nothing changes then.
    bool Choose(int nNode, int nDevice);

    NodeInfo m_ChosenNode{};
    DeviceInfo m_ChosenDevice{};
    std::vector<std::unique_ptr<CNodeRecord>> m_Nodes;
};
