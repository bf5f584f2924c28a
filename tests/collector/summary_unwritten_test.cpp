// A run whose summary cannot be written: it fails, and the summary of an earlier run is
// not left in place to pass for this one's. The real kvelmar-batch, its file size held
// below the summary's (and above every other file it writes) with RLIMIT_FSIZE.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "tests/reports/ReportTestHost.h"

TEST(SummaryUnwritten, AnEarlierSummaryDoesNotPassForThisRun)
{
    CTempProgramDir dir;
    const std::string strConfig = dir.Path("Kvelmar.conf");
    WriteBytes(strConfig, QuickLinkSettings(300));
    // A thousand devices that are refused at once (a connection type nothing knows): no
    // device files, a long summary.
    CNodeList list;
    for (int i = 0; i < 1000; ++i)
    {
        CNodeRecord* pNode = list.AddNew();
        SetNodeFieldText(pNode->m_Info.szName, "Узел " + std::to_string(i + 1));
        SetNodeFieldText(pNode->m_Info.szConnType, "радио");
        pNode->m_Devices.push_back(DeviceInfo{});
        SetNodeFieldText(pNode->m_Devices[0].szName, "Корректор с длинным названием " + std::to_string(i + 1));
    }
    WriteBytes(dir.Path("base.dat"), CNodeBase::Serialize(list));
    const std::string strOut = dir.Path("out");
    std::filesystem::create_directories(strOut);
    WriteBytes(strOut + "/summary.csv", "node,device,channel,status\r\nУзел 1,Корректор,tcp,ok\r\n");

    // 100 KiB per file: the history and its journal stay below, the summary does not.
    // Standard output (a line per device) goes nowhere: the limit would cut it short too.
    const std::string strCommand = "bash -c \"ulimit -f 100; trap '' XFSZ; exec env KVELMAR_CONFIG='" + strConfig +
                                   "' '" + KVELMAR_BIN_DIR + "/kvelmar-batch' --all --base '" + dir.Path("base.dat") +
                                   "' --out '" + strOut + "'\" >/dev/null 2>'" + dir.Path("log") + "'";
    const int nRaw = std::system(strCommand.c_str());
    const std::string strLog = ReadBytes(dir.Path("log"));
    ASSERT_TRUE(WIFEXITED(nRaw)) << strLog;
    EXPECT_EQ(WEXITSTATUS(nRaw), 1) << strLog;
    EXPECT_NE(strLog.find("не удалось записать " + strOut + "/summary.csv"), std::string::npos) << strLog;
    EXPECT_FALSE(std::filesystem::exists(strOut + "/summary.csv"));
}
