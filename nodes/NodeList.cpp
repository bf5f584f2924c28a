/*
 * Keeps the nodes behind unique_ptr, so a pointer from AddNew or GetAt stays valid while other
 * nodes are added; RemoveAt and RemoveAll destroy the records, and pointers to them are left
 * dangling. A position outside the list makes GetAt return nullptr and RemoveAt do nothing.
 */
#include "nodes/NodeList.h"

int CNodeList::GetCount() const
{
    return static_cast<int>(m_Nodes.size());
}

CNodeRecord* CNodeList::GetAt(int nPos)
{
    return nPos >= 0 && nPos < GetCount() ? m_Nodes[static_cast<size_t>(nPos)].get() : nullptr;
}

const CNodeRecord* CNodeList::GetAt(int nPos) const
{
    return nPos >= 0 && nPos < GetCount() ? m_Nodes[static_cast<size_t>(nPos)].get() : nullptr;
}

CNodeRecord* CNodeList::AddNew()
{
    m_Nodes.push_back(std::make_unique<CNodeRecord>());
    return m_Nodes.back().get();
}

void CNodeList::RemoveAt(int nPos)
{
    if (nPos >= 0 && nPos < GetCount())
        m_Nodes.erase(m_Nodes.begin() + nPos);
}

void CNodeList::RemoveAll()
{
    m_Nodes.clear();
}

bool CNodeList::Choose(int nNode, int nDevice)
{
    CNodeRecord* pNode = GetAt(nNode);
    // Both positions are checked before any flag is written, so a refused call leaves every flag
    // and both copies as they were.
    if (!pNode || nDevice < 0 || nDevice >= static_cast<int>(pNode->m_Devices.size()))
        return false;
    for (int i = 0; i < GetCount(); ++i)
        m_Nodes[static_cast<size_t>(i)]->m_Info.bChosen = i == nNode ? 1 : 0;
    for (size_t j = 0; j < pNode->m_Devices.size(); ++j)
        pNode->m_Devices[j].bChosen = static_cast<int>(j) == nDevice ? 1 : 0;
    // Copies by value: later edits to the list do not reach m_ChosenNode or m_ChosenDevice.
    m_ChosenNode = pNode->m_Info;
    m_ChosenDevice = pNode->m_Devices[static_cast<size_t>(nDevice)];
    return true;
}
