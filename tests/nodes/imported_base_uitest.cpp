// A node base made by kvelmar-batch base import from a spreadsheet table of 1,000
// devices, opened by the window's node base dialog: every node and device in the tree,
// a device's fields on the panel, and an edit dialog that takes the device as it is.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "nodes/NodeBase.h"
#include "platform/qt/CtrlId.h"
#include "tests/nodes/NodeDlgFixture.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "window/nodes/DeviceEditDlg.h"
#include "window/nodes/NodeBaseDlg.h"

class CImportedBaseTest : public QObject
{
    Q_OBJECT
private slots:
    void TheDialogOpensAThousandImportedDevices()
    {
        CTempDir dir;
        // The header names the nine columns in the order the import reads them, and CRLF ends each
        // row.
        std::string strTable = "Узел учета,Тип соединения,Телефон,Примечание узла,Прибор,Сетевой номер,IP адрес,"
                               "IP порт,Примечание прибора\r\n";
        for (int n = 0; n < 100; ++n)
            for (int d = 0; d < 10; ++d)
                strTable += "ГРП " + std::to_string(n + 1) + ",IP network(UDP),,,Корректор " + std::to_string(d + 1) +
                            "," + std::to_string(d) + ",10.1." + std::to_string(n) + "." + std::to_string(d + 1) + "," +
                            std::to_string(4001 + d) + ",\"шкаф \"\"" + std::to_string(d) + "\"\"\"\r\n";
        // Binary mode writes the CRLF endings as they are, with no newline translation.
        std::ofstream(dir.Path() + "/fleet.csv", std::ios::binary) << strTable;
        const std::string strBase = dir.Path() + "/NodeBase.dat";
        const std::string strCommand = std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch base import '" + dir.Path() +
                                       "/fleet.csv' --base '" + strBase + "' >/dev/null";
        // The import runs as a separate program, and it must exit with status 0 before the base
        // file it wrote is loaded.
        QCOMPARE(std::system(strCommand.c_str()), 0);

        CRecordingHost host;
        CNodeBase base;
        QVERIFY(base.Load(host, strBase));
        CNodeBaseDlg dlg(base.m_List);
        dlg.show();
        auto* pTree = DlgItem<QTreeWidget>(&dlg, CNodeBaseDlg::IDC_TREE);
        QTreeWidgetItem* pRoot = pTree->topLevelItem(0);
        // Rows that share a node name form one node, so the 1,000 rows give 100 node items of 10
        // devices each.
        QCOMPARE(pRoot->childCount(), 100);
        int nDevices = 0;
        for (int n = 0; n < pRoot->childCount(); ++n)
            nDevices += pRoot->child(n)->childCount();
        QCOMPARE(nDevices, 1000);

        // This is the last device of the last node, the row worked through above.
        QTreeWidgetItem* pDevice = pRoot->child(99)->child(9);
        pTree->setCurrentItem(pDevice);
        const QString strPanel = DlgItem<QLabel>(&dlg, CNodeBaseDlg::IDC_INFO)->text();
        QVERIFY2(strPanel.contains(QStringLiteral("Корректор 10")), qPrintable(strPanel));
        QVERIFY2(strPanel.contains(QStringLiteral("10.1.99.10")), qPrintable(strPanel));
        QVERIFY2(strPanel.contains(QStringLiteral("4010")), qPrintable(strPanel));

        // The device's edit dialog shows the imported fields and accepts them unchanged.
        const DeviceInfo before = base.m_List.GetAt(99)->m_Devices[9];
        // bSeen turns true only if the note field shows the imported note exactly, so a dialog
        // that never opens or shows another text fails the check below.
        bool bSeen = false;
        // The click does not return until the edit dialog closes, so this check must be queued
        // before the click; it reads the note and accepts while the dialog is open.
        OnNextModal<CDeviceEditDlg>([&bSeen](CDeviceEditDlg* pEdit) {
            bSeen = DlgItem<QLineEdit>(pEdit, CDeviceEditDlg::IDC_NOTE)->text() == QStringLiteral("шкаф \"9\"");
            pEdit->accept();
        });
        QTest::mouseClick(DlgItem<QPushButton>(&dlg, CNodeBaseDlg::IDC_EDIT), Qt::LeftButton);
        QVERIFY(bSeen);
        // Accepting without a change must leave the stored device the same byte for byte over the
        // whole struct, including any bytes after the end of each text.
        QCOMPARE(std::memcmp(&before, &base.m_List.GetAt(99)->m_Devices[9], sizeof(DeviceInfo)), 0);
    }
};

QTEST_MAIN(CImportedBaseTest)
#include "imported_base_uitest.moc"
