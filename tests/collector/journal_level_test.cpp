// What kvelmar-batch --all writes under systemd, where standard output and error are
// one stream to the journal: every line starts with the priority the journal files it
// under, an error that stops the run and a device that failed at err (3), the rest at
// info (6). The real program, its streams in a file that JOURNAL_STREAM names.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "nodes/NodeBase.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestNodes.h"

namespace {

// Runs kvelmar-batch with both streams into one file named by JOURNAL_STREAM; its lines.
std::vector<std::string> RunUnderJournal(const CTempProgramDir& dir, const std::string& strConfig,
                                         const std::string& strArgs)
{
    const std::string strFile = dir.Path("journal");
    WriteBytes(strFile, "");
    struct stat st
    {
    };
    EXPECT_EQ(stat(strFile.c_str(), &st), 0);
    const std::string strCommand = "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) +
                                   " KVELMAR_CONFIG='" + strConfig + "' '" + KVELMAR_BIN_DIR + "/kvelmar-batch' " +
                                   strArgs + " >>'" + strFile + "' 2>&1";
    EXPECT_NE(std::system(strCommand.c_str()), -1);
    std::vector<std::string> lines;
    const std::string strText = ReadBytes(strFile);
    for (size_t nPos = 0, nEnd; (nEnd = strText.find('\n', nPos)) != std::string::npos; nPos = nEnd + 1)
        lines.push_back(strText.substr(nPos, nEnd - nPos));
    return lines;
}

// The lines by priority; a line without one goes under -1.
std::map<int, std::vector<std::string>> ByLevel(const std::vector<std::string>& lines)
{
    std::map<int, std::vector<std::string>> levels;
    for (const std::string& strLine : lines)
    {
        if (strLine.size() >= 3 && strLine[0] == '<' && strLine[2] == '>' && strLine[1] >= '0' && strLine[1] <= '7')
            levels[strLine[1] - '0'].push_back(strLine.substr(3));
        else
            levels[-1].push_back(strLine);
    }
    return levels;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string strOut;
    for (const std::string& strLine : lines)
        strOut += strLine + "\n";
    return strOut;
}

} // namespace

TEST(JournalLevel, EveryLineOfARunCarriesItsPriority)
{
    CTempProgramDir dir;
    const std::string strConfig = dir.Path("Kvelmar.conf");
    WriteBytes(strConfig, QuickLinkSettings(300));

    // Stopped before any device: no node base.
    auto levels = ByLevel(
        RunUnderJournal(dir, strConfig, "--all --base '" + dir.Path("none.dat") + "' --out '" + dir.Path("out") + "'"));
    EXPECT_EQ(levels.count(-1), 0u) << Joined(levels[-1]);
    ASSERT_EQ(levels[3].size(), 2u) << Joined(levels[6]);
    EXPECT_EQ(levels[3][0].rfind("kvelmar-batch: ошибка: ", 0), 0u) << levels[3][0];
    EXPECT_NE(levels[3][0].find("none.dat"), std::string::npos) << levels[3][0];
    // Bad arguments stop it too.
    levels = ByLevel(RunUnderJournal(dir, strConfig, "--all --jobs 0 --out x"));
    ASSERT_EQ(levels[3].size(), 1u);
    EXPECT_EQ(levels[3][0].rfind("kvelmar-batch: ", 0), 0u);

    // A device read and a device that fails: the one at info, the other at err.
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();
    CNodeList list;
    AddTcpNode(list, "Узел", "Есть", sim.TcpPort());
    AddUnknownTypeNode(list, "Нет");
    WriteBytes(dir.Path("base.dat"), CNodeBase::Serialize(list));
    levels = ByLevel(RunUnderJournal(
        dir, strConfig, "--all --no-archive --base '" + dir.Path("base.dat") + "' --out '" + dir.Path("out") + "'"));
    EXPECT_EQ(levels.count(-1), 0u) << Joined(levels[-1]);
    const std::string strErr = Joined(levels[3]);
    const std::string strInfo = Joined(levels[6]);
    EXPECT_NE(strErr.find("Нет"), std::string::npos) << strErr;
    EXPECT_EQ(strErr.find("Есть"), std::string::npos) << strErr;
    EXPECT_NE(strInfo.find("Есть"), std::string::npos) << strInfo;
}
