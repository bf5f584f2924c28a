#pragma once
// "Добавить/Редактировать": a node's name, connection type, telephone and note. The
// caller hands over a working copy of the node and takes m_EditNode back on OK.

#include <QDialog>

#include "nodes/NodeList.h"

class QComboBox;
class QLineEdit;

class CNodeEditDlg : public QDialog
{
    Q_OBJECT
public:
    // bNew: adding a node (its name must not be taken yet). Only the four texts of
    // node are used.
    CNodeEditDlg(const CNodeList* pList, bool bNew, const NodeInfo& node, QWidget* pParent = nullptr);

    // Control ids.
    enum
    {
        IDC_NAME = 1075,
        IDC_CONN_TYPE = 1001,
        IDC_PHONE = 1076,
        IDC_NOTE = 1077,
    };

    void accept() override;

    bool m_bNew;
    NodeInfo m_EditNode{};
    const CNodeList* m_pList;

private:
    void OnConnTypeChanged(int nIndex);
    void CopyFields();
    bool Refuse(const std::string& strText, QLineEdit* pField);

    QLineEdit* m_pName;
    QComboBox* m_pConnType;
    QLineEdit* m_pPhone;
    QLineEdit* m_pNote;
};
