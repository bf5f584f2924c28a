// Reading only what is new must never leave a record stale: whatever happened to the
// corrector between two runs of kvelmar-batch --all, the second run's data file equals
// that of a full reading, or the run read in full itself and said why. Each case runs
// against corrector-sim through the real Transport.so.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collector/IncrementalRead.h"
#include "device/RegisterMap.h"
#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "reports/DataFile.h"
#include "tests/collector/CsvLine.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestNodes.h"

namespace {

// The summary row of the one device, by column name.
std::map<std::string, std::string> SummaryRow(const std::string& strOut)
{
    const std::string strText = ReadBytes(strOut + "/summary.csv");
    const size_t nHeaderEnd = strText.find("\r\n");
    const size_t nRowEnd = strText.find("\r\n", nHeaderEnd + 2);
    std::map<std::string, std::string> row;
    if (nRowEnd == std::string::npos)
        return row;
    const auto names = SplitCsvLine(strText.substr(0, nHeaderEnd));
    const auto values = SplitCsvLine(strText.substr(nHeaderEnd + 2, nRowEnd - nHeaderEnd - 2));
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        row[names[i]] = values[i];
    return row;
}

// Where two files first differ, so a failure says where rather than printing both; -1
// when they are the same.
long FirstDifference(const std::string& a, const std::string& b)
{
    const auto [pA, pB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return pA == a.end() && pB == b.end() ? -1 : static_cast<long>(pA - a.begin());
}

// Earlier data files kept beside data.tbf.
std::vector<std::string> KeptFiles(const std::string& strDir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(strDir))
    {
        const std::string strName = entry.path().filename().string();
        if (strName.rfind("data-", 0) == 0 && entry.path().extension() == ".tbf")
            names.push_back(strName);
    }
    return names;
}

class CContinuityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, QuickLinkSettings());
    }

    // One TCP corrector, its clock stopped at noon on 1 March 2026.
    void StartSim(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"--tcp", "0", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
        CNodeList list;
        AddTcpNode(list, "Котельная", "Корр", m_Sim.TcpPort());
        WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    }

    // Reads the corrector into out/ (or another folder); the summary row.
    std::map<std::string, std::string> Collect(const std::vector<std::string>& extra, const char* pszOut = "out")
    {
        std::vector<std::string> args = {"--all", "--base", m_Dir.Path("base.dat"), "--out", m_Dir.Path(pszOut)};
        args.insert(args.end(), extra.begin(), extra.end());
        const BatchResult result = RunBatchProgram(m_strConfig, m_Dir, args);
        auto row = SummaryRow(m_Dir.Path(pszOut));
        EXPECT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
        EXPECT_EQ(row["status"], "ok") << row["error"];
        return row;
    }

    void Command(const std::string& strLine)
    {
        const std::string strAnswer = m_Sim.Command(strLine);
        ASSERT_EQ(strAnswer.rfind("OK", 0), 0u) << strLine << ": " << strAnswer;
    }

    CTempProgramDir m_Dir;
    std::string m_strConfig;
    CSimProcess m_Sim;
};

// What happens to the corrector between the first run and the second; the reason the
// second run must give for reading in full (empty: it may read only what is new).
struct LossCase
{
    const char* pszCase;
    std::vector<std::string> simArgs;
    std::vector<std::vector<std::string>> between; // sim commands, or a run (first word "run")
    const char* pszReason;
};

const char* const kDir = "out/Котельная/Корр";

TEST_F(CContinuityTest, IncrementalRunEqualsAFullReadingOrSaysWhyItReadInFull)
{
    const LossCase cases[] = {
        {"nothing new", {}, {}, ""},
        {"a day and a few events", {}, {{"advance 86400"}, {"events 3"}}, ""},
        {"128 events: every slot new, the index word where it was",
         {},
         {{"events 128"}},
         "архив событий ушел дальше, чем показывают индексы"},
        {"139 events", {}, {{"events 139"}}, "архив событий ушел дальше, чем показывают индексы"},
        {"127 events: only the record read before is left",
         {},
         {{"events 127"}},
         "архив событий заполнен новыми записями целиком"},
        {"a run without the archive in between, then 80 days in all",
         {},
         {{"advance 3456000"}, {"run", "--no-archive"}, {"advance 3456000"}},
         "с прежнего чтения прошло больше 63 суток"},
        {"a young corrector reset and its clock set, then a week",
         {"--days", "5", "--months", "0", "--events", "3"},
         {{"reset"}, {"clock 2026-03-01 12:00:00"}, {"advance 604800"}, {"events 5"}},
         "суточный архив ушел дальше, чем показывают индексы"},
        {"the clock set back 59 days, then 70 days running on",
         {},
         {{"clock 2026-01-01 12:00:00"}, {"advance 6048000"}},
         "суточный архив ушел дальше, чем показывают индексы"},
        // A monthly record changed in place (slot 13, the last read): nothing but the
        // record itself shows it.
        {"a record rewritten in place",
         {},
         {{"poke 0x04D0 0102030405060708"}},
         "месячный архив ушел дальше, чем показывают индексы"},
    };
    for (const LossCase& c : cases)
    {
        SCOPED_TRACE(c.pszCase);
        std::filesystem::remove_all(m_Dir.Path("out"));
        std::filesystem::remove_all(m_Dir.Path("full"));
        m_Sim.Stop();
        StartSim(c.simArgs);
        auto row = Collect({});
        ASSERT_EQ(row["archive"], "full");

        for (const auto& step : c.between)
        {
            if (step[0] != "run")
            {
                Command(step[0]);
                continue;
            }
            std::vector<std::string> args(step.begin() + 1, step.end());
            EXPECT_EQ(Collect(args)["archive"], "none");
        }

        const std::string strBefore = ReadBytes(m_Dir.Path(kDir) + "/data.tbf");
        row = Collect({});
        const std::string strReason = c.pszReason;
        if (strReason.empty())
        {
            EXPECT_EQ(row["archive"], "new");
            EXPECT_EQ(row["reason"], "");
            EXPECT_TRUE(KeptFiles(m_Dir.Path(kDir)).empty());
        }
        else
        {
            // Read in full, said why, and the earlier file kept beside the new one.
            EXPECT_EQ(row["archive"], "full");
            EXPECT_EQ(row["reason"].rfind(strReason + "; прежний файл данных сохранен как data-", 0), 0u)
                << row["reason"];
            const auto kept = KeptFiles(m_Dir.Path(kDir));
            EXPECT_EQ(kept.size(), 1u);
            for (const std::string& strKept : kept)
            {
                EXPECT_NE(row["reason"].find(strKept), std::string::npos);
                EXPECT_EQ(FirstDifference(ReadBytes(m_Dir.Path(kDir) + "/" + strKept), strBefore), -1);
            }
        }

        // A full reading of the corrector as it stands now, into a fresh folder.
        EXPECT_EQ(Collect({}, "full")["archive"], "full");
        const std::string strFull = ReadBytes(m_Dir.Path("full/Котельная/Корр/data.tbf"));
        ASSERT_EQ(strFull.size(), 4002u);
        EXPECT_EQ(FirstDifference(ReadBytes(m_Dir.Path(kDir) + "/data.tbf"), strFull), -1)
            << "the data file of the incremental run differs from a full reading's";
    }
}

// The one-device run always reads in full; an earlier data file in its folder whose
// records the new one no longer holds is kept beside it.
TEST_F(CContinuityTest, OneDeviceRunKeepsAnEarlierFileItDoesNotContinue)
{
    StartSim({});
    const std::string strOut = m_Dir.Path("one");
    auto run = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--out",
                                         strOut};
        args.insert(args.end(), extra.begin(), extra.end());
        const BatchResult result = RunBatchProgram(m_strConfig, m_Dir, args);
        EXPECT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
        return result.strOut;
    };
    const struct
    {
        const char* pszStep;
        const char* pszCommand; // to the simulator first, if any
        std::vector<std::string> args;
        size_t nKept; // earlier files kept after the run
    } steps[] = {
        {"first reading", nullptr, {}, 0},
        {"the rings went on: the new file holds the old records", "events 3", {}, 0},
        {"no archive: the records would be gone from the folder", nullptr, {"--no-archive"}, 1},
        {"after a file without archive there is nothing to keep", nullptr, {}, 1},
        {"reset: the rings start again", "reset", {}, 2},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.pszStep);
        if (step.pszCommand)
            Command(step.pszCommand);
        const std::string strBefore = ReadBytes(strOut + "/data.tbf");
        const auto keptBefore = std::filesystem::exists(strOut) ? KeptFiles(strOut) : std::vector<std::string>{};
        const std::string strSaid = run(step.args);
        const auto kept = KeptFiles(strOut);
        EXPECT_EQ(kept.size(), step.nKept);
        if (kept.size() == keptBefore.size() + 1)
        {
            for (const std::string& strKept : kept)
                if (std::find(keptBefore.begin(), keptBefore.end(), strKept) == keptBefore.end())
                {
                    EXPECT_EQ(FirstDifference(ReadBytes(strOut + "/" + strKept), strBefore), -1);
                    EXPECT_NE(strSaid.find("прежний файл данных сохраняется как " + strKept), std::string::npos)
                        << strSaid;
                }
        }
    }
}

// A record whose date does not fit its place is kept as read: the run succeeds and says
// how many such records there were, on the device line and in the summary.
TEST_F(CContinuityTest, MisplacedRecordsAreCountedInTheResult)
{
    StartSim({"--days", "70", "--months", "20", "--events", "141"});
    // Daily slot 5, the newest: 1 January 2010 amid the dates of 2026.
    Command("poke " + std::to_string(reg::kDaily + 16 * 5) + " 01010A0A");
    const char* const pszNote = "записей архива с датой не на своем месте: 1";
    const BatchResult one = RunBatchProgram(
        m_strConfig, m_Dir,
        {"--tcp", "127.0.0.1:" + std::to_string(m_Sim.TcpPort()), "--net", "1", "--out", m_Dir.Path("one")});
    EXPECT_EQ(one.nStatus, 0) << one.strOut << one.strErr;
    EXPECT_NE(one.strOut.find(pszNote), std::string::npos) << one.strOut;
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path("one/data.tbf")));
    const auto row = Collect({});
    EXPECT_NE(row.at("reason").find(pszNote), std::string::npos) << row.at("reason");
}

} // namespace

namespace {

// The data file of a run without the archive keeps the clock and index words of the
// archive reading its rings come from; a file without that mark (the window's, or one
// written before) stands for its own.
TEST(ContinuityFiles, ArchiveMarkAndKeptNames)
{
    CTempProgramDir dir;
    CorrectorImage archive{};
    std::memcpy(archive.m_Tech.SerialNo, "12/..\xC0", 6);
    archive.m_Tech.Clock = {{1, 3, 26, 12}, 0, 0};
    archive.m_Indexes = {0x0085, 0x000E, 0x0090, 0x01, 0};
    archive.m_bArchiveRead = 1;
    CorrectorImage later = archive;
    later.m_Tech.Clock.Stamp.Month = 4;
    later.m_Indexes.DailyIndex = 0x00A4;

    const std::string strPath = dir.Path("data.tbf");
    WriteBytes(strPath, CollectedDataFile(later, nullptr));
    EarlierReading earlier = LoadEarlierReading(strPath);
    ASSERT_TRUE(earlier.bReadable);
    EXPECT_EQ(std::memcmp(&earlier.image, &later, sizeof later), 0);

    const std::string strMarked = CollectedDataFile(later, &archive);
    // Only the reserved block differs: every reader of data files still sees the image.
    EXPECT_EQ(strMarked.substr(200), CollectedDataFile(later, nullptr).substr(200));
    WriteBytes(strPath, strMarked);
    CRecordingHost host;
    CorrectorImage plain{};
    ASSERT_TRUE(ReadDataFileFrom(host, strPath, plain));
    EXPECT_EQ(std::memcmp(&plain, &later, sizeof later), 0);
    earlier = LoadEarlierReading(strPath);
    EXPECT_EQ(std::memcmp(&earlier.image.m_Tech.Clock, &archive.m_Tech.Clock, sizeof archive.m_Tech.Clock), 0);
    EXPECT_EQ(earlier.image.m_Indexes.DailyIndex, 0x0085);
    EXPECT_EQ(earlier.strBytes, strMarked);

    // The serial number cannot lead out of the folder; a second break on one day does
    // not overwrite the first one's file.
    const std::string strName = KeptDataFileName(dir.Dir(), earlier);
    ASSERT_EQ(strName.rfind("data-12_____-", 0), 0u) << strName;
    WriteBytes(dir.Path(strName), "x");
    const std::string strSecond = KeptDataFileName(dir.Dir(), earlier);
    EXPECT_EQ(strSecond, strName.substr(0, strName.size() - 4) + "-2.tbf");

    WriteBytes(strPath, "damaged");
    earlier = LoadEarlierReading(strPath);
    EXPECT_TRUE(earlier.bExists);
    EXPECT_FALSE(earlier.bReadable);
    EXPECT_EQ(KeptDataFileName(dir.Dir(), earlier).rfind("data-unknown-", 0), 0u);
    EXPECT_FALSE(LoadEarlierReading(dir.Path("none.tbf")).bExists);
}

} // namespace
