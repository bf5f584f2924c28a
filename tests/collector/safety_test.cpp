// kvelmar-batch on bad ground: an output path that is not a folder, a node base with a
// connection type it does not know, links in the output folder, and a stop by a signal.
// The real program, the real Transport.so and corrector-sim.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nodes/NodeBase.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"

namespace {

// nStatus stays -1 until Finish fills it in.
struct BatchRun
{
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

// Each run is a forked child, so environment changes in the child never reach the test process.
class CBatchSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, QuickLinkSettings());
        // TMPDIR points at this folder, which starts empty. After a run it can be checked for
        // leftover copies.
        std::filesystem::create_directory(m_Dir.Path("tmp"));
    }

    // Starts kvelmar-batch with stdout and stderr to files; TMPDIR is a folder of the test,
    // so the private settings copy can be looked for.
    pid_t Start(const std::vector<std::string>& args)
    {
        const pid_t nPid = fork();
        if (nPid == 0)
        {
            setenv("KVELMAR_CONFIG", m_strConfig.c_str(), 1);
            setenv("TMPDIR", m_Dir.Path("tmp").c_str(), 1);
            // The output files are opened with "w", so each run overwrites the previous run's
            // output.
            freopen(m_Dir.Path("stdout").c_str(), "w", stdout);
            freopen(m_Dir.Path("stderr").c_str(), "w", stderr);
            std::vector<std::string> argv = {std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch"};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> pointers;
            // execv needs a char* array ending in nullptr. data() gives non-const pointers into
            // argv, which lives until execv.
            for (auto& str : argv)
                pointers.push_back(str.data());
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            // If execv fails, _exit ends the child without running the test process's exit
            // handlers.
            _exit(127);
        }
        return nPid;
    }

    BatchRun Finish(pid_t nPid)
    {
        int nRaw = 0;
        waitpid(nPid, &nRaw, 0);
        BatchRun run;
        // A child killed by a signal is reported as 128 plus the signal number. For example,
        // SIGTERM (15) gives 143. A program that exits with that code itself reads the same.
        run.nStatus = WIFEXITED(nRaw) ? WEXITSTATUS(nRaw) : 128 + WTERMSIG(nRaw);
        // The output is read only after waitpid, when the child has ended.
        run.strOut = ReadBytes(m_Dir.Path("stdout"));
        run.strErr = ReadBytes(m_Dir.Path("stderr"));
        return run;
    }

    BatchRun RunBatch(const std::vector<std::string>& args) { return Finish(Start(args)); }

    std::string Tcp() const { return "127.0.0.1:" + std::to_string(m_Sim.TcpPort()); }

    CTempProgramDir m_Dir;
    CSimProcess m_Sim;
    std::string m_strConfig;
};

} // namespace

TEST_F(CBatchSafetyTest, AnOutputThatIsNotAFolderIsRefusedBeforeReading)
{
    ASSERT_TRUE(m_Sim.Start({"--tcp", "0", "--time-scale", "0"})) << m_Sim.Error();
    WriteBytes(m_Dir.Path("file"), "x");
    const BatchRun run = RunBatch({"--tcp", Tcp(), "--net", "1", "--out", m_Dir.Path("file")});
    // A plain file as output is refused with status 1, before any "связь:" line. The file keeps
    // its content.
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_NE(run.strErr.find("не каталог"), std::string::npos) << run.strErr;
    EXPECT_EQ(run.strOut.find("связь:"), std::string::npos) << run.strOut; // the device was not read
    EXPECT_EQ(ReadBytes(m_Dir.Path("file")), "x");
}

TEST_F(CBatchSafetyTest, AnUnknownConnectionTypeIsRefusedByName)
{
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Котельная");
    SetNodeFieldText(pNode->m_Info.szConnType, "радио");
    DeviceInfo device{};
    SetNodeFieldText(device.szName, "Корректор");
    SetNodeFieldText(device.szNetNumber, "1");
    pNode->m_Devices = {device};
    WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    const BatchRun run =
        RunBatch({"--node", "Котельная", "--base", m_Dir.Path("base.dat"), "--out", m_Dir.Path("out")});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_NE(run.strErr.find("неизвестный тип связи \"радио\""), std::string::npos) << run.strErr;
    // The run must stop at the connection type and never try a serial port.
    EXPECT_EQ(run.strErr.find("Порт"), std::string::npos) << run.strErr; // no serial port was tried
}

TEST_F(CBatchSafetyTest, FilesAreReplacedWholeAndLinksAreNotFollowed)
{
    ASSERT_TRUE(m_Sim.Start({"--tcp", "0", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"})) << m_Sim.Error();
    const std::string strOut = m_Dir.Path("out");
    std::filesystem::create_directory(strOut);
    WriteBytes(m_Dir.Path("precious"), "keep me");
    // daily.xls is a link to a file outside the folder, and a write through it would change that
    // file.
    ASSERT_EQ(symlink(m_Dir.Path("precious").c_str(), (strOut + "/daily.xls").c_str()), 0);
    WriteBytes(strOut + "/current.xls", "old page");

    // A failed read leaves the folder as it was.
    ASSERT_EQ(m_Sim.Command("fault silent"), "OK");
    BatchRun run = RunBatch({"--tcp", Tcp(), "--net", "1", "--out", strOut});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_EQ(ReadBytes(strOut + "/current.xls"), "old page");
    EXPECT_FALSE(std::filesystem::exists(strOut + "/data.tbf"));

    ASSERT_EQ(m_Sim.Command("fault clear"), "OK");
    run = RunBatch({"--tcp", Tcp(), "--net", "1", "--out", strOut});
    ASSERT_EQ(run.nStatus, 0) << run.strOut << run.strErr;
    EXPECT_EQ(ReadBytes(m_Dir.Path("precious")), "keep me");
    // The link itself has been replaced by a regular file, and its target is untouched.
    EXPECT_FALSE(std::filesystem::is_symlink(strOut + "/daily.xls"));
    EXPECT_NE(ReadBytes(strOut + "/current.xls"), "old page");
    size_t nEntries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(strOut))
        ++nEntries;
    EXPECT_EQ(nEntries, 5u); // the five files, no temporaries
}

TEST_F(CBatchSafetyTest, AStopBySignalRemovesThePrivateSettings)
{
    // A silent device keeps each run waiting, which gives time to signal it.
    ASSERT_TRUE(m_Sim.Start({"--tcp", "0", "--time-scale", "0", "--fault", "silent"})) << m_Sim.Error();
    for (int nSignal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(nSignal);
        const pid_t nPid = Start({"--tcp", Tcp(), "--net", "1", "--out", m_Dir.Path("out")});
        // Wait until the run has made its copy and is waiting for the silent device.
        const bool bCopy = WaitFor(
            [&] {
                // Polls every 20 ms, for up to 30 s, for any subfolder of tmp that holds
                // Kvelmar.conf.
                for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path("tmp")))
                    if (std::filesystem::exists(entry.path() / "Kvelmar.conf"))
                        return true;
                return false;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(20));
        ASSERT_TRUE(bCopy);
        kill(nPid, nSignal);
        const BatchRun run = Finish(nPid);
        EXPECT_EQ(run.nStatus, 128 + nSignal);
        // An empty tmp shows the private copy's folder was removed on the signal.
        EXPECT_TRUE(std::filesystem::is_empty(m_Dir.Path("tmp")));
    }
}
