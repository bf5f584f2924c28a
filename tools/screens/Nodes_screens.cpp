// The node base dialogs with a small base: a modem node, a direct node and a TCP node.

#include <cstring>

#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/nodes/DeviceEditDlg.h"
#include "window/nodes/NodeBaseDlg.h"
#include "window/nodes/NodeEditDlg.h"

namespace {

// Zero-initialises the record first, so fields not set here are empty; each text goes in through
// SetNodeFieldText.
NodeInfo Node(const char* pszName, const char* pszType, const char* pszPhone, const char* pszNote)
{
    NodeInfo node{};
    SetNodeFieldText(node.szName, pszName);
    SetNodeFieldText(node.szConnType, pszType);
    SetNodeFieldText(node.szPhone, pszPhone);
    SetNodeFieldText(node.szNote, pszNote);
    return node;
}

// Builds a device record the same way; empty strings leave the IP, port or note blank.
DeviceInfo Device(const char* pszName, const char* pszNet, const char* pszIp, const char* pszPort, const char* pszNote)
{
    DeviceInfo device{};
    SetNodeFieldText(device.szName, pszName);
    SetNodeFieldText(device.szNetNumber, pszNet);
    SetNodeFieldText(device.szIpAddress, pszIp);
    SetNodeFieldText(device.szPort, pszPort);
    SetNodeFieldText(device.szNote, pszNote);
    return device;
}

// A static list filled only while it is empty, so every screen here shares one base of three nodes
// and repeated calls add no duplicates.
CNodeList& SampleBase()
{
    static CNodeList list;
    if (list.GetCount() == 0)
    {
        CNodeRecord* pModem = list.AddNew();
        pModem->m_Info = Node("Котельная №3", node_text::kModem, "88125551234", "Ввод 2, ГРП");
        pModem->m_Devices.push_back(Device("Корректор ввода 1", "1", "", "", ""));
        pModem->m_Devices.push_back(Device("Корректор ввода 2", "2", "", "", ""));
        CNodeRecord* pDirect = list.AddNew();
        pDirect->m_Info = Node("Лаборатория", node_text::kDirect, "", "Стенд поверки");
        pDirect->m_Devices.push_back(Device("Стенд", "007", "", "", ""));
        CNodeRecord* pTcp = list.AddNew();
        pTcp->m_Info = Node("ГРС Северная", node_text::kTcp, "", "Через шлюз Ethernet");
        // Only the TCP node and its one device are marked chosen, so the dialogs show a selection.
        pTcp->m_Info.bChosen = 1;
        pTcp->m_Devices.push_back(Device("Корректор ГРС", "12", "192.168.10.25", "502", "Шкаф КИП"));
        pTcp->m_Devices.back().bChosen = 1;
    }
    return list;
}

} // namespace

KVELMAR_SCREEN(NodeBaseDlg)
{
    return std::make_unique<CNodeBaseDlg>(SampleBase());
}

KVELMAR_SCREEN(NodeBaseDlg_empty)
{
    // A separate static list that stays empty, leaving the shared sample base untouched.
    static CNodeList empty;
    return std::make_unique<CNodeBaseDlg>(empty);
}

KVELMAR_SCREEN(NodeEditDlg_modem)
{
    // Edits the first node, the modem one, with false; NodeEditDlg_new passes true and an empty
    // record.
    return std::make_unique<CNodeEditDlg>(&SampleBase(), false, SampleBase().GetAt(0)->m_Info);
}

KVELMAR_SCREEN(NodeEditDlg_new)
{
    return std::make_unique<CNodeEditDlg>(&SampleBase(), true, NodeInfo{});
}

KVELMAR_SCREEN(DeviceEditDlg_direct)
{
    // Each device is edited together with its node's record: index 1 is the direct node, index 2
    // the TCP node.
    return std::make_unique<CDeviceEditDlg>(SampleBase().GetAt(1)->m_Devices[0], SampleBase().GetAt(1)->m_Info);
}

KVELMAR_SCREEN(DeviceEditDlg_tcp)
{
    return std::make_unique<CDeviceEditDlg>(SampleBase().GetAt(2)->m_Devices[0], SampleBase().GetAt(2)->m_Info);
}
