// The node and device edit dialogs: typing filters, required fields, the duplicate
// name, the connection types and the IP address and port of IP network devices.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

#include "platform/qt/CtrlId.h"
#include "tests/nodes/NodeDlgFixture.h"
#include "tests/support/qt/MessageRecorder.h"
#include "window/nodes/DeviceEditDlg.h"
#include "window/nodes/NodeEditDlg.h"

namespace {

// Returns the text held in a fixed node field, for comparing with expected strings.
std::string Text(const char (&field)[kNodeTextSize])
{
    return NodeFieldText(field);
}

// Makes nCount copies of the UTF-8 text, used to build fields up to the 49-letter limit and past
// it.
QString Repeat(const char* psz, int nCount)
{
    return QString::fromUtf8(psz).repeated(nCount);
}

// "node" gives a new-node dialog with no list, over a modem node. Anything else gives an empty
// device in a TCP node, so its address and port fields are enabled.
std::unique_ptr<QDialog> MakeDialog(const QString& strKind)
{
    if (strKind == "node")
        return std::make_unique<CNodeEditDlg>(nullptr, true, MakeNode("", node_text::kModem));
    return std::make_unique<CDeviceEditDlg>(DeviceInfo{}, MakeNode("", node_text::kTcp));
}

} // namespace

class CNodeEditDlgTest : public QObject
{
    Q_OBJECT
private slots:
    // Pasted text (a whole new text at once) and typed text (a key at the caret).
    void Filters_data()
    {
        // strDialog is passed to MakeDialog, and nId is the control id of the line edit under
        // test.
        QTest::addColumn<QString>("strDialog");
        QTest::addColumn<int>("nId");
        QTest::addColumn<QString>("strBefore"); // in the field, caret at the end
        QTest::addColumn<QString>("strTyped");
        QTest::addColumn<QString>("strPasted");
        QTest::addColumn<QString>("strAfter");
        // s49 fills a field to its limit, so the 50th letter typed must be dropped.
        const QString s49 = Repeat("ж", 49);
        QTest::newRow("node name: 50th typed") << "node" << 1075 << s49 << "z"
                                               << "" << s49;
        QTest::newRow("node note: 50th typed") << "node" << 1077 << s49 << "x"
                                               << "" << s49;
        // A paste longer than the limit keeps its first 49 characters and is not refused whole.
        QTest::newRow("node name: 60 pasted") << "node" << 1075 << ""
                                              << "" << Repeat("ab", 30) << Repeat("ab", 30).left(49);
        QTest::newRow("telephone: 50th typed") << "node" << 1076 << Repeat("1", 49) << "2"
                                               << "" << Repeat("1", 49);
        // In the telephone field a paste is cut at the first character the field does not allow,
        // so everything from "(" on is lost.
        QTest::newRow("telephone: cut at (") << "node" << 1076 << ""
                                             << ""
                                             << "8(812)555"
                                             << "8";
        QTest::newRow("telephone: all allowed") << "node" << 1076 << ""
                                                << ""
                                                << "+7,w123W"
                                                << "+7,w123W";
        // In a name, a character with no cp1251 form is dropped alone and the rest is kept, unlike
        // the telephone cut.
        QTest::newRow("name: no cp1251 form") << "node" << 1075 << ""
                                              << ""
                                              << "Узел\u4e2d1"
                                              << "Узел1";
        QTest::newRow("device name: 50th typed") << "device" << 1005 << s49 << "z"
                                                 << "" << s49;
        QTest::newRow("device note: 50th typed") << "device" << 1077 << s49 << "z"
                                                 << "" << s49;
        // The net number is also cut at the first letter, so "34" after it is lost.
        QTest::newRow("net number: letter") << "device" << 1078 << ""
                                            << ""
                                            << "12a34"
                                            << "12";
        // Typing checks the value: a key that would make 256 is refused, while 255 is let through.
        QTest::newRow("net number: 256 typed") << "device" << 1078 << "25"
                                               << "6"
                                               << ""
                                               << "25";
        QTest::newRow("net number: 255 typed") << "device" << 1078 << "25"
                                               << "5"
                                               << ""
                                               << "255";
        QTest::newRow("net number: zeros kept") << "device" << 1078 << ""
                                                << ""
                                                << "0000000"
                                                << "0000000";
        // The length limit still holds for a field of zeros: 50 become 49.
        QTest::newRow("net number: 50 zeros") << "device" << 1078 << ""
                                              << "" << Repeat("0", 50) << Repeat("0", 49);
        QTest::newRow("port: cut at letter") << "device" << 1043 << ""
                                             << ""
                                             << "50x2"
                                             << "50";
        // The port range is not checked while typing. The OK rules refuse 65536 only when the
        // dialog is accepted.
        QTest::newRow("port: 99999 kept while typing") << "device" << 1043 << ""
                                                       << ""
                                                       << "99999"
                                                       << "99999";
        QTest::newRow("address: letters") << "device" << 1042 << ""
                                          << ""
                                          << "10.0.0.1a"
                                          << "10.0.0.1";
        // Pasted with what surrounded it: a run of control characters between words is
        // one space, at the ends it goes; blanks around numbers go.
        QTest::newRow("node name: pasted lines") << "node" << 1075 << ""
                                                 << ""
                                                 << "Котельная\n№2\t\r\n"
                                                 << "Котельная №2";
        QTest::newRow("node name: tab and CR LF") << "node" << 1075 << ""
                                                  << ""
                                                  << "Кот\tА\r\nБ"
                                                  << "Кот А Б";
        // The literal is split so that b is not taken into the hex escape \x01. The DEL with the
        // space after it leaves a single space.
        QTest::newRow("device note: control chars") << "device" << 1077 << ""
                                                    << ""
                                                    << "a\x01"
                                                       "b\x7f c"
                                                    << "a b c";
        QTest::newRow("address: blanks around") << "device" << 1042 << ""
                                                << ""
                                                << " 10.0.0.1\n"
                                                << "10.0.0.1";
        // A no-break space counts as a blank and goes too.
        QTest::newRow("port: blanks around") << "device" << 1043 << ""
                                             << ""
                                             << "\u00a0502 "
                                             << "502";
        QTest::newRow("telephone: blanks around") << "node" << 1076 << ""
                                                  << ""
                                                  << "\t+78125551234 "
                                                  << "+78125551234";
        QTest::newRow("net number: blank before") << "device" << 1078 << ""
                                                  << ""
                                                  << " 7"
                                                  << "7";
    }

    // setText puts in the starting text, keyClicks types at the caret after it, and a second
    // setText stands for a paste. Each row uses either typing or pasting.
    void Filters()
    {
        QFETCH(QString, strDialog);
        QFETCH(int, nId);
        QFETCH(QString, strBefore);
        QFETCH(QString, strTyped);
        QFETCH(QString, strPasted);
        QFETCH(QString, strAfter);
        std::unique_ptr<QDialog> pDlg = MakeDialog(strDialog);
        pDlg->show();
        QLineEdit* pEdit = DlgItem<QLineEdit>(pDlg.get(), nId);
        QVERIFY(pEdit);
        pEdit->setFocus();
        pEdit->setText(strBefore);
        if (!strTyped.isEmpty())
            QTest::keyClicks(pEdit, strTyped);
        if (!strPasted.isEmpty())
            pEdit->setText(strPasted);
        QCOMPARE(pEdit->text(), strAfter);
    }

    // The dialog is accepted without being shown. The 60-letter name still reaches the record cut
    // to 49 letters, and the net number keeps its zeros.
    void FilteredFieldsReachTheRecord()
    {
        CDeviceEditDlg dlg(DeviceInfo{}, MakeNode("", node_text::kDirect));
        DlgItem<QLineEdit>(&dlg, 1005)->setText(Repeat("ж", 60));
        DlgItem<QLineEdit>(&dlg, 1078)->setText(QStringLiteral("0000000"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Text(dlg.m_EditDevice.szName), Repeat("ж", 49).toStdString());
        QCOMPARE(Text(dlg.m_EditDevice.szNetNumber), std::string("0000000"));
    }

    // nType is the type list index: 0 is прямое and 1 is модем, as ConnectionTypesAreKept shows.
    // An empty message means the dialog must accept.
    void NodeOkRules_data()
    {
        QTest::addColumn<bool>("bNew");
        QTest::addColumn<QString>("strName");
        QTest::addColumn<int>("nType");
        QTest::addColumn<QString>("strPhone");
        QTest::addColumn<QString>("strMessage"); // empty: accepted
        QTest::newRow("no name") << true << "" << 0 << ""
                                 << "Обязательно должно быть заполнено поле 'Название узла учета'!";
        QTest::newRow("modem without telephone")
            << false << "Узел" << 1 << ""
            << "При телефонном соединении обязательно должно быть заполнено поле 'Телефон'!";
        QTest::newRow("direct without telephone") << false << "Узел" << 0 << ""
                                                  << "";
        // The taken-name check runs only for a new node and is case-sensitive, so грс and an
        // edited ГРС both pass.
        QTest::newRow("new node, taken name") << true << "ГРС" << 0 << ""
                                              << "Узел учета с именем ГРС уже существует в базе данных! Измените имя!";
        QTest::newRow("new node, name differs in case") << true << "грс" << 0 << ""
                                                        << "";
        QTest::newRow("edited node, taken name") << false << "ГРС" << 0 << ""
                                                 << "";
        // Percent signs are stored as typed, and no message box appears.
        QTest::newRow("name with a percent sign") << true << "Узел %s %d" << 1 << "123"
                                                  << "";
    }

    // The sample base is passed so that the new-node check can find ГРС.
    void NodeOkRules()
    {
        QFETCH(bool, bNew);
        QFETCH(QString, strName);
        QFETCH(int, nType);
        QFETCH(QString, strPhone);
        QFETCH(QString, strMessage);
        CMessageRecorder recorder;
        CNodeList list;
        FillSampleBase(list);
        // The dialog is built with Edit dialogs' starting data, and the fields are filled below
        // before accepting.
        CNodeEditDlg dlg(&list, bNew, MakeNode("", node_text::kDirect));
        dlg.show();
        DlgItem<QLineEdit>(&dlg, 1075)->setText(strName);
        DlgItem<QComboBox>(&dlg, 1001)->setCurrentIndex(nType);
        DlgItem<QLineEdit>(&dlg, 1076)->setText(strPhone);
        dlg.accept();
        if (strMessage.isEmpty())
        {
            QVERIFY(recorder.Messages().empty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(Text(dlg.m_EditNode.szName), strName.toStdString());
            return;
        }
        QCOMPARE(recorder.Messages().size(), size_t(1));
        QCOMPARE(QString::fromStdString(recorder.Messages()[0].strText), strMessage);
        QCOMPARE(recorder.Messages()[0].strCaption, std::string("Информация"));
        QVERIFY(recorder.Messages()[0].icon == MsgIcon::Information);
        // A refused OK leaves the dialog open with the typed name in place.
        QVERIFY(dlg.isVisible());
        QCOMPARE(DlgItem<QLineEdit>(&dlg, 1075)->text(), strName); // the input stays
    }

    // The list offers all four types; each one opens as stored and comes back unchanged.
    void ConnectionTypesAreKept_data()
    {
        // Stored text goes in, the shown index and the telephone state are checked, and strKept is
        // what accept writes back.
        QTest::addColumn<QString>("strStored");
        QTest::addColumn<int>("nShown");
        QTest::addColumn<bool>("bPhoneEnabled");
        QTest::addColumn<QString>("strKept");
        QTest::newRow("direct") << "прямое" << 0 << false << "прямое";
        QTest::newRow("modem") << "модем" << 1 << true << "модем";
        QTest::newRow("udp") << "IP network(UDP)" << 2 << false << "IP network(UDP)";
        QTest::newRow("tcp") << "IP network(TCP)" << 3 << false << "IP network(TCP)";
        // Empty or unknown text, including a type that differs only in case, shows index 0 and is
        // saved as прямое.
        QTest::newRow("empty") << "" << 0 << false << "прямое";
        QTest::newRow("unknown") << "ip network(tcp)" << 0 << false << "прямое";
    }

    void ConnectionTypesAreKept()
    {
        QFETCH(QString, strStored);
        QFETCH(int, nShown);
        QFETCH(bool, bPhoneEnabled);
        QFETCH(QString, strKept);
        CNodeList list;
        CNodeEditDlg dlg(&list, false, MakeNode("Узел", strStored.toUtf8().constData(), "555"));
        QComboBox* pType = DlgItem<QComboBox>(&dlg, 1001);
        QCOMPARE(pType->count(), 4);
        QCOMPARE(pType->currentIndex(), nShown);
        QCOMPARE(DlgItem<QLineEdit>(&dlg, 1076)->isEnabled(), bPhoneEnabled);
        // The telephone text is kept even while its field is disabled.
        QCOMPARE(DlgItem<QLineEdit>(&dlg, 1076)->text(), QStringLiteral("555"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(Text(dlg.m_EditNode.szConnType)), strKept);
        QCOMPARE(Text(dlg.m_EditNode.szPhone), std::string("555"));
    }

    // Switching the type only enables or disables the telephone field, and its text survives.
    void TelephoneFollowsTheType()
    {
        CNodeEditDlg dlg(nullptr, true, MakeNode("Узел", node_text::kModem, "123"));
        QLineEdit* pPhone = DlgItem<QLineEdit>(&dlg, 1076);
        QComboBox* pType = DlgItem<QComboBox>(&dlg, 1001);
        QVERIFY(pPhone->isEnabled());
        pType->setCurrentIndex(0);
        QVERIFY(!pPhone->isEnabled());
        QCOMPARE(pPhone->text(), QStringLiteral("123"));
        pType->setCurrentIndex(3);
        QVERIFY(!pPhone->isEnabled());
        pType->setCurrentIndex(1);
        QVERIFY(pPhone->isEnabled());
    }

    void DeviceOkRules_data()
    {
        QTest::addColumn<QString>("strType");
        QTest::addColumn<QString>("strName");
        QTest::addColumn<QString>("strNet");
        QTest::addColumn<QString>("strPort");
        QTest::addColumn<QString>("strAddress");
        // Missing fields use the caption Информация, while value checks use Контроль значений.
        QTest::addColumn<QString>("strCaption"); // empty: accepted
        QTest::addColumn<QString>("strMessage");
        const QString info = QStringLiteral("Информация");
        const QString check = QStringLiteral("Контроль значений");
        const QString badAddress = QStringLiteral(
            "Значение поля \"IP адрес\" должно быть адресом IPv4: четыре числа 0 - 255, разделенные точками!");
        QTest::newRow("no name") << "модем"
                                 << ""
                                 << "1"
                                 << ""
                                 << "" << info << "Обязательно должно быть заполнено поле 'Название'!";
        // A modem node's device has no IP fields, so only the name and net number are checked.
        QTest::newRow("no net number") << "модем"
                                       << "К"
                                       << ""
                                       << ""
                                       << "" << info << "Обязательно должно быть заполнено поле 'Сетевой номер'!";
        QTest::newRow("tcp: port 0") << "IP network(TCP)"
                                     << "К"
                                     << "1"
                                     << "0"
                                     << "10.0.0.1" << check
                                     << "Значение поля \"IP порт\" должно находиться в пределах 1 - 65535!";
        // The port label in the message follows the node type: UDP порт for UDP, IP порт for TCP.
        QTest::newRow("udp: port 65536") << "IP network(UDP)"
                                         << "К"
                                         << "1"
                                         << "65536"
                                         << "10.0.0.1" << check
                                         << "Значение поля \"UDP порт\" должно находиться в пределах 1 - 65535!";
        QTest::newRow("tcp: no port") << "IP network(TCP)"
                                      << "К"
                                      << "1"
                                      << ""
                                      << "10.0.0.1" << check
                                      << "Значение поля \"IP порт\" должно находиться в пределах 1 - 65535!";
        // The address must be four dot-separated numbers 0 - 255, with no leading zeros, no
        // trailing dot and no empty value.
        QTest::newRow("tcp: 300 in a part") << "IP network(TCP)"
                                            << "К"
                                            << "1"
                                            << "502"
                                            << "10.0.0.300" << check << badAddress;
        QTest::newRow("tcp: three parts") << "IP network(TCP)"
                                          << "К"
                                          << "1"
                                          << "502"
                                          << "10.0.1" << check << badAddress;
        QTest::newRow("tcp: leading zero") << "IP network(TCP)"
                                           << "К"
                                           << "1"
                                           << "502"
                                           << "10.0.0.010" << check << badAddress;
        QTest::newRow("tcp: empty address") << "IP network(TCP)"
                                            << "К"
                                            << "1"
                                            << "502"
                                            << "" << check << badAddress;
        QTest::newRow("tcp: trailing dot") << "IP network(TCP)"
                                           << "К"
                                           << "1"
                                           << "502"
                                           << "1.2.3.4." << check << badAddress;
        // Port 65535 and 255 in every part of the address are the upper bounds that pass.
        QTest::newRow("tcp: good") << "IP network(TCP)"
                                   << "К"
                                   << "1"
                                   << "65535"
                                   << "255.255.255.0"
                                   << ""
                                   << "";
        QTest::newRow("udp: good") << "IP network(UDP)"
                                   << "К"
                                   << "0"
                                   << "1"
                                   << "0.0.0.0"
                                   << ""
                                   << "";
    }

    void DeviceOkRules()
    {
        QFETCH(QString, strType);
        QFETCH(QString, strName);
        QFETCH(QString, strNet);
        QFETCH(QString, strPort);
        QFETCH(QString, strAddress);
        QFETCH(QString, strCaption);
        QFETCH(QString, strMessage);
        CMessageRecorder recorder;
        // The device is empty, and only the node's type decides whether the port and address are
        // checked.
        CDeviceEditDlg dlg(DeviceInfo{}, MakeNode("Узел", strType.toUtf8().constData()));
        dlg.show();
        DlgItem<QLineEdit>(&dlg, 1005)->setText(strName);
        DlgItem<QLineEdit>(&dlg, 1078)->setText(strNet);
        DlgItem<QLineEdit>(&dlg, 1043)->setText(strPort);
        DlgItem<QLineEdit>(&dlg, 1042)->setText(strAddress);
        dlg.accept();
        if (strCaption.isEmpty())
        {
            QVERIFY(recorder.Messages().empty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(QString::fromStdString(Text(dlg.m_EditDevice.szPort)), strPort);
            QCOMPARE(QString::fromStdString(Text(dlg.m_EditDevice.szIpAddress)), strAddress);
            return;
        }
        QCOMPARE(recorder.Messages().size(), size_t(1));
        QCOMPARE(QString::fromStdString(recorder.Messages()[0].strCaption), strCaption);
        QCOMPARE(QString::fromStdString(recorder.Messages()[0].strText), strMessage);
        // Both captions use the Information icon. After a refusal the dialog stays visible.
        QVERIFY(recorder.Messages()[0].icon == MsgIcon::Information);
        QVERIFY(dlg.isVisible());
    }

    // For a device of a node not reached by IP the address and port are out of sight
    // and come back exactly as stored, whatever they hold.
    void NonIpDeviceKeepsItsAddressAndPort()
    {
        // The stored address and port would fail the IP checks, so accepting proves they are not
        // checked here.
        CMessageRecorder recorder;
        DeviceInfo device = MakeDevice("К", "5", "not an address", "0");
        device.bChosen = 1;
        CDeviceEditDlg dlg(device, MakeNode("Узел", node_text::kModem));
        dlg.show();
        // A modem node's device gets the address and port fields hidden and the port disabled.
        QVERIFY(!dlg.m_bIpEnabled);
        QVERIFY(!DlgItem<QLineEdit>(&dlg, 1043)->isEnabled());
        QVERIFY(!DlgItem<QLineEdit>(&dlg, 1042)->isVisible());
        QVERIFY(!DlgItem<QLineEdit>(&dlg, 1043)->isVisible());
        DlgItem<QLineEdit>(&dlg, 1005)->setText(QStringLiteral("Новое"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(recorder.Messages().empty());
        QCOMPARE(Text(dlg.m_EditDevice.szName), std::string("Новое"));
        QCOMPARE(Text(dlg.m_EditDevice.szIpAddress), std::string("not an address"));
        QCOMPARE(Text(dlg.m_EditDevice.szPort), std::string("0"));
        // The chosen flag of the device passes through the edit unchanged.
        QCOMPARE(dlg.m_EditDevice.bChosen, 1);
    }
};

QTEST_MAIN(CNodeEditDlgTest)
#include "node_edit_dlg_uitest.moc"
