// End to end: the real kvelmar, a portable copy beside the real Transport.so, under
// Xvfb against corrector-sim on loopback TCP. It connects to a node of its base, reads
// the archive, shows the daily page, prints it to PDF, polls, and is closed during the
// poll: the process must end by itself, cleanly.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "nodes/NodeBase.h"
#include "nodes/NodeTexts.h"
#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(KvelmarE2E, ReadsReportsPrintsPollsAndClosesDuringThePoll)
{
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();

    // A portable copy: the program, its transport and its node base in one directory.
    CTempDir dir;
    for (const char* pszFile : {"kvelmar", "Transport.so"})
        fs::copy_file(std::string(KVELMAR_BIN_DIR) + "/" + pszFile, dir.Path() + "/" + pszFile);
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Котельная");
    SetNodeFieldText(pNode->m_Info.szConnType, node_text::kTcp);
    DeviceInfo device{};
    SetNodeFieldText(device.szName, "Ввод 1");
    SetNodeFieldText(device.szNetNumber, "1");
    SetNodeFieldText(device.szIpAddress, "127.0.0.1");
    SetNodeFieldText(device.szPort, std::to_string(sim.TcpPort()));
    pNode->m_Devices.push_back(device);
    std::ofstream(dir.Path() + "/NodeBase.dat", std::ios::binary) << CNodeBase::Serialize(list);

    const std::string strPdf = dir.Path() + "/daily.pdf";
    std::ofstream(dir.Path() + "/script") << "choose Котельная\n"
                                          << "command 32776\nwait-connected\n" // "Установить связь..."
                                          << "command 32817\nwait-idle\n" // "Прочитать весь архив..."
                                          << "report 0\n"
                                          << "print-pdf " << strPdf << "\n"
                                          << "poll\nwait-page о текущих параметрах\n"
                                          << "close\n";
    const int nStatus = RunWithin({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", dir.Path() + "/kvelmar"},
                                  {"KVELMAR_SCRIPT=" + dir.Path() + "/script",
                                   "KVELMAR_CONFIG=" + dir.Path() + "/Kvelmar.conf", "QT_QPA_PLATFORM=xcb"},
                                  240);
    EXPECT_EQ(nStatus, 0);

    std::string strBytes;
    ASSERT_EQ(ReadFileBytes(strPdf, strBytes), 0);
    EXPECT_EQ(strBytes.substr(0, 4), "%PDF");
    EXPECT_GT(strBytes.size(), 2000u);
    // The last page shown is the poll's current-values page, in the portable directory.
    ASSERT_EQ(ReadFileBytes(dir.Path() + "/temp.html", strBytes), 0);
    EXPECT_NE(Cp1251ToUtf8(strBytes).find("о текущих параметрах"), std::string::npos);
    // The window was placed and its placement stored; the settings are the program's own.
    ASSERT_EQ(ReadFileBytes(dir.Path() + "/Kvelmar.conf", strBytes), 0);
    EXPECT_NE(strBytes.find("Screen\\Position="), std::string::npos);
}

// The command line's questions are answered without a window: no display is there to
// open one, and the answer is printed all the same.
TEST(KvelmarE2E, HelpAndVersionPrintAndExit)
{
    CTempDir dir;
    const std::string strProgram = std::string(KVELMAR_BIN_DIR) + "/kvelmar";
    for (const char* pszOption : {"--help", "--version"})
    {
        const std::string strOut = dir.Path() + "/out.txt";
        const int nStatus = RunWithin({"sh", "-c", "\"$0\" \"$1\" > \"$2\"", strProgram, pszOption, strOut},
                                      {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}, 60);
        EXPECT_EQ(nStatus, 0) << pszOption;
        std::string strText;
        ASSERT_EQ(ReadFileBytes(strOut, strText), 0);
        if (std::string(pszOption) == "--help")
        {
            EXPECT_NE(strText.find("Использование: kvelmar [ФАЙЛ]"), std::string::npos) << strText;
            EXPECT_NE(strText.find("--version"), std::string::npos) << strText;
        }
        else
        {
            EXPECT_EQ(strText, "kvelmar 1.5\n");
        }
    }
}
