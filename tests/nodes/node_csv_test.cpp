// The node base as a spreadsheet table: written and read back unchanged, each rule of
// the node and device dialogs applied to a line, and a table with any fault refused whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "nodes/NodeCsv.h"
#include "nodes/NodeRecord.h"

namespace {

// The nine column names end in CRLF. The reader checks this row first and the writer emits it.
const std::string kHeader =
    "Узел учета,Тип соединения,Телефон,Примечание узла,Прибор,Сетевой номер,IP адрес,IP порт,Примечание прибора\r\n";

// A table in the form the program writes: every kind of node, a node without devices,
// fields that need quotes.
const std::string kTable = kHeader + "Котельная №1,прямое,,\"ул. Ленина, 5\",Корректор,1,,,\r\n"
                                     "Котельная №1,прямое,,\"ул. Ленина, 5\",Корректор 2,012,,,\"кран \"\"А\"\"\"\r\n"
                                     "ГРП,модем,+7w8123,,ТВ-1,255,,,\r\n"
                                     "Сеть,IP network(TCP),,,К1,1,10.0.0.1,502,\r\n"
                                     "Сеть UDP,IP network(UDP),,,К2,7,192.168.1.20,4001,\r\n"
                                     "Пустой,прямое,,,,,,,\r\n";

// Builds a reader over the list and returns its verdict. Any problems found are appended to
// faults.
bool ReadTable(const std::string& strText, CNodeList& list, std::vector<NodeCsvFault>& faults)
{
    CNodeTableReader reader(list);
    return reader.ReadTable(strText, faults);
}

// One line per fault, for the failure messages of the assertions.
std::string FaultsText(const std::vector<NodeCsvFault>& faults)
{
    std::string strOut;
    for (const NodeCsvFault& fault : faults)
        strOut += NodeCsvFaultText(fault) + "\n";
    return strOut;
}

} // namespace

// The two Котельная №1 rows join into one node of two devices, and the Пустой row with empty
// device fields gives a node with none. That makes five nodes.
TEST(NodeCsv, ATableReadsIntoTheBaseAndWritesBackTheSame)
{
    CNodeList list;
    std::vector<NodeCsvFault> faults;
    ASSERT_TRUE(ReadTable(kTable, list, faults)) << FaultsText(faults);
    ASSERT_EQ(list.GetCount(), 5);
    const CNodeRecord& first = *list.GetAt(0);
    // The note was quoted because of its comma, and it reads back without quotes.
    EXPECT_EQ(NodeFieldText(first.m_Info.szNote), "ул. Ленина, 5");
    ASSERT_EQ(first.m_Devices.size(), 2u);
    // The net number is kept as text, so the leading zero survives.
    EXPECT_EQ(NodeFieldText(first.m_Devices[1].szNetNumber), "012");
    EXPECT_EQ(NodeFieldText(first.m_Devices[1].szNote), "кран \"А\"");
    EXPECT_EQ(NodeFieldText(list.GetAt(2)->m_Devices[0].szPort), "502");
    EXPECT_TRUE(list.GetAt(4)->m_Devices.empty());
    // Writing the list back must reproduce the table exactly, quoting included.
    EXPECT_EQ(NodeBaseToCsv(list), kTable);

    // Through the file and back: byte for byte the same table.
    CNodeList again;
    std::string strError;
    ASSERT_TRUE(CNodeBase::Parse(CNodeBase::Serialize(list), again, strError)) << strError;
    EXPECT_EQ(NodeBaseToCsv(again), kTable);
}

// All of these must be accepted: the byte order mark, semicolons, LF endings, an all-empty row and
// an empty line. Rows of node А also join across row Б, giving two nodes.
TEST(NodeCsv, WhatASpreadsheetWritesIsRead)
{
    // A byte order mark, semicolons, LF line ends, blank rows, rows of one node apart.
    const std::string strText = "\xEF\xBB\xBFУзел учета;Тип соединения;Телефон;Примечание узла;Прибор;Сетевой номер;"
                                "IP адрес;IP порт;Примечание прибора\n"
                                "А;прямое;;;К1;1;;;\n"
                                ";;;;;;;;\n"
                                "\n"
                                "Б;прямое;;;К1;2;;;\n"
                                "А;прямое;;;К2;3;;;\"с ; точкой\"\n";
    CNodeList list;
    std::vector<NodeCsvFault> faults;
    ASSERT_TRUE(ReadTable(strText, list, faults)) << FaultsText(faults);
    ASSERT_EQ(list.GetCount(), 2);
    ASSERT_EQ(list.GetAt(0)->m_Devices.size(), 2u);
    // A semicolon inside quotes is data, not a separator.
    EXPECT_EQ(NodeFieldText(list.GetAt(0)->m_Devices[1].szNote), "с ; точкой");
}

TEST(NodeCsv, EveryFaultIsNamedByLineAndFieldAndNothingIsRead)
{
    struct Case
    {
        std::string strRow;
        int nColumn; // -1: the line as a whole
        const char* pszText;
    };
    // A net number with a leading blank is refused here. The reader does not trim blanks as the
    // dialog's paste filter does.
    const Case cases[] = {
        {",прямое,,,К,1,,,", ncNodeName, "поле обязательно"},
        {"Узел,радио,,,К,1,,,", ncConnType, "не тип соединения"},
        {"Узел,модем,,,К,1,,,", ncPhone, "при телефонном соединении"},
        {"Узел,модем,8-812,,К,1,,,", ncPhone, "допустимы только цифры"},
        {"Узел,прямое,,\x01,К,1,,,", ncNodeNote, "без управляющих символов"},
        {"Узел,прямое,,,☃,1,,,", ncDeviceName, "кодировки cp1251"},
        {"Узел,прямое,,,,1,,,", ncDeviceName, "поле обязательно"},
        {"Узел,прямое,,,К,,,,", ncNetNumber, "поле обязательно"},
        {"Узел,прямое,,,К,256,,,", ncNetNumber, "0 - 255"},
        {"Узел,прямое,,,К, 1,,,", ncNetNumber, "0 - 255"},
        {"Узел,IP network(TCP),,,К,1,10.0.0.1,0,", ncIpPort, "1 - 65535"},
        {"Узел,IP network(TCP),,,К,1,10.0.0.1,65536,", ncIpPort, "1 - 65535"},
        {"Узел,IP network(UDP),,,К,1,10.0.0.01,502,", ncIpAddress, "адрес IPv4"},
        {"Узел,IP network(UDP),,,К,1,,502,", ncIpAddress, "адрес IPv4"},
        {"Узел,прямое,,,К,1,адрес,,", ncIpAddress, "цифры и точки"},
        {std::string(50, 'x') + ",прямое,,,К,1,,,", ncNodeName, "не больше 49 символов"},
        {"Узел,прямое,,,К,1,,,\"две\r\nстроки\"", ncDeviceNote, "без управляющих символов"},
        {"Узел,прямое,,,К,1,,", -1, "полей 8, а должно быть 9"},
    };
    for (const Case& c : cases)
    {
        const std::string& strRow = c.strRow;
        CNodeList list;
        std::vector<NodeCsvFault> faults;
        // A good line before the bad one: it must not be read either.
        EXPECT_FALSE(ReadTable(kHeader + "Хороший,прямое,,,К,1,,,\r\n" + strRow + "\r\n", list, faults)) << strRow;
        ASSERT_EQ(faults.size(), 1u) << strRow << "\n" << FaultsText(faults);
        EXPECT_EQ(faults[0].nLine, 3) << strRow;
        EXPECT_EQ(faults[0].nColumn, c.nColumn) << strRow;
        EXPECT_NE(faults[0].strText.find(c.pszText), std::string::npos) << strRow << ": " << faults[0].strText;
        EXPECT_EQ(list.GetCount(), 0) << strRow;
    }
}

// The list already holds one node. A refused table must leave it exactly as it was.
TEST(NodeCsv, AllFaultsOfATableAreNamedAndTheListIsKept)
{
    CNodeList list;
    list.AddNew();
    SetNodeFieldText(list.GetAt(0)->m_Info.szName, "Прежний");
    const std::string strText = kHeader + "А,прямое,,,К,1,,,\r\n"
                                          "А,модем,123,,К2,2,,,\r\n" // the node's fields differ from line 2
                                          "Б,прямое,,,К,300,,,\r\n"  // net number
                                          "\"В,прямое,,,К,1,,,\r\n"; // a quote left open
    std::vector<NodeCsvFault> faults;
    // With a quote left open, only that fault is reported, and the row faults before it are not.
    EXPECT_FALSE(ReadTable(strText, list, faults));
    ASSERT_EQ(faults.size(), 1u) << FaultsText(faults);
    EXPECT_EQ(NodeCsvFaultText(faults[0]), "строка 5: кавычка не закрыта до конца файла");

    faults.clear();
    EXPECT_FALSE(ReadTable(strText.substr(0, strText.rfind("\"В")), list, faults));
    EXPECT_EQ(FaultsText(faults), "строка 3, поле \"Тип соединения\": \"модем\" отличается от строки 2 того же узла "
                                  "(\"прямое\")\n"
                                  "строка 3, поле \"Телефон\": \"123\" отличается от строки 2 того же узла (\"\")\n"
                                  "строка 4, поле \"Сетевой номер\": \"300\": ожидается число 0 - 255\n");
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(NodeFieldText(list.GetAt(0)->m_Info.szName), "Прежний");

    // The header and the encoding are checked before any row.
    faults.clear();
    EXPECT_FALSE(ReadTable("Узел,Прибор\r\nА,К\r\n", list, faults));
    EXPECT_EQ(faults.at(0).nLine, 1);
    faults.clear();
    EXPECT_FALSE(ReadTable(kHeader + "\xCA\xEE\xF2,прямое,,,К,1,,,\r\n", list, faults)); // cp1251, not UTF-8
    EXPECT_NE(FaultsText(faults).find("UTF-8"), std::string::npos);
    faults.clear();
    // Empty text is refused too, and the list keeps its one node.
    EXPECT_FALSE(ReadTable("", list, faults));
    EXPECT_EQ(list.GetCount(), 1);
}
