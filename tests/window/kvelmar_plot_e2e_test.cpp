// End to end: the real kvelmar under Xvfb against corrector-sim. It reads the archive,
// opens "График..." for a period picked in the dialog (and a "по:" past the archive,
// which the dialog pulls back), and saves the plot: the picture is there, and the
// period on it is the one asked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nodes/NodeBase.h"
#include "nodes/NodeTexts.h"
#include "platform/FileUtil.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(KvelmarPlotE2E, ReadsTheArchiveAndSavesThePlotOfAPeriod)
{
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();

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

    const std::string strPng = dir.Path() + "/plot.png";
    const std::string strSvg = dir.Path() + "/plot.svg";
    std::ofstream(dir.Path() + "/script") << "choose Котельная\n"
                                          << "command 32776\nwait-idle\n" // "Установить связь..."
                                          << "command 32817\nwait-idle\n" // "Прочитать весь архив..."
                                          << "open 32821\nwait-dialog Отчет\n" // "График..."
                                          << "set 1006 Суточный\n"
                                          << "set 1009 10.02.2026\nset 1011 20.02.2026\n"
                                          << "click 1\nwait-dialog -\n"
                                          << "save-plot " << strPng << "\n"
                                          << "save-plot " << strSvg << "\n"
                                          << "open 32821\nwait-dialog Отчет\n"
                                          << "set 1006 Суточный\n"
                                          << "set 1009 25.02.2026\nset 1011 31.12.2027\n"
                                          << "click 1\nwait-dialog -\n"
                                          << "save-plot " << dir.Path() << "/clamped.svg\n"
                                          << "close\n";
    const int nStatus = RunWithin({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", dir.Path() + "/kvelmar"},
                                  {"KVELMAR_SCRIPT=" + dir.Path() + "/script",
                                   "KVELMAR_CONFIG=" + dir.Path() + "/Kvelmar.conf", "QT_QPA_PLATFORM=xcb"},
                                  240);
    EXPECT_EQ(nStatus, 0);

    std::string strBytes;
    ASSERT_EQ(ReadFileBytes(strPng, strBytes), 0);
    EXPECT_EQ(strBytes.substr(1, 3), "PNG");
    EXPECT_GT(strBytes.size(), 10000u); // bars, lines, axes: far more than a blank picture
    ASSERT_EQ(ReadFileBytes(strSvg, strBytes), 0);
    EXPECT_NE(strBytes.find("с 10.02.2026 по 20.02.2026"), std::string::npos);
    // The last day of the archive stands where a later "по:" was typed.
    ASSERT_EQ(ReadFileBytes(dir.Path() + "/clamped.svg", strBytes), 0);
    EXPECT_NE(strBytes.find("с 25.02.2026 по "), std::string::npos);
    EXPECT_EQ(strBytes.find("31.12.2027"), std::string::npos);
}
