// Node base tables from a spreadsheet: a table is read whole or refused whole with its
// faults named; what is read writes back as a table that reads to the same base and the
// same table again.

#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "nodes/NodeBase.h"
#include "nodes/NodeCsv.h"
#include "nodes/NodeRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    // A base the table adds to: a refused table must leave it as it was.
    CNodeList list;
    SetNodeFieldText(list.AddNew()->m_Info.szName, "Прежний");
    SetNodeFieldText(list.GetAt(0)->m_Info.szConnType, "прямое");
    const std::string strBefore = CNodeBase::Serialize(list);
    std::vector<NodeCsvFault> faults;
    CNodeTableReader reader(list);
    if (!reader.ReadTable(strText, faults))
    {
        FUZZ_CHECK(!faults.empty());
        for (const NodeCsvFault& fault : faults)
            FUZZ_CHECK(fault.nLine >= 1 && !NodeCsvFaultText(fault).empty());
        FUZZ_CHECK(CNodeBase::Serialize(list) == strBefore);
        return 0;
    }
    FUZZ_CHECK(faults.empty());
    const std::string strTable = NodeBaseToCsv(list);
    CNodeList again;
    CNodeTableReader againReader(again);
    FUZZ_CHECK(againReader.ReadTable(strTable, faults));
    FUZZ_CHECK(CNodeBase::Serialize(again) == CNodeBase::Serialize(list));
    FUZZ_CHECK(NodeBaseToCsv(again) == strTable);
    return 0;
}
