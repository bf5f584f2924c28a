// Choosing a device end to end over a real NodeBase.dat: the node base dialog run by
// CNodeBase::SelectDevice, Cancel writing nothing, OK writing what reads back.

#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "nodes/NodeBase.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/QtMessageBox.h"
#include "tests/nodes/NodeDlgFixture.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "window/nodes/NodeBaseDlg.h"

namespace {

// The host a window would be: the node base dialog is the real one.
class CDialogHost : public CRecordingHost
{
public:
    bool RunNodeBaseDlg(CNodeList& list) override { return CNodeBaseDlg::Run(nullptr, list); }
};

// The node base hands the list to the dialog as the link does.
bool SelectDevice(CNodeBase& base, CDialogHost& host, const std::string& strPath)
{
    return base.SelectDevice(
        host, [&host](CNodeList& list) { return host.RunNodeBaseDlg(list); }, strPath);
}

// Acts on the node base dialog once it runs.
void OnNodeBase(std::function<void(CNodeBaseDlg*, QTreeWidget*)> fn)
{
    OnNextModal<CNodeBaseDlg>(
        [fn](CNodeBaseDlg* pDlg) { fn(pDlg, DlgItem<QTreeWidget>(pDlg, CNodeBaseDlg::IDC_TREE)); });
}

} // namespace

class CNodeSelectTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SetMessageBoxHook([](const std::string&, const std::string&, MsgIcon, MsgButtons) { return IDOK; });
    }
    void cleanup() { SetMessageBoxHook(nullptr); }

    void CancelWritesNothing()
    {
        CTempDir dir;
        const std::string strPath = dir.Path() + "/NodeBase.dat";
        CDialogHost host;
        CNodeBase base;
        OnNodeBase([](CNodeBaseDlg* pDlg, QTreeWidget* pTree) {
            QCOMPARE(pTree->topLevelItemCount(), 1);
            QCOMPARE(pTree->topLevelItem(0)->childCount(), 0);
            pDlg->reject();
        });
        QVERIFY(!SelectDevice(base, host, strPath));
        QVERIFY(!std::filesystem::exists(strPath));
    }

    void OkWritesTheChoiceThatTheNextRunShows()
    {
        CTempDir dir;
        const std::string strPath = dir.Path() + "/NodeBase.dat";
        CNodeList list;
        FillSampleBase(list);
        CRecordingHost quiet;
        CNodeBase seed;
        seed.m_List.m_Nodes.swap(list.m_Nodes);
        QVERIFY(seed.Save(quiet, strPath));

        CDialogHost host;
        CNodeBase base;
        OnNodeBase([](CNodeBaseDlg* pDlg, QTreeWidget* pTree) {
            pTree->setCurrentItem(pTree->topLevelItem(0)->child(2)->child(1));
            pDlg->accept();
        });
        QVERIFY(SelectDevice(base, host, strPath));
        QCOMPARE(NodeFieldText(base.m_ChosenDevice.szName), std::string("Корректор Б"));

        CNodeBase reread;
        QVERIFY(reread.Load(quiet, strPath));
        QCOMPARE(reread.m_List.GetCount(), 3);
        QCOMPARE(reread.m_List.GetAt(2)->m_Info.bChosen, 1);
        QCOMPARE(reread.m_List.GetAt(2)->m_Devices[1].bChosen, 1);

        bool bSeen = false;
        OnNodeBase([&bSeen](CNodeBaseDlg* pDlg, QTreeWidget* pTree) {
            bSeen = pTree->currentItem() == pTree->topLevelItem(0)->child(2)->child(1);
            pDlg->reject();
        });
        CNodeBase fresh;
        QVERIFY(!SelectDevice(fresh, host, strPath));
        QVERIFY(bSeen);
    }
};

QTEST_MAIN(CNodeSelectTest)
#include "node_select_uitest.moc"
