#pragma once
// "Создать/Редактировать": a device's name, network number and note, and for a device
// of an IP network node its address and port. The caller hands over a working copy of
// the device and takes m_EditDevice back on OK.

#include <QDialog>

#include "nodes/NodeRecords.h"

class QGroupBox;
class QLineEdit;

class CDeviceEditDlg : public QDialog
{
    Q_OBJECT
public:
    // node: the node the device belongs to; its connection type decides whether the
    // address and port are shown and edited.
    CDeviceEditDlg(const DeviceInfo& device, const NodeInfo& node, QWidget* pParent = nullptr);

    enum
    {
        IDC_NAME = 1005,
        IDC_NET_NUMBER = 1078,
        IDC_NOTE = 1077,
        IDC_PORT = 1043,
        IDC_IP_ADDRESS = 1042,
    };

    void accept() override;

    DeviceInfo m_EditDevice{};
    bool m_bIpEnabled = false;

private:
    bool Refuse(const std::string& strText, const char* pszCaption, QLineEdit* pField);

    bool m_bTcp = false;
    QLineEdit* m_pName;
    QLineEdit* m_pNetNumber;
    QLineEdit* m_pNote;
    QLineEdit* m_pPort;
    QLineEdit* m_pIpAddress;
    QGroupBox* m_pIpGroup;
};

// True for the two IP network connection types.
bool IsIpNode(const NodeInfo& node);
