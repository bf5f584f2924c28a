#pragma once
// Small node bases for the dialog tests, and a way to drive a dialog that another
// dialog opens modally.

#include <QApplication>
#include <QTimer>

#include <functional>

#include "nodes/NodeList.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"

inline NodeInfo MakeNode(const char* pszName, const char* pszType, const char* pszPhone = "", const char* pszNote = "")
{
    NodeInfo node{};
    SetNodeFieldText(node.szName, pszName);
    SetNodeFieldText(node.szConnType, pszType);
    SetNodeFieldText(node.szPhone, pszPhone);
    SetNodeFieldText(node.szNote, pszNote);
    return node;
}

inline DeviceInfo MakeDevice(const char* pszName, const char* pszNet, const char* pszIp = "", const char* pszPort = "",
                             const char* pszNote = "")
{
    DeviceInfo device{};
    SetNodeFieldText(device.szName, pszName);
    SetNodeFieldText(device.szNetNumber, pszNet);
    SetNodeFieldText(device.szIpAddress, pszIp);
    SetNodeFieldText(device.szPort, pszPort);
    SetNodeFieldText(device.szNote, pszNote);
    return device;
}

// Three nodes: a modem node with two devices, a direct node with one, a TCP node with two.
inline void FillSampleBase(CNodeList& list)
{
    CNodeRecord* pModem = list.AddNew();
    pModem->m_Info = MakeNode("Котельная", node_text::kModem, "+7,w123W", "ГРП");
    pModem->m_Devices.push_back(MakeDevice("Ввод 1", "1", "", "", "левый"));
    pModem->m_Devices.push_back(MakeDevice("Ввод 2", "2"));
    CNodeRecord* pDirect = list.AddNew();
    pDirect->m_Info = MakeNode("Лаборатория", node_text::kDirect, "", "стенд");
    pDirect->m_Devices.push_back(MakeDevice("Стенд", "007"));
    CNodeRecord* pTcp = list.AddNew();
    pTcp->m_Info = MakeNode("ГРС", node_text::kTcp);
    pTcp->m_Devices.push_back(MakeDevice("Корректор А", "12", "192.168.1.5", "502", "шкаф"));
    pTcp->m_Devices.push_back(MakeDevice("Корректор Б", "13", "192.168.1.6", "502"));
}

// Runs fn on the dialog of type T that the next modal run opens, once it is shown.
template <class T>
void OnNextModal(std::function<void(T*)> fn)
{
    QTimer::singleShot(0, [fn] {
        T* pDlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (pDlg)
            fn(pDlg);
    });
}
