/*
 * Converts the node list to a CSV table and back. NodeBaseToCsv writes a header and then one row
 * per device, or one row for a node without devices. ReadTable strips a byte order mark, checks
 * the UTF-8, picks the separator from the header and splits rows with SplitCsv. It then checks the
 * header and passes each later row to AddRow of a reader working on a copy of the list. CRowCheck
 * gathers a row's faults, and m_NodeLines keeps the line that added each node so that later rows
 * that disagree can name it. The list is replaced only when no row had a fault.
 */
#include "nodes/NodeCsv.h"

#include "nodes/NodeFieldRules.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/Cp1251.h"
#include "platform/FormatText.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

const char* const kConnTypes[] = {node_text::kDirect, node_text::kModem, node_text::kUdp, node_text::kTcp};

// Quotes only fields holding a comma, semicolon, quote or line break, and doubles inner quotes.
// For example, a"b,c becomes "a""b,c". Semicolons are quoted too, so the text also reads back with
// ';' as the separator.
std::string CsvField(const std::string& strText)
{
    if (strText.find_first_of(",;\"\r\n") == std::string::npos)
        return strText;
    std::string strOut = "\"";
    for (char ch : strText)
    {
        if (ch == '"')
            strOut += '"';
        strOut += ch;
    }
    return strOut + "\"";
}

void AppendRow(std::string& strOut, const std::vector<std::string>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            strOut += ',';
        strOut += CsvField(fields[i]);
    }
    strOut += kLineEnd;
}

// A 0xFFFD result that used three bytes is taken as the character U+FFFD itself, whose UTF-8 form
// is three bytes long. A 0xFFFD result of any other length counts as a bad sequence.
bool IsUtf8(const std::string& strText)
{
    for (size_t nPos = 0; nPos < strText.size();)
    {
        const size_t nStart = nPos;
        if (NextUtf8CodePoint(strText, nPos) == 0xFFFD && nPos - nStart != 3)
            return false;
    }
    return true;
}

struct CsvRow
{
    // The line on which the row starts, so a quoted field that runs over several lines still
    // reports its first line.
    int nLine = 0;
    std::vector<std::string> fields;
};

// RFC 4180 with the given separator; a line end is LF or CRLF. Rows whose fields are all
// empty (a spreadsheet's blank lines) are left out. False at a quote left open.
bool SplitCsv(const std::string& strText, char chSep, std::vector<CsvRow>& rows, int& nOpenLine)
{
    int nLine = 1;
    // Each row starts with one empty field, so a separator opens the next field and text always
    // goes to back(). A row holding n separators therefore has n+1 fields.
    CsvRow row{1, {std::string()}};
    bool bQuoted = false;
    auto endRow = [&] {
        bool bEmpty = true;
        for (const std::string& strField : row.fields)
            bEmpty = bEmpty && strField.empty();
        if (!bEmpty)
            rows.push_back(std::move(row));
        // nLine has already been advanced past the line end, and past any newlines inside quotes,
        // so the next row gets its true line.
        row = CsvRow{nLine, {std::string()}};
    };
    for (size_t i = 0; i < strText.size(); ++i)
    {
        const char ch = strText[i];
        if (bQuoted)
        {
            // A doubled quote inside quotes adds one quote and skips the second. A single quote
            // closes the quoting, and any text after it stays in the same field, so "ab"c yields
            // abc.
            if (ch == '"' && i + 1 < strText.size() && strText[i + 1] == '"')
                row.fields.back() += strText[++i];
            else if (ch == '"')
                bQuoted = false;
            else
            {
                // Newlines inside a quoted field are counted so that later rows keep their true
                // line numbers.
                nLine += ch == '\n' ? 1 : 0;
                row.fields.back() += ch;
            }
        }
        else if (ch == '"')
            bQuoted = true;
        else if (ch == chSep)
            row.fields.emplace_back();
        else if (ch == '\n' || (ch == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n'))
        {
            i += ch == '\r' ? 1 : 0;
            ++nLine;
            endRow();
        }
        else
            row.fields.back() += ch;
    }
    if (bQuoted)
    {
        // Reports the line where the row holding the open quote began, not the end of the text.
        nOpenLine = row.nLine;
        return false;
    }
    // Keeps a last row that has no line end. The empty row that follows a final line end is
    // dropped by the blank check.
    endRow();
    return true;
}

bool IsConnType(const std::string& strType, const char* pszType)
{
    // An exact, case-sensitive match against the table's text for that type.
    return strType == pszType;
}

bool IsIpType(const std::string& strType)
{
    return IsConnType(strType, node_text::kUdp) || IsConnType(strType, node_text::kTcp);
}

// The node's fields as the table holds them.
std::string NodeColumn(const NodeInfo& node, int nColumn)
{
    // Any column other than the first three yields the note, so only node columns should be
    // passed.
    switch (nColumn)
    {
    case ncNodeName:
        return NodeFieldText(node.szName);
    case ncConnType:
        return NodeFieldText(node.szConnType);
    case ncPhone:
        return NodeFieldText(node.szPhone);
    default:
        return NodeFieldText(node.szNote);
    }
}

// Adds a row's faults to the shared vector. Passed compares the current count with the count at
// construction, so faults of earlier rows do not fail this row. Field indexes without checks, so
// the row must have ncColumnCount fields.
class CRowCheck
{
public:
    CRowCheck(int nLine, const std::vector<std::string>& fields, std::vector<NodeCsvFault>& faults)
        : m_nLine(nLine), m_Fields(fields), m_Faults(faults), m_nFaultsBefore(faults.size())
    {
    }

    const std::string& Field(int nColumn) const { return m_Fields[static_cast<size_t>(nColumn)]; }
    void Fault(int nColumn, std::string strText) { m_Faults.push_back({m_nLine, nColumn, std::move(strText)}); }
    bool Passed() const { return m_Faults.size() == m_nFaultsBefore; }

    // A name or note: the dialogs' text rule; a name is required.
    void Text(int nColumn, bool bRequired)
    {
        const std::string& strText = Field(nColumn);
        // An empty name is a single "required" fault. Non-empty text that NodeTextRule would
        // change is a fault quoting the text.
        if (strText.empty())
        {
            if (bRequired)
                Fault(nColumn, node_text::kCsvRequired);
        }
        else if (NodeTextRule(strText).kind != EditFix::None)
            Fault(nColumn, FormatText(node_text::kCsvBadText, strText.c_str()));
    }
    // A field that passes when its typing rule would change nothing.
    void Typed(int nColumn, EditFix (*pfnRule)(const std::string&), const char* pszText)
    {
        const std::string& strText = Field(nColumn);
        // Empty fields pass here; whether a field is required is checked separately.
        if (!strText.empty() && pfnRule(strText).kind != EditFix::None)
            Fault(nColumn, FormatText(pszText, strText.c_str()));
    }

    void Node()
    {
        Text(ncNodeName, true);
        const std::string& strType = Field(ncConnType);
        bool bKnown = false;
        // The type must equal one of the four texts exactly, so an empty type is a fault.
        for (const char* pszType : kConnTypes)
            bKnown = bKnown || IsConnType(strType, pszType);
        if (!bKnown)
            Fault(ncConnType, FormatText(node_text::kCsvBadConnType, strType.c_str()));
        Typed(ncPhone, PhoneRule, node_text::kCsvBadPhone);
        // A modem node needs a phone, even though an empty phone passes the typing rule.
        if (IsConnType(strType, node_text::kModem) && Field(ncPhone).empty())
            Fault(ncPhone, node_text::kCsvPhoneRequired);
        Text(ncNodeNote, false);
    }

    // Port and address are the dialog's only for a device of an IP network node; a
    // device of another node keeps what it has, within the typing rules.
    void Device(bool bIpNode)
    {
        Text(ncDeviceName, true);
        Text(ncDeviceNote, false);
        if (Field(ncNetNumber).empty())
            Fault(ncNetNumber, node_text::kCsvRequired);
        else
            Typed(ncNetNumber, NetNumberRule, node_text::kCsvBadNet);
        const std::string& strPort = Field(ncIpPort);
        const std::string& strAddress = Field(ncIpAddress);
        if (!bIpNode)
        {
            Typed(ncIpPort, PortRule, node_text::kCsvBadKeptPort);
            Typed(ncIpAddress, IpAddressRule, node_text::kCsvBadKeptAddress);
            return;
        }
        // For an IP node, the port must pass the typing rule and lie between 1 and 65535, and the
        // address must be dotted IPv4.
        if (PortRule(strPort).kind != EditFix::None || !IsFieldInRange(strPort, 1, 65535, false))
            Fault(ncIpPort, FormatText(node_text::kCsvBadPort, strPort.c_str()));
        if (!IsDottedIpv4(strAddress))
            Fault(ncIpAddress, FormatText(node_text::kCsvBadAddress, strAddress.c_str()));
    }

private:
    int m_nLine;
    const std::vector<std::string>& m_Fields;
    std::vector<NodeCsvFault>& m_Faults;
    size_t m_nFaultsBefore;
};

bool HasDevice(const std::vector<std::string>& fields)
{
    // A row describes a device when any of the five device columns is non-empty; otherwise it is a
    // row for the node alone.
    for (int i = ncDeviceName; i < ncColumnCount; ++i)
        if (!fields[static_cast<size_t>(i)].empty())
            return true;
    return false;
}

} // namespace

const char* NodeCsvColumnName(int nColumn)
{
    // A column out of range, such as -1 for a whole line, yields an empty name.
    return nColumn >= 0 && nColumn < ncColumnCount ? node_text::kCsvColumns[nColumn] : "";
}

std::string NodeCsvFaultText(const NodeCsvFault& fault)
{
    if (fault.nLine == 0)
        return FormatText(node_text::kCsvBaseFault, NodeCsvColumnName(fault.nColumn), fault.strText.c_str());
    if (fault.nColumn < 0)
        return FormatText(node_text::kCsvLineFault, fault.nLine, fault.strText.c_str());
    return FormatText(node_text::kCsvFieldFault, fault.nLine, NodeCsvColumnName(fault.nColumn), fault.strText.c_str());
}

std::string NodeBaseToCsv(const CNodeList& list)
{
    std::string strOut;
    AppendRow(strOut, std::vector<std::string>(std::begin(node_text::kCsvColumns), std::end(node_text::kCsvColumns)));
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const CNodeRecord& node = *list.GetAt(i);
        // The node's four fields are filled once. All five device fields are overwritten for each
        // device, so nothing carries over from the previous device.
        std::vector<std::string> fields(ncColumnCount);
        for (int nColumn = ncNodeName; nColumn <= ncNodeNote; ++nColumn)
            fields[static_cast<size_t>(nColumn)] = NodeColumn(node.m_Info, nColumn);
        if (node.m_Devices.empty())
            AppendRow(strOut, fields);
        for (const DeviceInfo& device : node.m_Devices)
        {
            fields[ncDeviceName] = NodeFieldText(device.szName);
            fields[ncNetNumber] = NodeFieldText(device.szNetNumber);
            fields[ncIpAddress] = NodeFieldText(device.szIpAddress);
            fields[ncIpPort] = NodeFieldText(device.szPort);
            fields[ncDeviceNote] = NodeFieldText(device.szNote);
            AppendRow(strOut, fields);
        }
    }
    return strOut;
}

bool CNodeTableReader::AddRow(int nLine, const std::vector<std::string>& fields, std::vector<NodeCsvFault>& faults)
{
    // Checked first because CRowCheck and HasDevice index the fields by column.
    if (fields.size() != ncColumnCount)
    {
        faults.push_back(
            {nLine, -1, FormatText(node_text::kCsvFieldCount, static_cast<int>(fields.size()), int{ncColumnCount})});
        return false;
    }
    CRowCheck check(nLine, fields, faults);
    check.Node();
    const bool bDevice = HasDevice(fields);
    if (bDevice)
        check.Device(IsIpType(fields[ncConnType]));

    // A node met before: its fields must agree, and the row must add a device.
    CNodeRecord* pNode = nullptr;
    // The first node whose name matches exactly is taken.
    for (int i = 0; i < m_List.GetCount() && pNode == nullptr; ++i)
        if (NodeFieldText(m_List.GetAt(i)->m_Info.szName) == fields[ncNodeName])
            pNode = m_List.GetAt(i);
    if (pNode != nullptr)
    {
        const auto found = m_NodeLines.find(pNode);
        for (int nColumn = ncConnType; nColumn <= ncNodeNote; ++nColumn)
        {
            const std::string strThere = NodeColumn(pNode->m_Info, nColumn);
            const std::string& strHere = fields[static_cast<size_t>(nColumn)];
            if (strHere == strThere)
                continue;
            // Only nodes this reader added have a recorded line. Nodes that were in the list
            // before the table are reported as differing from the base.
            if (found != m_NodeLines.end())
                check.Fault(nColumn,
                            FormatText(node_text::kCsvDiffers, strHere.c_str(), found->second, strThere.c_str()));
            else
                check.Fault(nColumn, FormatText(node_text::kCsvDiffersFromBase, strHere.c_str(), strThere.c_str()));
        }
        if (!bDevice)
            check.Fault(ncNodeName, FormatText(node_text::kCsvNodeExists, fields[ncNodeName].c_str()));
    }
    // Every check runs before any change, so a failing row adds neither its node nor its device.
    if (!check.Passed())
        return false;

    if (pNode == nullptr)
    {
        pNode = m_List.AddNew();
        m_NodeLines[pNode] = nLine;
        SetNodeFieldText(pNode->m_Info.szName, fields[ncNodeName]);
        SetNodeFieldText(pNode->m_Info.szConnType, fields[ncConnType]);
        SetNodeFieldText(pNode->m_Info.szPhone, fields[ncPhone]);
        SetNodeFieldText(pNode->m_Info.szNote, fields[ncNodeNote]);
    }
    if (bDevice)
    {
        DeviceInfo device{};
        SetNodeFieldText(device.szName, fields[ncDeviceName]);
        SetNodeFieldText(device.szNetNumber, fields[ncNetNumber]);
        SetNodeFieldText(device.szIpAddress, fields[ncIpAddress]);
        SetNodeFieldText(device.szPort, fields[ncIpPort]);
        SetNodeFieldText(device.szNote, fields[ncDeviceNote]);
        pNode->m_Devices.push_back(device);
    }
    return true;
}

bool CNodeTableReader::ReadTable(const std::string& strText, std::vector<NodeCsvFault>& faults)
{
    std::string strBody = strText;
    // On text shorter than three bytes, compare only finds a mismatch.
    if (strBody.compare(0, 3, "\xEF\xBB\xBF") == 0)
        strBody.erase(0, 3);
    if (!IsUtf8(strBody))
    {
        faults.push_back({1, -1, node_text::kCsvNotUtf8});
        return false;
    }
    // The separator of the header: a spreadsheet in a Russian locale writes ';'.
    const std::string strHeader = strBody.substr(0, strBody.find('\n'));
    // The header runs up to the first LF, or is the whole text when there is none. ';' is chosen
    // only when the header has ';' and no ','. For example, a;b,c gives ','.
    const char chSep = strHeader.find(';') != std::string::npos && strHeader.find(',') == std::string::npos ? ';' : ',';
    std::vector<CsvRow> rows;
    int nOpenLine = 0;
    if (!SplitCsv(strBody, chSep, rows, nOpenLine))
    {
        faults.push_back({nOpenLine, -1, node_text::kCsvOpenQuote});
        return false;
    }
    std::string strColumns;
    for (const char* pszColumn : node_text::kCsvColumns)
        strColumns += (strColumns.empty() ? "" : ", ") + std::string(pszColumn);
    if (rows.empty())
    {
        faults.push_back({1, -1, node_text::kCsvEmpty});
        return false;
    }
    const std::vector<std::string> header(std::begin(node_text::kCsvColumns), std::end(node_text::kCsvColumns));
    if (rows.front().nLine != 1 || rows.front().fields != header)
    {
        faults.push_back({rows.front().nLine, -1, FormatText(node_text::kCsvBadHeader, strColumns.c_str())});
        return false;
    }

    // Every row onto a copy, so that a fault anywhere leaves the list as it was.
    CNodeList copy;
    // Each record is copied deeply, so AddRow changes only the copy.
    for (const auto& pNode : m_List.m_Nodes)
        copy.m_Nodes.push_back(std::make_unique<CNodeRecord>(*pNode));
    // The new reader's m_NodeLines starts empty, so nodes already in the list count as coming from
    // the base.
    CNodeTableReader reader(copy);
    const size_t nFaultsBefore = faults.size();
    // Every row is checked even after a fault, so all faults are reported together.
    for (size_t i = 1; i < rows.size(); ++i)
        reader.AddRow(rows[i].nLine, rows[i].fields, faults);
    if (faults.size() != nFaultsBefore)
        return false;
    m_List.m_Nodes = std::move(copy.m_Nodes);
    return true;
}
