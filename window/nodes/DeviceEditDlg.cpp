/*
 * Builds the device edit dialog and checks its input on OK. The constructor lays out the name,
 * network number and note fields and an address-and-port group, then fills all of them from the
 * working copy m_EditDevice. The group is shown and enabled only when the node's connection type
 * is the UDP or TCP one. accept() first writes the three text fields back into m_EditDevice. It
 * then keeps the dialog open, with a message and focus on the offending field, if the name or
 * network number is empty or, for an IP node, if the port or address fails its check.
 */
#include "window/nodes/DeviceEditDlg.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "nodes/NodeFieldRules.h"
#include "nodes/NodeRecord.h"
#include "platform/Cp1251.h"
#include "platform/PlatformTexts.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/EditRules.h"
#include "platform/qt/QtMessageBox.h"
#include "window/nodes/NodeDlgTexts.h"

namespace {

namespace txt = node_dlg_text;

QString Q(const char* psz)
{
    return QString::fromUtf8(psz);
}

QString FieldQ(const char (&field)[kNodeTextSize])
{
    // Turns a fixed-size node text field into a QString for an edit box, through NodeFieldText.
    return QString::fromStdString(NodeFieldText(field));
}

bool IsConnType(const NodeInfo& node, const char* pszType)
{
    // The stored type is compared in its CP1251 form, so the UTF-8 constant is converted first. At
    // most kNodeTextSize bytes are compared, so the stored field is read within its bounds.
    return std::strncmp(node.szConnType, Utf8ToCp1251(pszType).c_str(), kNodeTextSize) == 0;
}

} // namespace

bool IsIpNode(const NodeInfo& node)
{
    return IsConnType(node, node_text::kUdp) || IsConnType(node, node_text::kTcp);
}

CDeviceEditDlg::CDeviceEditDlg(const DeviceInfo& device, const NodeInfo& node, QWidget* pParent)
    : QDialog(pParent), m_EditDevice(device), m_bIpEnabled(IsIpNode(node)), m_bTcp(IsConnType(node, node_text::kTcp))
{
    setWindowTitle(Q(txt::kDeviceEditTitle));

    m_pName = new QLineEdit(this);
    m_pNetNumber = new QLineEdit(this);
    m_pNote = new QLineEdit(this);
    m_pPort = new QLineEdit(this);
    m_pIpAddress = new QLineEdit(this);
    SetCtrlId(m_pName, IDC_NAME);
    SetCtrlId(m_pNetNumber, IDC_NET_NUMBER);
    SetCtrlId(m_pNote, IDC_NOTE);
    SetCtrlId(m_pPort, IDC_PORT);
    SetCtrlId(m_pIpAddress, IDC_IP_ADDRESS);
    BindEditRule(m_pName, NodeTextRule);
    BindEditRule(m_pNetNumber, NetNumberRule);
    BindEditRule(m_pNote, NodeTextRule);
    BindEditRule(m_pPort, PortRule);
    BindEditRule(m_pIpAddress, IpAddressRule);

    auto* pService = new QGroupBox(Q(txt::kServiceGroup), this);
    auto* pForm = new QFormLayout(pService);
    pForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    pForm->addRow(Q(txt::kDeviceName), m_pName);
    pForm->addRow(Q(txt::kNetNumber), m_pNetNumber);
    pForm->addRow(Q(txt::kNote), m_pNote);
    // The widths are in dialog units, so they follow the dialog's font: the name box is at least
    // 147 units wide and the network number box at most 39.
    m_pName->setMinimumWidth(DluSize(this, 147, 14).width());
    m_pNetNumber->setMaximumWidth(DluSize(this, 39, 14).width());

    m_pIpGroup = new QGroupBox(Q(txt::kIpGroup), this);
    auto* pIpGrid = new QGridLayout(m_pIpGroup);
    // m_bTcp, set in the initializer from the node's type, picks the TCP or UDP wording both here
    // and in the port's range message in accept().
    auto* pPortLabel = new QLabel(Q(m_bTcp ? txt::kIpPort : txt::kUdpPort), m_pIpGroup);
    auto* pAddressLabel = new QLabel(Q(txt::kIpAddress), m_pIpGroup);
    pPortLabel->setBuddy(m_pPort);
    pAddressLabel->setBuddy(m_pIpAddress);
    pIpGrid->addWidget(pPortLabel, 0, 0);
    pIpGrid->addWidget(pAddressLabel, 0, 1);
    pIpGrid->addWidget(m_pPort, 1, 0);
    pIpGrid->addWidget(m_pIpAddress, 1, 1);
    pIpGrid->setColumnStretch(1, 2);
    pIpGrid->setColumnStretch(0, 1);
    m_pIpAddress->setPlaceholderText(QStringLiteral("0.0.0.0"));

    auto* pFields = new QVBoxLayout;
    pFields->addWidget(pService);
    pFields->addWidget(m_pIpGroup);
    pFields->addStretch();

    auto* pOk = new QPushButton(Q(txt::kOk), this);
    auto* pCancel = new QPushButton(Q(txt::kCancel), this);
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &CDeviceEditDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CDeviceEditDlg::reject);
    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    pButtons->addStretch();

    auto* pMain = new QHBoxLayout(this);
    pMain->addLayout(pFields, 1);
    pMain->addLayout(pButtons);

    // Port and address are loaded even for a non-IP node, whose group then stays hidden.
    m_pName->setText(FieldQ(m_EditDevice.szName));
    m_pNetNumber->setText(FieldQ(m_EditDevice.szNetNumber));
    m_pNote->setText(FieldQ(m_EditDevice.szNote));
    m_pPort->setText(FieldQ(m_EditDevice.szPort));
    m_pIpAddress->setText(FieldQ(m_EditDevice.szIpAddress));
    // Only a device of an IP network node is reached by address and port; for the others
    // the group stays out of sight and the stored values are kept as they are.
    m_pPort->setEnabled(m_bIpEnabled);
    m_pIpAddress->setEnabled(m_bIpEnabled);
    m_pIpGroup->setVisible(m_bIpEnabled);
}

bool CDeviceEditDlg::Refuse(const std::string& strText, const char* pszCaption, QLineEdit* pField)
{
    // Shows the message, then focuses the field with its text selected so it can be retyped at
    // once. It always returns false.
    ShowMessageBox(this, strText, pszCaption, MsgIcon::Information);
    pField->setFocus();
    pField->selectAll();
    return false;
}

void CDeviceEditDlg::accept()
{
    // The three service fields are stored before any check, so a refused OK still leaves the typed
    // text in m_EditDevice. The emptiness tests read the stored fields, not the edit boxes.
    SetNodeFieldText(m_EditDevice.szName, m_pName->text().toStdString());
    SetNodeFieldText(m_EditDevice.szNetNumber, m_pNetNumber->text().toStdString());
    SetNodeFieldText(m_EditDevice.szNote, m_pNote->text().toStdString());
    if (m_EditDevice.szName[0] == '\0')
    {
        Refuse(txt::kDeviceNameRequired, node_text::kCaptionInfo, m_pName);
        return;
    }
    if (m_EditDevice.szNetNumber[0] == '\0')
    {
        Refuse(txt::kNetNumberRequired, node_text::kCaptionInfo, m_pNetNumber);
        return;
    }
    if (m_bIpEnabled)
    {
        CWidgetMessageHost host(this);
        const std::string strPort = m_pPort->text().toStdString();
        // The range message goes through a host bound to this dialog rather than through Refuse,
        // so focus and selection are set here by hand. The limits passed are 1 and 65535.
        if (!CheckFieldRange(host, strPort, m_bTcp ? txt::kIpPortField : txt::kUdpPortField, 1, 65535, false))
        {
            m_pPort->setFocus();
            m_pPort->selectAll();
            return;
        }
        const std::string strAddress = m_pIpAddress->text().toStdString();
        if (!IsDottedIpv4(strAddress))
        {
            Refuse(txt::kBadIpAddress, platform_text::kCaptionValueCheck, m_pIpAddress);
            return;
        }
        // Port and address reach m_EditDevice only after both checks pass, and only for an IP
        // node; for any other node the device keeps its stored values.
        SetNodeFieldText(m_EditDevice.szPort, strPort);
        SetNodeFieldText(m_EditDevice.szIpAddress, strAddress);
    }
    QDialog::accept();
}
