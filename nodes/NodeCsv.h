#pragma once
// The node base as a table for spreadsheets: UTF-8, a header row, one row per device
// with its node's fields repeated, and one row with empty device fields for a node
// without devices. Fields are those of the node and device dialogs, under the same
// rules: a table is read whole or not at all, each fault named by line and column.

#include <map>
#include <string>
#include <vector>

#include "nodes/NodeList.h"

enum NodeCsvColumn
{
    ncNodeName,
    ncConnType,
    ncPhone,
    ncNodeNote,
    ncDeviceName,
    ncNetNumber,
    ncIpAddress,
    ncIpPort,
    ncDeviceNote,
    ncColumnCount,
};

// The column's name in the header.
const char* NodeCsvColumnName(int nColumn);

struct NodeCsvFault
{
    int nLine = 0;    // line of the table (1 is the header); 0: not of a line
    int nColumn = -1; // NodeCsvColumn; -1: the line as a whole
    std::string strText;
};
// "строка N, поле "<column>": <text>" and the like, for the console.
std::string NodeCsvFaultText(const NodeCsvFault& fault);

// The table of a list: comma-separated, RFC 4180 quoting, CRLF line ends.
std::string NodeBaseToCsv(const CNodeList& list);

// Rows into a list, each checked as the dialogs check their fields on OK. Rows with
// the same node name are one node, whose fields must then agree.
class CNodeTableReader
{
public:
    explicit CNodeTableReader(CNodeList& list) : m_List(list) {}

    // A whole table: the header (comma or semicolon separated, as a spreadsheet writes
    // it, a byte order mark allowed), then the rows. Every line is checked; false with
    // every fault when any is wrong, and the list is left as it was.
    bool ReadTable(const std::string& strText, std::vector<NodeCsvFault>& faults);
    // One row of fields (ncColumnCount of them) onto the list, as line nLine; false with
    // its faults, and nothing added then. A node the list holds already takes a device;
    // a row that adds nothing (the node is there, no device) is a fault.
    bool AddRow(int nLine, const std::vector<std::string>& fields, std::vector<NodeCsvFault>& faults);

private:
    CNodeList& m_List;
    std::map<const CNodeRecord*, int> m_NodeLines; // the line that brought each node
};
