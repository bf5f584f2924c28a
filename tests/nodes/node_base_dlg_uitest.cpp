// The node base dialog over real widgets: the tree as opened, the panel, add / edit /
// delete through the edit dialogs, and what OK records.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <QTreeWidget>

#include "platform/qt/CtrlId.h"
#include "tests/nodes/NodeDlgFixture.h"
#include "tests/support/qt/MessageRecorder.h"
#include "window/nodes/DeviceEditDlg.h"
#include "window/nodes/NodeBaseDlg.h"
#include "window/nodes/NodeEditDlg.h"

namespace {

// Returns the text held in a fixed node field. Only arrays of kNodeTextSize bind to this
// parameter.
std::string Name(const char (&field)[kNodeTextSize])
{
    return NodeFieldText(field);
}

// Shows a base dialog over a list and keeps its tree and single root item at hand. Node and Device
// index the tree by position, and the tests match those positions to list positions.
struct Dlg
{
    // The dialog is shown before its tree is looked up, and the root is taken as top-level item 0.
    explicit Dlg(CNodeList& list) : dlg(list)
    {
        dlg.show();
        pTree = DlgItem<QTreeWidget>(&dlg, CNodeBaseDlg::IDC_TREE);
        pRoot = pTree->topLevelItem(0);
    }
    QTreeWidgetItem* Node(int n) const { return pRoot->child(n); }
    // The node index comes first, then the device index within that node.
    QTreeWidgetItem* Device(int n, int d) const { return pRoot->child(n)->child(d); }
    // Sends a real left click to the push button with this id, so the dialog's own click handling
    // runs.
    void Click(int nId) { QTest::mouseClick(DlgItem<QPushButton>(&dlg, nId), Qt::LeftButton); }
    bool Enabled(int nId) const { return DlgItem<QPushButton>(&dlg, nId)->isEnabled(); }
    QString Panel() const { return DlgItem<QLabel>(&dlg, CNodeBaseDlg::IDC_INFO)->text(); }

    // Each test declares its list before the Dlg, so the list outlives the dialog that edits it.
    CNodeBaseDlg dlg;
    QTreeWidget* pTree;
    QTreeWidgetItem* pRoot;
};

} // namespace

class CNodeBaseDlgTest : public QObject
{
    Q_OBJECT
private slots:
    // With no nodes the root has nothing to expand and nothing can be edited or deleted, but Add
    // stays open.
    void EmptyBaseShowsOnlyTheRootAndRefusesOk()
    {
        CMessageRecorder recorder;
        CNodeList list;
        Dlg d(list);
        QCOMPARE(d.pTree->topLevelItemCount(), 1);
        QCOMPARE(d.pRoot->text(0), QStringLiteral("Все узлы"));
        QCOMPARE(d.pRoot->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        QVERIFY(d.Enabled(CNodeBaseDlg::IDC_ADD));
        QVERIFY(!d.Enabled(CNodeBaseDlg::IDC_EDIT));
        QVERIFY(!d.Enabled(CNodeBaseDlg::IDC_DELETE));
        // Id 1 is the button the test name calls OK. With no device chosen it shows an information
        // box, and the dialog stays open with result 0.
        d.Click(1);
        QCOMPARE(recorder.Messages().size(), size_t(1));
        QCOMPARE(recorder.Messages()[0].strText, std::string("Ни одно из устройств не было выбрано!"));
        QCOMPARE(recorder.Messages()[0].strCaption, std::string("Информация"));
        QVERIFY(recorder.Messages()[0].icon == MsgIcon::Information);
        QVERIFY(d.dlg.isVisible());
        QCOMPARE(d.dlg.result(), 0);
    }

    // The six tree images are compiled in and draw something at 16 x 15.
    void TreeImagesAreBuiltIn()
    {
        // Each of the six SVG resources must parse and report a default size of 16 x 15.
        for (const char* pszName : {"root", "root_sel", "folder_closed", "folder_open", "device", "device_sel"})
        {
            QSvgRenderer renderer(QStringLiteral(":/res/nodes/%1.svg").arg(QLatin1String(pszName)));
            QVERIFY2(renderer.isValid(), pszName);
            QCOMPARE(renderer.defaultSize(), QSize(16, 15));
        }
        CNodeList list;
        Dlg d(list);
        // Both root images are in one icon: the Selected mode pixmap must differ from the Normal
        // one.
        const QIcon icon = d.pRoot->icon(0);
        QVERIFY(icon.pixmap(QSize(16, 15), QIcon::Normal).toImage() !=
                icon.pixmap(QSize(16, 15), QIcon::Selected).toImage());
    }

    // A device flag counts only inside a node whose own flag is set. So node 2's device 1 is
    // selected and expanded, while node 0, with only a device flag, stays collapsed.
    void ChosenDeviceIsSelectedOnOpening()
    {
        CNodeList list;
        FillSampleBase(list);
        list.GetAt(2)->m_Info.bChosen = 1;
        list.GetAt(2)->m_Devices[1].bChosen = 1;
        list.GetAt(0)->m_Devices[0].bChosen = 1; // a flag in a node not chosen means nothing
        Dlg d(list);
        QCOMPARE(d.pTree->currentItem(), d.Device(2, 1));
        QVERIFY(d.Node(2)->isExpanded());
        QVERIFY(!d.Node(0)->isExpanded());
        QVERIFY(!d.Node(1)->isExpanded());
        // A selected device disables Add and enables Edit, and the panel shows that device.
        QCOMPARE(d.dlg.m_nSelKind, int(CNodeBaseDlg::kindDevice));
        QVERIFY(!d.Enabled(CNodeBaseDlg::IDC_ADD));
        QVERIFY(d.Enabled(CNodeBaseDlg::IDC_EDIT));
        QVERIFY(d.Panel().startsWith(QStringLiteral("Имя: Корректор Б\r\n")));
        // Node 0 has devices, so it keeps its expand indicator while collapsed.
        QCOMPARE(d.Node(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }

    // The longest names a field holds keep the dialog as wide as short ones do.
    void LongNamesDoNotWidenTheDialog()
    {
        // Index 0 holds the width with a four-letter name, index 1 the width with names of 49
        // letters, the most a field keeps.
        int nWidths[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            const QString strName = i == 0 ? QStringLiteral("Узел") : QStringLiteral("Ш").repeated(49);
            CNodeList list;
            CNodeRecord* pNode = list.AddNew();
            pNode->m_Info = MakeNode(strName.toUtf8().constData(), node_text::kTcp, "", strName.toUtf8().constData());
            pNode->m_Info.bChosen = 1;
            // The address and port are also of the longest kind the dialogs accept.
            pNode->m_Devices.push_back(MakeDevice(strName.toUtf8().constData(), "1", "192.168.100.200", "65535"));
            pNode->m_Devices[0].bChosen = 1;
            Dlg d(list);
            // Checking only the first four letters proves the panel shows the name, without asking
            // for the whole long text.
            QVERIFY(d.Panel().contains(strName.left(4)));
            nWidths[i] = d.dlg.sizeHint().width();
        }
        // On failure the message prints both widths, long first.
        QVERIFY2(nWidths[1] <= nWidths[0], qPrintable(QStringLiteral("%1 > %2").arg(nWidths[1]).arg(nWidths[0])));
    }

    // With no chosen node nothing is selected and the panel is empty, yet Add still opens the node
    // edit dialog.
    void NoChosenNodeSelectsNothingYetAddAddsANode()
    {
        CMessageRecorder recorder;
        CNodeList list;
        FillSampleBase(list);
        Dlg d(list);
        QVERIFY(d.pTree->selectedItems().isEmpty());
        QVERIFY(d.Panel().isEmpty());
        OnNextModal<CNodeEditDlg>([](CNodeEditDlg* pEdit) {
            DlgItem<QLineEdit>(pEdit, CNodeEditDlg::IDC_NAME)->setText(QStringLiteral("Новый"));
            // Index 2 of the type list is stored as IP network(UDP), as the comparison below
            // checks.
            DlgItem<QComboBox>(pEdit, CNodeEditDlg::IDC_CONN_TYPE)->setCurrentIndex(2);
            pEdit->accept();
        });
        d.Click(CNodeBaseDlg::IDC_ADD);
        // The new node goes to the end of both the list and the tree. With no devices it gets no
        // expand indicator.
        QCOMPARE(list.GetCount(), 4);
        QCOMPARE(Name(list.GetAt(3)->m_Info.szName), std::string("Новый"));
        QCOMPARE(Name(list.GetAt(3)->m_Info.szConnType), std::string("IP network(UDP)"));
        QCOMPARE(d.Node(3)->text(0), QStringLiteral("Новый"));
        QCOMPARE(d.Node(3)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        QVERIFY(d.pTree->selectedItems().isEmpty()); // new items are not selected
        QVERIFY(recorder.Messages().empty());
    }

    // nDevice -1 selects the node itself.
    void PanelTexts_data()
    {
        QTest::addColumn<int>("nNode");
        QTest::addColumn<int>("nDevice");
        QTest::addColumn<QString>("strPanel");
        // Node panels have no trailing CRLF, while device panels end with one.
        QTest::newRow("modem node")
            << 0 << -1
            << QStringLiteral("Имя: Котельная\r\nТип соединения: модем\r\nТелефон: +7,w123W\r\nКомментарий: ГРП");
        // A direct node's panel has no telephone line.
        QTest::newRow("direct node") << 1 << -1
                                     << QStringLiteral(
                                            "Имя: Лаборатория\r\nТип соединения: прямое\r\nКомментарий: стенд");
        // A device of a modem node shows no IP lines.
        QTest::newRow("device of a modem node")
            << 0 << 0 << QStringLiteral("Имя: Ввод 1\r\nСетевой адрес: 1\r\nКомментарий: левый\r\n");
        QTest::newRow("device of a TCP node")
            << 2 << 0
            << QStringLiteral("Имя: Корректор А\r\nСетевой адрес: 12\r\nIP адрес: 192.168.1.5\r\n"
                              "IP порт: 502\r\nКомментарий: шкаф\r\n");
        // The net number stays as text, so "007" keeps its zeros. An empty note still gives the
        // comment line.
        QTest::newRow("device keeps leading zeros")
            << 1 << 0 << QStringLiteral("Имя: Стенд\r\nСетевой адрес: 007\r\nКомментарий: \r\n");
    }

    void PanelTexts()
    {
        QFETCH(int, nNode);
        QFETCH(int, nDevice);
        QFETCH(QString, strPanel);
        CNodeList list;
        FillSampleBase(list);
        Dlg d(list);
        d.pTree->setCurrentItem(nDevice < 0 ? d.Node(nNode) : d.Device(nNode, nDevice));
        QCOMPARE(d.Panel(), strPanel);
        // The label and PanelText must agree character for character.
        QCOMPARE(QString::fromStdString(d.dlg.PanelText()), strPanel);
    }

    // Under a UDP node the port line is labelled "UDP порт" instead of "IP порт".
    void UdpDevicePanelNamesTheUdpPort()
    {
        CNodeList list;
        CNodeRecord* pNode = list.AddNew();
        pNode->m_Info = MakeNode("Узел", node_text::kUdp);
        pNode->m_Devices.push_back(MakeDevice("К", "1", "10.0.0.1", "4001"));
        Dlg d(list);
        d.pTree->setCurrentItem(d.Device(0, 0));
        QCOMPARE(d.Panel(), QStringLiteral("Имя: К\r\nСетевой адрес: 1\r\nIP адрес: 10.0.0.1\r\nUDP порт: 4001\r\n"
                                           "Комментарий: \r\n"));
    }

    // The first delete is answered No and removes nothing from the list or the tree.
    void DeletingTheOnlyDeviceRemovesTheExpandButton()
    {
        CMessageRecorder recorder;
        CNodeList list;
        FillSampleBase(list);
        Dlg d(list);
        d.pTree->setCurrentItem(d.Device(1, 0));
        recorder.QueueAnswer(IDNO);
        d.Click(CNodeBaseDlg::IDC_DELETE);
        QCOMPARE(list.GetAt(1)->m_Devices.size(), size_t(1));
        QCOMPARE(d.Node(1)->childCount(), 1);

        // This delete gets no queued answer and the device is removed; both boxes are recorded,
        // and the second is checked here.
        d.Click(CNodeBaseDlg::IDC_DELETE); // answered Yes
        QCOMPARE(recorder.Messages().size(), size_t(2));
        const RecordedMessage& box = recorder.Messages()[1];
        QCOMPARE(box.strText, std::string("Удалить устройство \"Стенд\" (узел учета \"Лаборатория\")?"));
        QCOMPARE(box.strCaption, std::string("Удаление"));
        QVERIFY(box.icon == MsgIcon::Question && box.buttons == MsgButtons::YesNo);
        QVERIFY(list.GetAt(1)->m_Devices.empty());
        QCOMPARE(d.Node(1)->childCount(), 0);
        // A node left with no devices loses its expand indicator.
        QCOMPARE(d.Node(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        // The selection moved to the node, and the buttons and panel with it.
        QCOMPARE(d.pTree->currentItem(), d.Node(1));
        QCOMPARE(d.dlg.m_nSelKind, int(CNodeBaseDlg::kindNode));
        QVERIFY(d.Panel().startsWith(QStringLiteral("Имя: Лаборатория\r\n")));
    }

    // Deleting node 0 moves the old node 1 to position 0, and that item becomes current.
    void DeletingANodeSelectsItsNeighbour()
    {
        CMessageRecorder recorder;
        CNodeList list;
        FillSampleBase(list);
        Dlg d(list);
        d.pTree->setCurrentItem(d.Node(0));
        d.Click(CNodeBaseDlg::IDC_DELETE);
        // A node's question names only the node, while a device's question also names its node.
        QCOMPARE(recorder.Messages()[0].strText, std::string("Удалить узел учета \"Котельная\"?"));
        QCOMPARE(list.GetCount(), 2);
        QCOMPARE(d.pRoot->childCount(), 2);
        QCOMPARE(d.pTree->currentItem(), d.Node(0));
        QVERIFY(d.Panel().startsWith(QStringLiteral("Имя: Лаборатория\r\n")));
        // Deleting the second device of a node leaves the first selected and shown.
        d.pTree->setCurrentItem(d.Device(1, 1));
        d.Click(CNodeBaseDlg::IDC_DELETE);
        QCOMPARE(d.pTree->currentItem(), d.Device(1, 0));
        QVERIFY(d.Panel().startsWith(QStringLiteral("Имя: Корректор А\r\n")));
    }

    // Node 1 is marked chosen so the test can check that an edit keeps the flag.
    void RenameShowsInTheTreeAtOnce()
    {
        CNodeList list;
        FillSampleBase(list);
        list.GetAt(1)->m_Info.bChosen = 1;
        list.GetAt(1)->m_Info.nReserved = 0;
        Dlg d(list);
        d.pTree->setCurrentItem(d.Node(1));
        OnNextModal<CNodeEditDlg>([](CNodeEditDlg* pEdit) {
            // Editing an existing node opens the dialog with m_bNew false.
            QVERIFY(!pEdit->m_bNew);
            DlgItem<QLineEdit>(pEdit, CNodeEditDlg::IDC_NAME)->setText(QStringLiteral("Лаборатория 2"));
            pEdit->accept();
        });
        d.Click(CNodeBaseDlg::IDC_EDIT);
        QCOMPARE(d.Node(1)->text(0), QStringLiteral("Лаборатория 2"));
        QCOMPARE(Name(list.GetAt(1)->m_Info.szName), std::string("Лаборатория 2"));
        // The edit keeps the chosen flag of the node it replaces.
        QCOMPARE(list.GetAt(1)->m_Info.bChosen, 1);
        // The panel follows only the next selection change.
        QVERIFY(d.Panel().startsWith(QStringLiteral("Имя: Лаборатория\r\n")));

        // A device edit replaces the device and its item text; Cancel changes nothing.
        d.pTree->setCurrentItem(d.Device(2, 0));
        OnNextModal<CDeviceEditDlg>([](CDeviceEditDlg* pEdit) {
            DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_NAME)->setText(QStringLiteral("Другое имя"));
            pEdit->reject();
        });
        d.Click(CNodeBaseDlg::IDC_EDIT);
        // Rejecting leaves both the item text and the stored device as they were.
        QCOMPARE(d.Device(2, 0)->text(0), QStringLiteral("Корректор А"));
        OnNextModal<CDeviceEditDlg>([](CDeviceEditDlg* pEdit) {
            QVERIFY(pEdit->m_bIpEnabled);
            DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_PORT)->setText(QStringLiteral("5020"));
            pEdit->accept();
        });
        d.Click(CNodeBaseDlg::IDC_EDIT);
        QCOMPARE(Name(list.GetAt(2)->m_Devices[0].szPort), std::string("5020"));
        // Only the port changed; the address came through the dialog unchanged.
        QCOMPARE(Name(list.GetAt(2)->m_Devices[0].szIpAddress), std::string("192.168.1.5"));
    }

    // With a node selected, Add opens the device edit dialog for that node. The new device goes
    // last, the node expands and the node stays current.
    void AddingADeviceExpandsItsNode()
    {
        CNodeList list;
        FillSampleBase(list);
        Dlg d(list);
        d.pTree->setCurrentItem(d.Node(2));
        OnNextModal<CDeviceEditDlg>([](CDeviceEditDlg* pEdit) {
            QVERIFY(pEdit->m_bIpEnabled);
            DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_NAME)->setText(QStringLiteral("Третий"));
            DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_NET_NUMBER)->setText(QStringLiteral("5"));
            DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_PORT)->setText(QStringLiteral("502"));
            DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_IP_ADDRESS)->setText(QStringLiteral("10.1.2.3"));
            pEdit->accept();
        });
        d.Click(CNodeBaseDlg::IDC_ADD);
        QCOMPARE(list.GetAt(2)->m_Devices.size(), size_t(3));
        QCOMPARE(Name(list.GetAt(2)->m_Devices[2].szIpAddress), std::string("10.1.2.3"));
        QCOMPARE(d.Device(2, 2)->text(0), QStringLiteral("Третий"));
        QVERIFY(d.Node(2)->isExpanded());
        QCOMPARE(d.pTree->currentItem(), d.Node(2));
    }

    // OK with device (2,1) selected clears every other node's flag and, inside node 2 only, moves
    // the device flag to device 1. Device flags of other nodes are left alone.
    void ChoosingInAnotherNodeMovesTheNodeFlagsOnly()
    {
        CNodeList list;
        FillSampleBase(list);
        list.GetAt(0)->m_Info.bChosen = 1;
        list.GetAt(0)->m_Devices[1].bChosen = 1;
        list.GetAt(2)->m_Devices[0].bChosen = 1;
        Dlg d(list);
        d.pTree->setCurrentItem(d.Device(2, 1));
        d.Click(1);
        QCOMPARE(d.dlg.result(), int(QDialog::Accepted));
        QCOMPARE(list.GetAt(0)->m_Info.bChosen, 0);
        QCOMPARE(list.GetAt(1)->m_Info.bChosen, 0);
        QCOMPARE(list.GetAt(2)->m_Info.bChosen, 1);
        QCOMPARE(list.GetAt(0)->m_Devices[1].bChosen, 1); // left as it was
        QCOMPARE(list.GetAt(2)->m_Devices[0].bChosen, 0);
        QCOMPARE(list.GetAt(2)->m_Devices[1].bChosen, 1);
        // m_ChosenNode and m_ChosenDevice hold copies of the chosen pair with their flags set.
        QCOMPARE(Name(list.m_ChosenNode.szName), std::string("ГРС"));
        QCOMPARE(list.m_ChosenNode.bChosen, 1);
        QCOMPARE(Name(list.m_ChosenDevice.szName), std::string("Корректор Б"));
        QCOMPARE(list.m_ChosenDevice.bChosen, 1);

        // Reopened, the dialog shows the same device.
        Dlg again(list);
        QCOMPARE(again.pTree->currentItem(), again.Device(2, 1));
    }
};

QTEST_MAIN(CNodeBaseDlgTest)
#include "node_base_dlg_uitest.moc"
