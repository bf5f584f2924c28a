// Node base files: what parses is exactly what the file holds, and saves back to bytes
// that parse to the same base.

#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "nodes/NodeBase.h"

namespace {

bool SameList(const CNodeList& a, const CNodeList& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i)
    {
        const CNodeRecord& x = *a.GetAt(i);
        const CNodeRecord& y = *b.GetAt(i);
        if (std::memcmp(&x.m_Info, &y.m_Info, sizeof(NodeInfo)) != 0 || x.m_Devices.size() != y.m_Devices.size())
            return false;
        if (!x.m_Devices.empty() &&
            std::memcmp(x.m_Devices.data(), y.m_Devices.data(), x.m_Devices.size() * sizeof(DeviceInfo)) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strBytes(reinterpret_cast<const char*>(pData), nSize);
    CNodeList list;
    list.AddNew(); // a refused file must leave the list as it was
    std::string strError;
    if (!CNodeBase::Parse(strBytes, list, strError))
    {
        FUZZ_CHECK(!strError.empty());
        FUZZ_CHECK(list.GetCount() == 1);
        return 0;
    }
    // Every node and device is the bytes at its place in the file.
    size_t nPos = kNodeBaseHeadSize;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const CNodeRecord& node = *list.GetAt(i);
        FUZZ_CHECK(nPos + kNodeBlockSize <= nSize);
        FUZZ_CHECK(std::memcmp(&node.m_Info, pData + nPos, sizeof(NodeInfo)) == 0);
        int32_t nDevices = 0;
        std::memcpy(&nDevices, pData + nPos + sizeof(NodeInfo), sizeof(nDevices));
        FUZZ_CHECK(nDevices >= 0 && node.m_Devices.size() == static_cast<size_t>(nDevices));
        nPos += kNodeBlockSize;
        FUZZ_CHECK(nPos + node.m_Devices.size() * kDeviceBlockSize <= nSize);
        if (!node.m_Devices.empty())
            FUZZ_CHECK(std::memcmp(node.m_Devices.data(), pData + nPos, node.m_Devices.size() * kDeviceBlockSize) == 0);
        nPos += node.m_Devices.size() * kDeviceBlockSize;
    }
    // Saved and loaded again: the same base, and the same bytes once more.
    const std::string strSaved = CNodeBase::Serialize(list);
    FUZZ_CHECK(strSaved.size() == nPos);
    CNodeList again;
    FUZZ_CHECK(CNodeBase::Parse(strSaved, again, strError));
    FUZZ_CHECK(SameList(list, again));
    FUZZ_CHECK(CNodeBase::Serialize(again) == strSaved);
    return 0;
}
