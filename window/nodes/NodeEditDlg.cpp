/*
 * Edits a node's name, connection type, telephone and note. The constructor copies the four texts
 * of the given node into m_EditNode, builds the form and fills the controls from that copy. The
 * combo box keeps m_EditNode.szConnType current through OnConnTypeChanged. accept copies the three
 * edited texts back, then checks the name, the modem telephone and, for a new node, that the name
 * is not taken yet. Only after those checks does it close the dialog with QDialog::accept, so a
 * caller reading m_EditNode after Accepted gets validated texts.
 */
#include "window/nodes/NodeEditDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "nodes/NodeFieldRules.h"
#include "platform/Cp1251.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/EditRules.h"
#include "platform/qt/QtMessageBox.h"
#include "window/nodes/NodeDlgTexts.h"

namespace {

namespace txt = node_dlg_text;

// The list offers every type the rest of the program can reach a node by, in the
// order the types are numbered.
const char* const kConnTypes[] = {node_text::kDirect, node_text::kModem, node_text::kUdp, node_text::kTcp};
// Position of node_text::kModem in kConnTypes. The telephone is enabled and required only at this
// index.
constexpr int kModemIndex = 1;

QString Q(const char* psz)
{
    return QString::fromUtf8(psz);
}

// The field goes through NodeFieldText and then fromStdString, which reads the bytes as UTF-8.
QString FieldQ(const char (&field)[kNodeTextSize])
{
    return QString::fromStdString(NodeFieldText(field));
}

// Replaces only the first %s. A format without one comes back unchanged. For example, "A %s B"
// with "x" gives "A x B".
std::string FillName(const char* pszFormat, const std::string& strName)
{
    std::string strOut = pszFormat;
    const size_t nPos = strOut.find("%s");
    if (nPos != std::string::npos)
        strOut.replace(nPos, 2, strName);
    return strOut;
}

} // namespace

CNodeEditDlg::CNodeEditDlg(const CNodeList* pList, bool bNew, const NodeInfo& node, QWidget* pParent)
    : QDialog(pParent), m_bNew(bNew), m_pList(pList)
{
    setWindowTitle(Q(txt::kNodeEditTitle));
    // Only the four texts are copied, each as all kNodeTextSize bytes. Every other member of
    // m_EditNode stays value-initialised.
    std::memcpy(m_EditNode.szName, node.szName, kNodeTextSize);
    std::memcpy(m_EditNode.szConnType, node.szConnType, kNodeTextSize);
    std::memcpy(m_EditNode.szPhone, node.szPhone, kNodeTextSize);
    std::memcpy(m_EditNode.szNote, node.szNote, kNodeTextSize);

    m_pName = new QLineEdit(this);
    m_pConnType = new QComboBox(this);
    m_pPhone = new QLineEdit(this);
    m_pNote = new QLineEdit(this);
    SetCtrlId(m_pName, IDC_NAME);
    SetCtrlId(m_pConnType, IDC_CONN_TYPE);
    SetCtrlId(m_pPhone, IDC_PHONE);
    SetCtrlId(m_pNote, IDC_NOTE);
    for (const char* pszType : kConnTypes)
        m_pConnType->addItem(Q(pszType));
    BindEditRule(m_pName, NodeTextRule);
    BindEditRule(m_pPhone, PhoneRule);
    BindEditRule(m_pNote, NodeTextRule);

    auto* pFrame = new QGroupBox(this);
    auto* pForm = new QFormLayout(pFrame);
    pForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    pForm->addRow(Q(txt::kNodeName), m_pName);
    pForm->addRow(Q(txt::kConnType), m_pConnType);
    pForm->addRow(Q(txt::kPhone), m_pPhone);
    pForm->addRow(Q(txt::kNote), m_pNote);
    m_pName->setMinimumWidth(DluSize(this, 101, 14).width());

    auto* pOk = new QPushButton(Q(txt::kOk), this);
    auto* pCancel = new QPushButton(Q(txt::kCancel), this);
    // Ids 1 and 2 mark the OK and Cancel buttons.
    SetCtrlId(pOk, 1);
    SetCtrlId(pCancel, 2);
    pOk->setDefault(true);
    // OK runs the overridden accept, so every check applies before the dialog can close.
    connect(pOk, &QPushButton::clicked, this, &CNodeEditDlg::accept);
    connect(pCancel, &QPushButton::clicked, this, &CNodeEditDlg::reject);
    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    pButtons->addStretch();

    auto* pMain = new QHBoxLayout(this);
    pMain->addWidget(pFrame, 1);
    pMain->addLayout(pButtons);

    m_pName->setText(FieldQ(m_EditNode.szName));
    // Each type is compared with the stored text in its CP1251 form, bounded by kNodeTextSize.
    // When nothing matches, index 0 stands.
    int nType = 0; // an empty or unknown type is taken as a direct line
    for (int i = 0; i < 4; ++i)
        if (std::strncmp(m_EditNode.szConnType, Utf8ToCp1251(kConnTypes[i]).c_str(), kNodeTextSize) == 0)
            nType = i;
    m_pConnType->setCurrentIndex(nType);
    // Called by hand because setCurrentIndex runs before the connect and emits no signal to it.
    // This call sets the telephone's enabled state and writes the type text for the initial index.
    OnConnTypeChanged(nType);
    connect(m_pConnType, &QComboBox::currentIndexChanged, this, &CNodeEditDlg::OnConnTypeChanged);
    m_pPhone->setText(FieldQ(m_EditNode.szPhone));
    m_pNote->setText(FieldQ(m_EditNode.szNote));
}

void CNodeEditDlg::OnConnTypeChanged(int nIndex)
{
    // An index of -1, as an emptied combo box reports, falls back to the direct line.
    if (nIndex < 0 || nIndex >= 4)
        nIndex = 0;
    SetNodeFieldText(m_EditNode.szConnType, kConnTypes[nIndex]);
    // The telephone keeps its text while it is disabled.
    m_pPhone->setEnabled(nIndex == kModemIndex);
}

// The connection type is not copied here: OnConnTypeChanged already keeps it current.
void CNodeEditDlg::CopyFields()
{
    SetNodeFieldText(m_EditNode.szName, m_pName->text().toStdString());
    SetNodeFieldText(m_EditNode.szPhone, m_pPhone->text().toStdString());
    SetNodeFieldText(m_EditNode.szNote, m_pNote->text().toStdString());
}

// Always returns false. Focus moves only to an enabled field, so a disabled telephone never takes
// focus.
bool CNodeEditDlg::Refuse(const std::string& strText, QLineEdit* pField)
{
    ShowMessageBox(this, strText, node_text::kCaptionInfo, MsgIcon::Information);
    if (pField->isEnabled())
        pField->setFocus();
    return false;
}

void CNodeEditDlg::accept()
{
    CopyFields();
    if (m_EditNode.szName[0] == '\0')
    {
        Refuse(txt::kNodeNameRequired, m_pName);
        return;
    }
    // A disabled telephone keeps its text, but that text is checked only when modem is chosen.
    if (m_pConnType->currentIndex() == kModemIndex && m_EditNode.szPhone[0] == '\0')
    {
        Refuse(txt::kPhoneRequired, m_pPhone);
        return;
    }
    // Only new nodes are checked against the list, and only when a list was given. The names are
    // compared byte for byte, bounded by kNodeTextSize.
    if (m_bNew && m_pList)
    {
        for (int i = 0; i < m_pList->GetCount(); ++i)
        {
            if (std::strncmp(m_pList->GetAt(i)->m_Info.szName, m_EditNode.szName, kNodeTextSize) == 0)
            {
                Refuse(FillName(txt::kNodeExists, NodeFieldText(m_EditNode.szName)), m_pName);
                return;
            }
        }
    }
    // The only path that closes the dialog as Accepted.
    QDialog::accept();
}
