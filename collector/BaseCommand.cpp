/*
 * Runs the node-base command line: ParseBaseOptions checks argv and fills one BaseOptions, then
 * RunBaseCommand loads the base from --base or the default path and dispatches on the command.
 * list and export only read the base and print; import, add and remove change the loaded list, and
 * the base is saved once at the end. The done message is printed only after that save succeeds.
 * Usage errors exit with 2, other failures with 1 through Fail, success with 0.
 */
#include "collector/BaseCommand.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "collector/BaseTexts.h"
#include "collector/ConsoleHost.h"
#include "nodes/NodeBase.h"
#include "nodes/NodeCsv.h"
#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/FormatText.h"
#include "platform/ProgramDir.h"
#include "platform/SystemError.h"

namespace {

// One parsed command line; the four flags record which group of columns the field options touched,
// and validation works from them.
struct BaseOptions
{
    std::string strCommand;
    std::string strTable; // import
    std::string strBase;
    // One slot per table column, indexed by column number, so add can hand the vector to AddRow as
    // one row.
    std::vector<std::string> fields = std::vector<std::string>(ncColumnCount);
    bool bNode = false, bNodeFields = false, bDevice = false, bDeviceFields = false;
};

// The options of add and remove: each sets one column of the row.
struct FieldOption
{
    const char* pszName;
    int nColumn;
};
// Maps each field option to the column it fills; --base is not listed and is matched separately.
const FieldOption kFieldOptions[] = {
    {"--node", ncNodeName},      {"--type", ncConnType},     {"--phone", ncPhone},
    {"--node-note", ncNodeNote}, {"--device", ncDeviceName}, {"--net", ncNetNumber},
    {"--ip", ncIpAddress},       {"--port", ncIpPort},       {"--device-note", ncDeviceNote},
};

// Empty when the command line is usable, else what is wrong. "help" as the command asks for the help.
std::string ParseBaseOptions(int argc, const char* const* argv, BaseOptions& options)
{
    // --help or -h anywhere wins, even after other arguments. The first other argument is the
    // command whatever it looks like, so "--node x" alone is reported as a bad command.
    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--help" || strArg == "-h")
        {
            options.strCommand = "help";
            return {};
        }
        if (options.strCommand.empty())
        {
            options.strCommand = strArg;
            continue;
        }
        // Only import takes a bare table argument, and only the first one; "-" is accepted here
        // and later means standard input. A second bare word falls through and is rejected as an
        // unknown option.
        if (options.strCommand == "import" && options.strTable.empty() && (strArg == "-" || strArg[0] != '-'))
        {
            options.strTable = strArg;
            continue;
        }
        const FieldOption* pField = nullptr;
        for (const FieldOption& field : kFieldOptions)
            if (strArg == field.pszName)
                pField = &field;
        // An unknown option is reported before its value is looked for.
        if (pField == nullptr && strArg != "--base")
            return FormatText(base_text::kBadOption, strArg.c_str());
        if (i + 1 >= argc)
            return FormatText(base_text::kNoValue, strArg.c_str());
        // The next argument is taken as the value unchecked, so "--node --ip" names the node
        // "--ip".
        const std::string strValue = argv[++i];
        if (pField == nullptr)
        {
            options.strBase = strValue;
            continue;
        }
        // A repeated option overwrites the earlier value; the last one counts.
        options.fields[static_cast<size_t>(pField->nColumn)] = strValue;
        options.bNode = options.bNode || pField->nColumn == ncNodeName;
        // Node fields are the columns after the node name up to the node note; device fields are
        // every column after the device name.
        options.bNodeFields = options.bNodeFields || (pField->nColumn > ncNodeName && pField->nColumn <= ncNodeNote);
        options.bDevice = options.bDevice || pField->nColumn == ncDeviceName;
        options.bDeviceFields = options.bDeviceFields || pField->nColumn > ncDeviceName;
    }
    const std::string& strCommand = options.strCommand;
    if (strCommand.empty())
        return base_text::kNoCommand;
    // The command is checked only after the loop, so "frob --x" reports the bad option, not the
    // bad command.
    if (strCommand != "list" && strCommand != "export" && strCommand != "import" && strCommand != "add" &&
        strCommand != "remove")
        return FormatText(base_text::kBadCommand, strCommand.c_str());
    const bool bFields = options.bNode || options.bNodeFields || options.bDevice || options.bDeviceFields;
    if ((strCommand == "list" || strCommand == "export" || strCommand == "import") && bFields)
        return base_text::kFieldsOnlyAddRemove;
    if (strCommand == "import" && options.strTable.empty())
        return base_text::kNeedTable;
    // Both add and remove locate or create a node by name, so --node is required for each.
    if ((strCommand == "add" || strCommand == "remove") && !options.bNode)
        return base_text::kNeedNode;
    // On add, node fields alone are allowed, but device fields need --device.
    if (strCommand == "add" && options.bDeviceFields && !options.bDevice)
        return base_text::kOnlyWithDevice;
    // remove takes only --node and --device; any other field option is rejected.
    if (strCommand == "remove" && (options.bNodeFields || options.bDeviceFields))
        return base_text::kOnlyWithDevice;
    return {};
}

// Exit code 1 marks failure after parsing; usage errors use 2 instead.
int Fail(const std::string& strText)
{
    std::fprintf(stderr, base_text::kError, strText.c_str());
    return 1;
}

// "-" reads all of standard input. A file is opened in binary mode, so its bytes reach the reader
// unchanged, and an empty file yields an empty text.
bool ReadTable(const std::string& strPath, std::string& strText, std::string& strError)
{
    std::ostringstream text;
    if (strPath == "-")
        text << std::cin.rdbuf();
    else
    {
        std::ifstream file(strPath, std::ios::binary);
        if (!file)
        {
            strError = SystemErrorText(errno);
            return false;
        }
        text << file.rdbuf();
        // Only a read error fails here; reaching end of file does not.
        if (file.bad())
        {
            strError = SystemErrorText(errno);
            return false;
        }
    }
    strText = text.str();
    return true;
}

int DeviceCount(const CNodeList& list)
{
    int nCount = 0;
    for (const auto& pNode : list.m_Nodes)
        nCount += static_cast<int>(pNode->m_Devices.size());
    return nCount;
}

void PrintFaults(const std::vector<NodeCsvFault>& faults)
{
    for (const NodeCsvFault& fault : faults)
        std::fprintf(stderr, base_text::kFault, NodeCsvFaultText(fault).c_str());
}

// The phone appears only for modem nodes, address and port only for UDP or TCP nodes, and a device
// note only when it is not empty.
void List(const CNodeList& list, const std::string& strBase)
{
    for (const auto& pNode : list.m_Nodes)
    {
        const std::string strPhone = NodeFieldText(pNode->m_Info.szPhone);
        const bool bModem = NodeFieldText(pNode->m_Info.szConnType) == node_text::kModem;
        std::printf(base_text::kListNode, NodeFieldText(pNode->m_Info.szName).c_str(),
                    NodeFieldText(pNode->m_Info.szConnType).c_str(), bModem ? ", " : "",
                    bModem ? strPhone.c_str() : "");
        const std::string strType = NodeFieldText(pNode->m_Info.szConnType);
        const bool bIp = strType == node_text::kUdp || strType == node_text::kTcp;
        for (const DeviceInfo& device : pNode->m_Devices)
        {
            const std::string strIp = bIp ? FormatText(base_text::kListIp, NodeFieldText(device.szIpAddress).c_str(),
                                                       NodeFieldText(device.szPort).c_str())
                                          : std::string();
            const std::string strNote = NodeFieldText(device.szNote);
            std::printf(base_text::kListDevice, NodeFieldText(device.szName).c_str(),
                        NodeFieldText(device.szNetNumber).c_str(), strIp.c_str(),
                        strNote.empty() ? "" : (", " + strNote).c_str());
        }
    }
    std::printf(base_text::kListSummary, list.GetCount(), DeviceCount(list), strBase.c_str());
}

// Exact match on the stored name; the first match wins and -1 means none.
int FindNode(const CNodeList& list, const std::string& strName)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (NodeFieldText(list.GetAt(i)->m_Info.szName) == strName)
            return i;
    return -1;
}

// add: a new node takes the direct type unless told; an existing one its own fields.
int Add(CNodeList& list, BaseOptions& options, std::vector<NodeCsvFault>& faults)
{
    // Modified in place, so the done message in RunBaseCommand reads the same values.
    std::vector<std::string>& fields = options.fields;
    const int nNode = FindNode(list, fields[ncNodeName]);
    // A device joining an existing node: unless node fields were given, the row carries the node's
    // stored type, phone and note rather than empty ones.
    if (nNode >= 0 && options.bDevice)
    {
        const CNodeRecord& node = *list.GetAt(nNode);
        if (!options.bNodeFields)
        {
            fields[ncConnType] = NodeFieldText(node.m_Info.szConnType);
            fields[ncPhone] = NodeFieldText(node.m_Info.szPhone);
            fields[ncNodeNote] = NodeFieldText(node.m_Info.szNote);
        }
        // A device name already in that node is a fault on row 0; nothing has been changed when 1
        // is returned.
        for (const DeviceInfo& device : node.m_Devices)
            if (NodeFieldText(device.szName) == fields[ncDeviceName])
            {
                faults.push_back({0, ncDeviceName,
                                  FormatText(node_text::kCsvDeviceExists, fields[ncDeviceName].c_str(),
                                             fields[ncNodeName].c_str())});
                return 1;
            }
    }
    else if (fields[ncConnType].empty())
        fields[ncConnType] = node_text::kDirect;
    // Every other case comes here after an empty type was set to the direct type. AddRow returns
    // false with faults filled, which gives 1.
    CNodeTableReader reader(list);
    return reader.AddRow(0, fields, faults) ? 0 : 1;
}

} // namespace

int RunBaseCommand(int argc, const char* const* argv)
{
    BaseOptions options;
    const std::string strUsage = ParseBaseOptions(argc, argv, options);
    if (!strUsage.empty())
    {
        std::fprintf(stderr, base_text::kUsageError, strUsage.c_str());
        return 2;
    }
    // Help is answered before any base is loaded, so it works without one.
    if (options.strCommand == "help")
    {
        std::string strColumns;
        for (int i = 0; i < ncColumnCount; ++i)
            strColumns += (i > 0 ? ", " : "") + std::string(NodeCsvColumnName(i));
        std::printf(base_text::kHelp, strColumns.c_str());
        return 0;
    }
    // Runs before the default path is taken or the base is loaded.
    InitProgramDir();
    const std::string strBase = options.strBase.empty() ? CNodeBase::DefaultPath() : options.strBase;
    CConsoleHost host;
    CNodeBase base;
    // A base that cannot be loaded stops every command, list included.
    if (!base.Load(host, strBase))
        return Fail(FormatText(base_text::kBaseUnread, strBase.c_str()));
    CNodeList& list = base.m_List;
    const std::string& strCommand = options.strCommand;
    // list and export return before the save, so the base file is not rewritten.
    if (strCommand == "list")
    {
        List(list, strBase);
        return 0;
    }
    if (strCommand == "export")
    {
        const std::string strCsv = NodeBaseToCsv(list);
        // Success needs every byte written and the flush to succeed; otherwise errno's text is
        // reported.
        return std::fwrite(strCsv.data(), 1, strCsv.size(), stdout) == strCsv.size() && std::fflush(stdout) == 0
                   ? 0
                   : Fail(SystemErrorText(errno));
    }

    std::vector<NodeCsvFault> faults;
    std::string strDone;
    const std::vector<std::string>& fields = options.fields;
    // The table is read into a separate list, so any fault leaves the loaded base as it was and
    // nothing is saved.
    if (strCommand == "import")
    {
        std::string strText, strError;
        if (!ReadTable(options.strTable, strText, strError))
            return Fail(FormatText(base_text::kTableUnread, options.strTable.c_str(), strError.c_str()));
        CNodeList table;
        CNodeTableReader reader(table);
        if (!reader.ReadTable(strText, faults))
        {
            PrintFaults(faults);
            return Fail(FormatText(base_text::kNotImported, options.strTable.c_str(), static_cast<int>(faults.size())));
        }
        // Import replaces the whole list: nodes not in the table are dropped.
        list.m_Nodes = std::move(table.m_Nodes);
        strDone = FormatText(base_text::kImported, list.GetCount(), DeviceCount(list), strBase.c_str());
    }
    else if (strCommand == "add")
    {
        if (Add(list, options, faults) != 0)
        {
            PrintFaults(faults);
            return Fail(FormatText(base_text::kBaseUnsaved, strBase.c_str()));
        }
        strDone = options.bDevice ? FormatText(base_text::kAddedDevice, fields[ncDeviceName].c_str(),
                                               fields[ncNodeName].c_str(), strBase.c_str())
                                  : FormatText(base_text::kAddedNode, fields[ncNodeName].c_str(), strBase.c_str());
    }
    else // remove
    {
        const int nNode = FindNode(list, fields[ncNodeName]);
        if (nNode < 0)
            return Fail(FormatText(base_text::kNoNode, fields[ncNodeName].c_str(), strBase.c_str()));
        std::vector<DeviceInfo>& devices = list.GetAt(nNode)->m_Devices;
        if (!options.bDevice)
        {
            // The message is built before RemoveAt, because devices refers into the node that is
            // about to go.
            strDone = FormatText(base_text::kRemovedNode, fields[ncNodeName].c_str(), static_cast<int>(devices.size()),
                                 strBase.c_str());
            list.RemoveAt(nNode);
        }
        else
        {
            // Only the first device with that exact name is removed.
            auto found = devices.begin();
            while (found != devices.end() && NodeFieldText(found->szName) != fields[ncDeviceName])
                ++found;
            if (found == devices.end())
                return Fail(FormatText(base_text::kNoDevice, fields[ncDeviceName].c_str(), fields[ncNodeName].c_str()));
            devices.erase(found);
            strDone = FormatText(base_text::kRemovedDevice, fields[ncDeviceName].c_str(), fields[ncNodeName].c_str(),
                                 strBase.c_str());
        }
    }
    // One save serves import, add and remove. If it fails, no done message is printed.
    if (!base.Save(host, strBase))
        return Fail(FormatText(base_text::kBaseUnsaved, strBase.c_str()));
    std::fputs(strDone.c_str(), stdout);
    return 0;
}
