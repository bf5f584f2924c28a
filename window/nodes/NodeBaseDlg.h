#pragma once
// "База узлов учета": the node base as a tree (root, nodes, their devices), add / edit /
// delete on the selected item, the details of the selected item, and on OK the chosen
// device. The list is edited in place; the caller keeps it only after OK.

#include <QDialog>
#include <QIcon>

#include <string>

#include "nodes/NodeList.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CNodeBaseDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CNodeBaseDlg(CNodeList& list, QWidget* pParent = nullptr);

    // Runs the dialog over list; true on OK (the list's chosen copies and flags are set).
    static bool Run(QWidget* pParent, CNodeList& list);

    enum
    {
        IDC_TREE = 1000,
        IDC_ADD = 1002,
        IDC_EDIT = 1003,
        IDC_DELETE = 1004,
        IDC_INFO = 1029,
    };
    enum SelKind
    {
        kindRoot = 0,
        kindNode = 1,
        kindDevice = 2,
    };

    void accept() override;

    // The panel's text as built, lines ended by CR LF.
    const std::string& PanelText() const { return m_strPanel; }

    CNodeList* m_pList;
    QTreeWidgetItem* m_hRootItem = nullptr;
    QTreeWidgetItem* m_hSelItem = nullptr;
    int m_nSelKind = kindRoot;

private:
    QTreeWidgetItem* InsertItem(int nLevel, QTreeWidgetItem* pParent, const std::string& strText, bool bHasChildren);
    void OnSelChanged(QTreeWidgetItem* pItem);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void SetPanel(const std::string& strText);
    // Position of a node item among the root's children, of a device item among its node's.
    int NodePos(const QTreeWidgetItem* pNodeItem) const;
    CNodeRecord* NodeOf(const QTreeWidgetItem* pItem) const;

    QTreeWidget* m_pTree;
    QPushButton* m_pAdd;
    QPushButton* m_pEdit;
    QPushButton* m_pDelete;
    QLabel* m_pInfo;
    std::string m_strPanel;
    bool m_bDeleting = false;
    QIcon m_Icons[3]; // root, node, device: each with its selected form
};

// Shows the expand button of a tree item exactly when bHasChildren.
void SetHasChildren(QTreeWidgetItem* pItem, bool bHasChildren);
