// The node and device chosen and the line to them. The programs build, show and file
// their own pages from the image (the builders live in reports/).

#include "link/CorrectorLink.h"

#include <cstdio>

#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/FormatText.h"

// ---------------------------------------------------------------------------------------
// The node and device chosen, the line

void CCorrectorLink::ApplyChosenDevice(const NodeInfo& node, const DeviceInfo& device)
{
    m_ChosenNode = node;
    m_ChosenDevice = device;
    m_bDeviceSelected = 1;
    m_Modbus.SetNetNum(static_cast<uint8_t>(NodeFieldNumber(device.szNetNumber)));
    m_bArchiveRunsRefused = 0; // another corrector may allow runs of records
    m_Modbus.AllowWidening();  // and reads that reach past a record

    const std::string strConnType = NodeFieldText(node.szConnType);
    if (strConnType == node_text::kDirect)
    {
        m_nChannel = ckDirect;
    }
    else if (strConnType == node_text::kModem)
    {
        m_nChannel = ckModem;
        m_strPhone = NodeFieldText(node.szPhone);
    }
    else if (strConnType == node_text::kUdp || strConnType == node_text::kTcp)
    {
        m_nChannel = strConnType == node_text::kUdp ? ckUdp : ckTcp;
        m_strIpAddress = NodeFieldText(device.szIpAddress);
        m_nIpPort = NodeFieldNumber(device.szPort);
    }
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strNodeCaption = FormatText(node_text::kNodeCaption, NodeFieldText(node.szName).c_str(), strConnType.c_str());
        m_strDeviceCaption = FormatText(node_text::kDeviceCaption, NodeFieldText(device.szName).c_str(),
                                        NodeFieldText(device.szNetNumber).c_str());
    }
    m_Host.ArmTimer(TimerId::NodeCaption);
    m_Host.ArmTimer(TimerId::DeviceCaption);
}

void CCorrectorLink::ChooseLine(const LineChoice& line)
{
    m_nChannel = line.nChannel;
    m_strIpAddress = line.strIpAddress;
    m_nIpPort = line.nIpPort;
    m_strPhone = line.strPhone;
    std::snprintf(m_ChosenNode.szName, kNodeTextSize, "%s", line.strNode.c_str());
}

CCorrectorLink::LineChoice CCorrectorLink::Line() const
{
    return {m_nChannel, m_strIpAddress, m_nIpPort, m_strPhone, NodeFieldText(m_ChosenNode.szName)};
}

void CCorrectorLink::SetImage(const CorrectorImage& image)
{
    std::lock_guard<std::mutex> lock(m_ImageLock);
    m_Image = image;
}
