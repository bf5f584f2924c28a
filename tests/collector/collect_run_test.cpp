// A collection run as a service sees it: one run per output folder, device folders that
// a run killed at any moment leaves whole, and what a run prints on a terminal, in a log
// and with --quiet. The real kvelmar-batch and Transport.so against corrector-sim.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "reports/DataFile.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestNodes.h"
#include "tests/support/WaitFor.h"

namespace {

namespace fs = std::filesystem;

// Every file under a folder (relative path -> bytes); folders end in '/'.
std::map<std::string, std::string> Tree(const std::string& strRoot)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(strRoot))
    {
        const std::string strName = fs::relative(entry.path(), strRoot).string();
        tree[entry.is_directory() ? strName + "/" : strName] = entry.is_directory() ? "" : ReadBytes(entry.path());
    }
    return tree;
}

class CCollectRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strConfig = m_Dir.Path("Kvelmar.conf");
        WriteBytes(m_strConfig, QuickLinkSettings(1500));
        m_strOut = m_Dir.Path("out");
        // The runs' private settings copies go to a folder of the test, where what a
        // killed run leaves can be seen.
        fs::create_directory(m_Dir.Path("tmp"));
        if (const char* pszOld = std::getenv("TMPDIR"))
            m_strOldTmp = pszOld;
        setenv("TMPDIR", m_Dir.Path("tmp").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_strOldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_strOldTmp.c_str(), 1);
    }
    size_t LeftCopies() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_Dir.Path("tmp")))
            ++n;
        return n;
    }

    // One simulator serving nCount correctors on a range of ports, each reply nLatencyMs
    // late; a node base of them, and one node nothing can read.
    void StartFleet(int nCount, int nLatencyMs, bool bWithRefused)
    {
        for (int nTry = 0; nTry < 8 && !m_Sim.Running(); ++nTry)
        {
            m_nFirstPort = 20000 + static_cast<int>((getpid() * 131 + nTry * 977) % 30000);
            m_Sim.Start({"--tcp-range", std::to_string(m_nFirstPort) + "-" + std::to_string(m_nFirstPort + nCount - 1),
                         "--latency", std::to_string(nLatencyMs), "--time-scale", "0", "--clock",
                         "2026-03-01 12:00:00"});
        }
        ASSERT_TRUE(m_Sim.Running()) << m_Sim.Error();
        CNodeList list;
        for (int i = 0; i < nCount; ++i)
            AddTcpNode(list, "Узел " + std::to_string(i + 1), "Корр", m_nFirstPort + i);
        if (bWithRefused)
            AddUnknownTypeNode(list, "Корр");
        WriteBytes(m_Dir.Path("base.dat"), CNodeBase::Serialize(list));
    }

    std::vector<std::string> Args(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> args = {"--all", "--base", m_Dir.Path("base.dat"), "--out", m_strOut};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    BatchResult Run(const std::vector<std::string>& args) { return RunBatchProgram(m_strConfig, m_Dir, args); }

    // Starts kvelmar-batch with its output on outFd (or /dev/null).
    pid_t Spawn(const std::vector<std::string>& args, int outFd = -1)
    {
        const pid_t nPid = fork();
        if (nPid == 0)
        {
            setenv("KVELMAR_CONFIG", m_strConfig.c_str(), 1);
            const int nNull = open("/dev/null", O_RDWR);
            dup2(outFd >= 0 ? outFd : nNull, STDOUT_FILENO);
            dup2(outFd >= 0 ? outFd : nNull, STDERR_FILENO);
            std::vector<std::string> all = {std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& strArg : all)
                argv.push_back(strArg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return nPid;
    }

    CTempProgramDir m_Dir;
    std::string m_strOldTmp;
    std::string m_strConfig;
    std::string m_strOut;
    CSimProcess m_Sim;
    int m_nFirstPort = 0;
};

TEST_F(CCollectRunTest, ASecondRunOnAHeldFolderTouchesNothing)
{
    StartFleet(2, 0, false);
    ASSERT_EQ(Run(Args()).nStatus, 0);
    const auto before = Tree(m_strOut);
    // Each port of the simulator's range is a corrector of its own.
    CRecordingHost host;
    CorrectorImage first{};
    CorrectorImage second{};
    ASSERT_TRUE(ReadDataFileFrom(host, m_strOut + "/Узел 1/Корр/data.tbf", first));
    ASSERT_TRUE(ReadDataFileFrom(host, m_strOut + "/Узел 2/Корр/data.tbf", second));
    EXPECT_NE(std::string(first.m_Tech.SerialNo, 8), std::string(second.m_Tech.SerialNo, 8));

    // Another run holds the folder (as a running kvelmar-batch does: its pid in the file).
    const int nFd = open((m_strOut + "/.kvelmar-batch.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(nFd, 0);
    ASSERT_EQ(flock(nFd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ftruncate(nFd, 0), 0);
    ASSERT_EQ(pwrite(nFd, "4242\n", 5, 0), 5);
    ASSERT_EQ(m_Sim.Command("advance 86400").rfind("OK", 0), 0u);
    const long nRequests = std::atol(m_Sim.Command("requests").c_str() + 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // a new second for any time stamp

    const BatchResult busy = Run(Args({"--csv", "--log", m_Dir.Path("run.log")}));
    EXPECT_EQ(busy.nStatus, 3) << busy.strOut << busy.strErr;
    EXPECT_NE(busy.strErr.find("ошибка: каталог " + m_strOut + " читает другой запуск kvelmar-batch (pid 4242)"),
              std::string::npos)
        << busy.strErr;
    auto after = Tree(m_strOut);
    after[".kvelmar-batch.lock"] = before.at(".kvelmar-batch.lock"); // our own pid went there
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::atol(m_Sim.Command("requests").c_str() + 3), nRequests) << "no device was asked anything";
    EXPECT_FALSE(fs::exists(m_Dir.Path("run.log")));

    // Once the holder is gone the folder is free again.
    close(nFd);
    const BatchResult next = Run(Args());
    EXPECT_EQ(next.nStatus, 0) << next.strOut << next.strErr;
}

TEST_F(CCollectRunTest, AKilledRunLeavesEveryDeviceFolderWhollyOldOrWhollyNew)
{
    // Slow replies, so that the kills land at every stage of a run: connecting, reading,
    // staging the files, swapping the folders, writing the summary.
    constexpr int kDevices = 4;
    StartFleet(kDevices, 8, false);
    const std::vector<std::string> args = Args({"--csv", "--full", "--jobs", "2"});
    ASSERT_EQ(Run(args).nStatus, 0);
    const std::vector<std::string> names = {"current.csv", "current.xls", "daily.csv",   "daily.xls",  "data.tbf",
                                            "events.csv",  "events.xls",  "monthly.csv", "monthly.xls"};
    auto folder = [&](int i) { return m_strOut + "/Узел " + std::to_string(i + 1) + "/Корр"; };
    // The old set: every file of a folder marked as old, so that one new file among them shows.
    auto markOld = [&] {
        for (int i = 0; i < kDevices; ++i)
        {
            for (const std::string& strName : names)
                WriteBytes(folder(i) + "/" + strName, "OLD " + strName);
            for (const auto& entry : fs::directory_iterator(folder(i)))
                if (entry.path().filename().string().rfind("data-", 0) == 0)
                    fs::remove(entry.path());
        }
    };
    auto check = [&](const std::string& strWhen) {
        for (int i = 0; i < kDevices; ++i)
        {
            std::vector<std::string> files;
            int nOld = 0;
            bool bKept = false;
            for (const auto& entry : fs::directory_iterator(folder(i)))
            {
                const std::string strName = entry.path().filename().string();
                // A full reading keeps the data file it replaces (here the marked one,
                // whose serial number cannot be read) beside the new set.
                if (strName.rfind("data-unknown-", 0) == 0)
                {
                    EXPECT_EQ(ReadBytes(entry.path()), "OLD data.tbf") << strWhen << ", device " << i;
                    bKept = true;
                    continue;
                }
                files.push_back(strName);
                nOld += ReadBytes(entry.path()).rfind("OLD ", 0) == 0;
            }
            if (bKept && nOld == static_cast<int>(names.size()))
                nOld = -1; // the kept copy belongs to a new set only
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files, names) << strWhen << ", device " << i;
            EXPECT_TRUE(nOld == 0 || nOld == static_cast<int>(names.size()))
                << strWhen << ", device " << i << ": " << nOld << " old files among new ones";
        }
    };

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(0, 2500);
    for (int nKill = 0; nKill < 20; ++nKill)
    {
        markOld();
        const int nDelay = delayMs(random);
        const pid_t nPid = Spawn(args);
        ASSERT_GT(nPid, 0);
        // The moment of the kill is what is tested: any moment will do.
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelay));
        kill(nPid, SIGKILL);
        int nStatus = 0;
        waitpid(nPid, &nStatus, 0);
        check("killed after " + std::to_string(nDelay) + " ms");
        // A killed run cannot remove its settings copy; each run removes those before it.
        EXPECT_LE(LeftCopies(), 1u) << "killed after " << nDelay << " ms";
        if (HasFailure())
            return;
    }

    // The next run removes what the killed ones staged and replaces every folder.
    const BatchResult result = Run(args);
    ASSERT_EQ(result.nStatus, 0) << result.strOut << result.strErr;
    check("after a whole run");
    EXPECT_EQ(LeftCopies(), 0u);
    for (const auto& [strName, strBytes] : Tree(m_strOut))
    {
        EXPECT_EQ(strName.find(".stage-"), std::string::npos) << strName;
        EXPECT_EQ(strName.find(".tmp"), std::string::npos) << strName;
        if (strName.find("/data-unknown-") == std::string::npos) // not the kept copy of a marked file
        {
            EXPECT_EQ(strBytes.rfind("OLD ", 0), std::string::npos) << strName;
        }
    }
}

TEST_F(CCollectRunTest, WhatARunSaysInALogOnATerminalAndWhenQuiet)
{
    StartFleet(2, 0, true);
    const std::string strLog = m_Dir.Path("run.log");

    // Not a terminal: one line per device as it ends, then the total; failures labelled.
    BatchResult result = Run(Args({"--log", strLog}));
    EXPECT_EQ(result.nStatus, 1);
    const std::regex okLine("Узел [12] / Корр: успешно, записей архива 206, запросов \\d+, [0-9.]+ с");
    const std::regex failedLine("Радио / Корр: ошибка: НЕ успешно: неизвестный тип соединения \"радио\"");
    const std::regex totalLine("итог: приборов 3, успешно 2, НЕ успешно 1; сводка .*/summary.csv");
    std::vector<std::string> lines;
    for (size_t nPos = 0, nEnd; (nEnd = result.strOut.find('\n', nPos)) != std::string::npos; nPos = nEnd + 1)
        lines.push_back(result.strOut.substr(nPos, nEnd - nPos));
    ASSERT_EQ(lines.size(), 5u) << result.strOut; // and the history's line
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](auto& s) { return std::regex_match(s, okLine); }), 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](auto& s) { return std::regex_match(s, failedLine); }), 1);
    EXPECT_TRUE(std::regex_match(lines.back(), totalLine)) << lines.back();
    EXPECT_EQ(result.strErr, "") << "messages on the way only with --verbose";

    // The summary has the run's start time on every row.
    const std::string strSummary = ReadBytes(m_strOut + "/summary.csv");
    EXPECT_EQ(strSummary.substr(0, strSummary.find("\r\n")),
              "node,device,channel,status,error,records,requests,seconds,archive,reason,started");
    const std::regex started(",20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\r\n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(strSummary.begin(), strSummary.end(), started), std::sregex_iterator()), 3)
        << strSummary;

    // --quiet: only the failure and the total that counts it; the log gets every line again.
    result = Run(Args({"--quiet", "--log", strLog}));
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_EQ(result.strOut.find("успешно, записей"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("Радио / Корр: ошибка"), std::string::npos) << result.strOut;
    const std::string strLogText = ReadBytes(strLog);
    const std::regex timed("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (Узел|Радио|итог).*\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(strLogText.begin(), strLogText.end(), timed), std::sregex_iterator()),
              8)
        << strLogText;

    // On a terminal: the devices being read are redrawn in place, the ended ones stay.
    int nMaster = -1;
    int nSlave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    ASSERT_EQ(openpty(&nMaster, &nSlave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(m_Sim.Command("latency 40"), "OK");
    const pid_t nPid = Spawn(Args({"--full"}), nSlave);
    close(nSlave);
    std::string strScreen;
    // Until the run has ended and closed the terminal.
    WaitFor(
        [&] {
            pollfd fd{nMaster, POLLIN, 0};
            if (poll(&fd, 1, 1000) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = read(nMaster, buf, sizeof buf);
            if (n > 0)
                strScreen.append(buf, static_cast<size_t>(n));
            return n <= 0;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(0));
    close(nMaster);
    int nStatus = 0;
    waitpid(nPid, &nStatus, 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 1);
    EXPECT_NE(strScreen.find("\x1b[K"
                             "Узел 1 / Корр: Чтение сут. архива, Запись "),
              std::string::npos)
        << strScreen;
    EXPECT_NE(strScreen.find("\x1b[1A"), std::string::npos) << "a progress line is written over";
    EXPECT_NE(strScreen.find("Узел 2 / Корр: успешно"), std::string::npos);
    EXPECT_NE(strScreen.find("итог: приборов 3"), std::string::npos);

    // A node base that is not there is named as missing.
    result = Run({"--all", "--base", m_Dir.Path("nothing.dat"), "--out", m_strOut});
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_NE(result.strErr.find("ошибка: база узлов учета " + m_Dir.Path("nothing.dat") + " не найдена"),
              std::string::npos)
        << result.strErr;
}

} // namespace
