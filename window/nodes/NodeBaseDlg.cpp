/*
 * Shows the node base as a three-level tree: one root item, one item per node, and one item per
 * device. The tree mirrors the CNodeList by position: an item's index among its parent's children
 * is its record's index, so every add or delete changes the list and the tree together. Selecting
 * an item updates m_hSelItem, m_nSelKind, the button states and a plain-text details panel. Add,
 * edit and delete run the node or device edit dialog, or a yes/no question, and change the list in
 * place. OK requires a selected device and asks the list to choose it.
 */
#include "window/nodes/NodeBaseDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

#include "platform/Cp1251.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/QtMessageBox.h"
#include "window/nodes/DeviceEditDlg.h"
#include "window/nodes/NodeDlgTexts.h"
#include "window/nodes/NodeEditDlg.h"

namespace {

namespace txt = node_dlg_text;

// The tree's images measure 16×15 logical pixels, and the same size is set as the tree's icon
// size.
constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;

QString Q(const char* psz)
{
    return QString::fromUtf8(psz);
}

std::string Field(const char (&field)[kNodeTextSize])
{
    return NodeFieldText(field);
}

bool IsConnType(const NodeInfo& node, const char* pszType)
{
    return std::strncmp(node.szConnType, Utf8ToCp1251(pszType).c_str(), kNodeTextSize) == 0;
}

// Replaces the %s slots in order; the names go in as text.
std::string Fill(const char* pszFormat, const std::string& strFirst, const std::string& strSecond = {})
{
    std::string strOut;
    int nSlot = 0;
    for (const char* p = pszFormat; *p != '\0'; ++p)
    {
        // Only the first two %s are replaced. For example, "Delete %s from %s?" with "A" and "B"
        // gives "Delete A from B?". A third %s, and any other % sequence, is copied unchanged.
        if (p[0] == '%' && p[1] == 's' && nSlot < 2)
        {
            strOut += nSlot++ == 0 ? strFirst : strSecond;
            ++p;
        }
        else
        {
            strOut += *p;
        }
    }
    return strOut;
}

QPixmap RenderImage(const QString& strPath, qreal dScale)
{
    // The pixmap is sized in device pixels (32×30 at scale 2) and then given the scale as its
    // device pixel ratio. It therefore still covers 16×15 logical pixels, and the SVG is drawn
    // over the whole transparent area.
    QPixmap pixmap(QSize(kImageWidth, kImageHeight) * dScale);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(strPath);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(dScale);
    return pixmap;
}

// An item's image and the one it shows while selected, crisp at 1x and 2x.
QIcon TreeIcon(const char* pszNormal, const char* pszSelected)
{
    QIcon icon;
    // Each of the two images gets a 1x and a 2x pixmap. The Normal one shows while the item is
    // unselected and the Selected one while it is selected.
    for (qreal dScale : {1.0, 2.0})
    {
        icon.addPixmap(RenderImage(QStringLiteral(":/res/nodes/%1.svg").arg(QLatin1String(pszNormal)), dScale),
                       QIcon::Normal);
        icon.addPixmap(RenderImage(QStringLiteral(":/res/nodes/%1.svg").arg(QLatin1String(pszSelected)), dScale),
                       QIcon::Selected);
    }
    return icon;
}

std::string NodePanel(const NodeInfo& node)
{
    std::string str = std::string(txt::kPanelName) + Field(node.szName) + "\r\n" + txt::kPanelConnType +
                      Field(node.szConnType) + "\r\n";
    // A phone line appears only for the modem connection type.
    if (IsConnType(node, node_text::kModem))
        str += std::string(txt::kPanelPhone) + Field(node.szPhone) + "\r\n";
    return str + txt::kPanelNote + Field(node.szNote);
}

std::string DevicePanel(const NodeInfo& node, const DeviceInfo& device)
{
    std::string str = std::string(txt::kPanelName) + Field(device.szName) + "\r\n" + txt::kPanelNetAddress +
                      Field(device.szNetNumber) + "\r\n";
    // UDP and TCP nodes add the address and port lines, and only the port's label differs between
    // the two. Unlike the node panel, this text ends with a line break.
    const bool bUdp = IsConnType(node, node_text::kUdp);
    if (bUdp || IsConnType(node, node_text::kTcp))
    {
        str += std::string(txt::kPanelIpAddress) + Field(device.szIpAddress) + "\r\n";
        str += std::string(bUdp ? txt::kPanelUdpPort : txt::kPanelIpPort) + Field(device.szPort) + "\r\n";
    }
    return str + txt::kPanelNote + Field(device.szNote) + "\r\n";
}

// A name or note without blanks may be 49 characters long. The panel may break such a
// run anywhere (a zero-width space every few characters) instead of widening the dialog
// past the screen; shorter words wrap as usual.
QString BreakableText(const QString& strText)
{
    constexpr int kPiece = 16;
    QString strOut;
    strOut.reserve(strText.size() + strText.size() / kPiece);
    int nRun = 0;
    for (const QChar ch : strText)
    {
        // nRun counts non-blank characters since the last blank. When a run reaches its 17th
        // character, a zero-width space goes in before it and the count restarts at 1. A
        // 49-character run thus becomes pieces of 16, 16, 16 and 1.
        if (ch.isSpace())
            nRun = 0;
        else if (nRun++ == kPiece)
        {
            strOut += QChar(0x200B);
            nRun = 1;
        }
        strOut += ch;
    }
    return strOut;
}

} // namespace

void SetHasChildren(QTreeWidgetItem* pItem, bool bHasChildren)
{
    // ShowIndicator draws the expand button even when the item has no children, so it must be
    // cleared by hand when the last child goes, as OnDelete does.
    pItem->setChildIndicatorPolicy(bHasChildren ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
}

CNodeBaseDlg::CNodeBaseDlg(CNodeList& list, QWidget* pParent) : QDialog(pParent), m_pList(&list)
{
    setWindowTitle(Q(txt::kBaseTitle));
    // The icons are indexed by level: 0 for the root, 1 for a node and 2 for a device. These match
    // the nLevel values InsertItem receives and the SelKind values.
    m_Icons[kindRoot] = TreeIcon("root", "root_sel");
    m_Icons[kindNode] = TreeIcon("folder_closed", "folder_open");
    m_Icons[kindDevice] = TreeIcon("device", "device_sel");

    auto* pFrame = new QFrame(this);
    pFrame->setFrameShape(QFrame::StyledPanel);
    m_pTree = new QTreeWidget(pFrame);
    SetCtrlId(m_pTree, IDC_TREE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setIconSize(QSize(kImageWidth, kImageHeight));
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTree->setMinimumSize(DluSize(this, 175, 120));
    m_pInfo = new QLabel(pFrame);
    SetCtrlId(m_pInfo, IDC_INFO);
    m_pInfo->setTextFormat(Qt::PlainText);
    m_pInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pInfo->setWordWrap(true);
    m_pInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pInfo->setMinimumSize(DluSize(this, 175, 51));
    auto* pLeft = new QVBoxLayout(pFrame);
    pLeft->addWidget(m_pTree, 1);
    pLeft->addWidget(m_pInfo);

    auto* pOk = new QPushButton(Q(txt::kOk), this);
    auto* pCancel = new QPushButton(Q(txt::kCancel), this);
    m_pAdd = new QPushButton(Q(txt::kAdd), this);
    m_pEdit = new QPushButton(Q(txt::kEdit), this);
    m_pDelete = new QPushButton(Q(txt::kDelete), this);
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    SetCtrlId(m_pAdd, IDC_ADD);
    SetCtrlId(m_pEdit, IDC_EDIT);
    SetCtrlId(m_pDelete, IDC_DELETE);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &CNodeBaseDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CNodeBaseDlg::reject);
    connect(m_pAdd, &QPushButton::clicked, this, &CNodeBaseDlg::OnAdd);
    connect(m_pEdit, &QPushButton::clicked, this, &CNodeBaseDlg::OnEdit);
    connect(m_pDelete, &QPushButton::clicked, this, &CNodeBaseDlg::OnDelete);
    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    pButtons->addSpacing(fontMetrics().height());
    pButtons->addWidget(m_pAdd);
    pButtons->addWidget(m_pEdit);
    pButtons->addWidget(m_pDelete);
    pButtons->addStretch();

    auto* pMain = new QHBoxLayout(this);
    pMain->addWidget(pFrame, 1);
    pMain->addLayout(pButtons);

    // Changes that arrive while OnDelete removes an item are ignored, because the tree and the
    // list disagree until it finishes; OnDelete calls OnSelChanged itself afterwards. A null
    // current item is ignored too.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* pCurrent) {
        if (!m_bDeleting && pCurrent)
            OnSelChanged(pCurrent);
    });

    // The tree: the root, then every node and its devices; the chosen node opens with
    // its chosen device selected.
    m_hRootItem = InsertItem(0, nullptr, txt::kRootItem, m_pList->GetCount() > 0);
    // The root state is set by hand first. If a chosen device is found below, setCurrentItem fires
    // currentItemChanged, and OnSelChanged then replaces this state.
    m_hSelItem = m_hRootItem;
    m_nSelKind = kindRoot;
    m_pAdd->setEnabled(true);
    m_pEdit->setEnabled(false);
    m_pDelete->setEnabled(false);
    for (int i = 0; i < m_pList->GetCount(); ++i)
    {
        const CNodeRecord* pNode = m_pList->GetAt(i);
        QTreeWidgetItem* pNodeItem = InsertItem(1, m_hRootItem, Field(pNode->m_Info.szName), !pNode->m_Devices.empty());
        for (const DeviceInfo& device : pNode->m_Devices)
        {
            QTreeWidgetItem* pDeviceItem = InsertItem(2, pNodeItem, Field(device.szName), false);
            // Every device of a chosen node is visited, and the node is expanded. The device
            // flagged bChosen becomes current; if several are flagged, the last one wins.
            if (pNode->m_Info.bChosen)
            {
                pNodeItem->setExpanded(true);
                if (device.bChosen)
                    m_pTree->setCurrentItem(pDeviceItem);
            }
        }
    }
    m_hRootItem->setExpanded(true);
}

bool CNodeBaseDlg::Run(QWidget* pParent, CNodeList& list)
{
    CNodeBaseDlg dlg(list, pParent);
    return dlg.exec() == QDialog::Accepted;
}

QTreeWidgetItem* CNodeBaseDlg::InsertItem(int nLevel, QTreeWidgetItem* pParent, const std::string& strText,
                                          bool bHasChildren)
{
    // Only the root has no parent and becomes a top-level item. Adding a child always turns on the
    // parent's expand button.
    QTreeWidgetItem* pItem = pParent ? new QTreeWidgetItem(pParent) : new QTreeWidgetItem(m_pTree);
    pItem->setText(0, QString::fromStdString(strText));
    pItem->setIcon(0, m_Icons[nLevel]);
    SetHasChildren(pItem, bHasChildren);
    if (pParent)
        SetHasChildren(pParent, true);
    return pItem;
}

int CNodeBaseDlg::NodePos(const QTreeWidgetItem* pNodeItem) const
{
    // indexOfChild needs a non-const pointer, hence the cast. It gives -1 for an item that is not
    // a child of the root.
    return m_hRootItem->indexOfChild(const_cast<QTreeWidgetItem*>(pNodeItem));
}

CNodeRecord* CNodeBaseDlg::NodeOf(const QTreeWidgetItem* pItem) const
{
    if (!pItem || pItem == m_hRootItem)
        return nullptr;
    // A node item is a direct child of the root; for a device item, the node item is its parent.
    // The node item's position among the root's children is the record's index in the list.
    const QTreeWidgetItem* pNodeItem = pItem->parent() == m_hRootItem ? pItem : pItem->parent();
    return m_pList->GetAt(NodePos(pNodeItem));
}

void CNodeBaseDlg::SetPanel(const std::string& strText)
{
    // The unbroken text is kept for PanelText, and only the label gets the zero-width spaces.
    m_strPanel = strText;
    m_pInfo->setText(BreakableText(QString::fromStdString(strText)));
}

void CNodeBaseDlg::OnSelChanged(QTreeWidgetItem* pItem)
{
    m_hSelItem = pItem;
    // The kind follows from depth: the root, a child of the root (a node), or anything deeper (a
    // device). Add is allowed on the root and on nodes, while edit and delete are allowed on nodes
    // and devices.
    m_nSelKind = pItem == m_hRootItem ? kindRoot : pItem->parent() == m_hRootItem ? kindNode : kindDevice;
    m_pAdd->setEnabled(m_nSelKind != kindDevice);
    m_pEdit->setEnabled(m_nSelKind != kindRoot);
    m_pDelete->setEnabled(m_nSelKind != kindRoot);

    const CNodeRecord* pNode = NodeOf(pItem);
    if (m_nSelKind == kindRoot || !pNode)
    {
        SetPanel({});
        return;
    }
    if (m_nSelKind == kindNode)
    {
        SetPanel(NodePanel(pNode->m_Info));
        return;
    }
    // The device's index under its node item is its index in m_Devices. An out-of-range index
    // leaves the previous panel text in place.
    const int nDevice = pItem->parent()->indexOfChild(pItem);
    if (nDevice >= 0 && nDevice < static_cast<int>(pNode->m_Devices.size()))
        SetPanel(DevicePanel(pNode->m_Info, pNode->m_Devices[static_cast<size_t>(nDevice)]));
}

void CNodeBaseDlg::OnAdd()
{
    if (m_nSelKind == kindRoot)
    {
        CNodeEditDlg dlg(m_pList, true, NodeInfo{}, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // The record is made only after OK, and only its four text fields come from the dialog.
        // The item is appended under the root, so the tree and the list stay aligned only while
        // AddNew puts the record last.
        CNodeRecord* pNode = m_pList->AddNew();
        std::memcpy(pNode->m_Info.szName, dlg.m_EditNode.szName, kNodeTextSize);
        std::memcpy(pNode->m_Info.szConnType, dlg.m_EditNode.szConnType, kNodeTextSize);
        std::memcpy(pNode->m_Info.szPhone, dlg.m_EditNode.szPhone, kNodeTextSize);
        std::memcpy(pNode->m_Info.szNote, dlg.m_EditNode.szNote, kNodeTextSize);
        InsertItem(1, m_hRootItem, Field(pNode->m_Info.szName), false);
        m_hRootItem->setExpanded(true);
    }
    else if (m_nSelKind == kindNode)
    {
        CNodeRecord* pNode = NodeOf(m_hSelItem);
        if (!pNode)
            return;
        CDeviceEditDlg dlg(DeviceInfo{}, pNode->m_Info, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // Appending to m_Devices and appending the item under the node keep the device's index
        // equal to its item's position.
        pNode->m_Devices.push_back(dlg.m_EditDevice);
        InsertItem(2, m_hSelItem, Field(dlg.m_EditDevice.szName), false);
        m_hSelItem->setExpanded(true);
    }
}

void CNodeBaseDlg::OnEdit()
{
    CNodeRecord* pNode = NodeOf(m_hSelItem);
    if (!pNode)
        return;
    if (m_nSelKind == kindNode)
    {
        CNodeEditDlg dlg(m_pList, false, pNode->m_Info, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // The flags of the record stay as they are.
        std::memcpy(pNode->m_Info.szName, dlg.m_EditNode.szName, kNodeTextSize);
        std::memcpy(pNode->m_Info.szConnType, dlg.m_EditNode.szConnType, kNodeTextSize);
        std::memcpy(pNode->m_Info.szPhone, dlg.m_EditNode.szPhone, kNodeTextSize);
        std::memcpy(pNode->m_Info.szNote, dlg.m_EditNode.szNote, kNodeTextSize);
        m_hSelItem->setText(0, QString::fromStdString(Field(pNode->m_Info.szName)));
    }
    else if (m_nSelKind == kindDevice)
    {
        // The dialog works on a copy. On OK, the whole record is replaced by m_EditDevice,
        // including the port and address it holds.
        const int nDevice = m_hSelItem->parent()->indexOfChild(m_hSelItem);
        if (nDevice < 0 || nDevice >= static_cast<int>(pNode->m_Devices.size()))
            return;
        CDeviceEditDlg dlg(pNode->m_Devices[static_cast<size_t>(nDevice)], pNode->m_Info, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        pNode->m_Devices[static_cast<size_t>(nDevice)] = dlg.m_EditDevice;
        m_hSelItem->setText(0, QString::fromStdString(Field(dlg.m_EditDevice.szName)));
    }
}

void CNodeBaseDlg::OnDelete()
{
    CNodeRecord* pNode = NodeOf(m_hSelItem);
    if (!pNode || m_nSelKind == kindRoot)
        return;
    QTreeWidgetItem* pItem = m_hSelItem;
    QTreeWidgetItem* pParent = pItem->parent();
    // nPos is read before anything is removed. For a node it is the list index; for a device it is
    // the index in m_Devices.
    const int nPos = pParent->indexOfChild(pItem);
    if (m_nSelKind == kindNode)
    {
        const std::string strText = Fill(txt::kDeleteNode, Field(pNode->m_Info.szName));
        if (ShowMessageBox(this, strText, txt::kDeleteCaption, MsgIcon::Question, MsgButtons::YesNo) != IDYES)
            return;
        m_pList->RemoveAt(nPos);
    }
    else
    {
        if (nPos < 0 || nPos >= static_cast<int>(pNode->m_Devices.size()))
            return;
        const std::string strText = Fill(txt::kDeleteDevice, Field(pNode->m_Devices[static_cast<size_t>(nPos)].szName),
                                         Field(pNode->m_Info.szName));
        if (ShowMessageBox(this, strText, txt::kDeleteCaption, MsgIcon::Question, MsgButtons::YesNo) != IDYES)
            return;
        pNode->m_Devices.erase(pNode->m_Devices.begin() + nPos);
    }

    // The selection moves to a sibling, else to the parent, once the tree matches the
    // list again: positions are what finds a record for an item.
    QTreeWidgetItem* pNext = pParent->child(nPos + 1);
    // The next sibling takes nPos once the item is deleted, so it is preferred. Otherwise the
    // previous sibling is chosen, or else the parent; deleting a node's only device therefore
    // selects the node.
    if (!pNext)
        pNext = nPos > 0 ? pParent->child(nPos - 1) : pParent;
    // m_bDeleting mutes currentItemChanged while the item is destroyed and the new current item is
    // set. OnSelChanged then runs once, on pNext, after the tree and the list agree again.
    m_bDeleting = true;
    delete pItem;
    // Once its last child is gone, the parent's expand button is cleared, since InsertItem had set
    // ShowIndicator on it.
    if (pParent->childCount() == 0)
        SetHasChildren(pParent, false);
    m_pTree->setCurrentItem(pNext);
    m_bDeleting = false;
    OnSelChanged(pNext);
}

void CNodeBaseDlg::accept()
{
    // OK needs a selected device. With the root or a node selected, a message appears and the
    // dialog stays open.
    if (m_nSelKind != kindDevice)
    {
        ShowMessageBox(this, txt::kNothingChosen, node_text::kCaptionInfo, MsgIcon::Information);
        return;
    }
    const int nNode = NodePos(m_hSelItem->parent());
    const int nDevice = m_hSelItem->parent()->indexOfChild(m_hSelItem);
    // Choose receives the node's list index and the device's index within that node. If it returns
    // false, the dialog stays open.
    if (!m_pList->Choose(nNode, nDevice))
        return;
    QDialog::accept();
}
