// End to end: the real kvelmar under Xvfb, a portable copy beside the real Transport.so,
// worked through its dialogs against corrector-sim. The operator builds a node base of
// all four connection types in the node base dialog, maps COM1 to the simulator's
// pseudo-terminal in the channel dialog, and connects over the serial line, TCP and
// UDP; NodeBase.dat then holds what was typed.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "nodes/NodeBase.h"
#include "nodes/NodeRecord.h"
#include "platform/FileUtil.h"
#include "tests/support/ChildRun.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct NodePlan
{
    const char* pszName;
    const char* pszType;
    const char* pszPhone;
    const char* pszDevice;
    const char* pszNet;
    std::string strPort; // IP nodes only
};

// Adds a node and its device through the node base dialog (open already).
void AddNode(std::ostream& script, const NodePlan& node)
{
    script << "set 1000 Все узлы\n"
           << "click 1002\nwait-dialog Добавить/Редактировать\n"
           << "set 1075 " << node.pszName << "\n"
           << "set 1001 " << node.pszType << "\n";
    if (*node.pszPhone)
        script << "set 1076 " << node.pszPhone << "\n";
    script << "click 1\nwait-dialog База узлов учета\n"
           << "set 1000 Все узлы/" << node.pszName << "\n"
           << "click 1002\nwait-dialog Создать/Редактировать\n"
           << "set 1005 " << node.pszDevice << "\n"
           << "set 1078 " << node.pszNet << "\n";
    if (!node.strPort.empty())
        script << "set 1042 127.0.0.1\nset 1043 " << node.strPort << "\n";
    script << "click 1\nwait-dialog База узлов учета\n";
}

// Chooses the device in the node base dialog (F8): OK connects at once.
void Connect(std::ostream& script, const NodePlan& node)
{
    script << "open 32774\nwait-dialog База узлов учета\n"
           << "set 1000 Все узлы/" << node.pszName << "/" << node.pszDevice << "\n"
           << "click 1\nwait-dialog -\nwait-connected\n"
           << "command 32777\nwait-idle\n"; // "Разорвать связь"
}

} // namespace

TEST(KvelmarNodesE2E, NodesOfEveryTypeAreMadeInTheDialogsAndReachTheCorrector)
{
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty", "--tcp", "0", "--udp", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();

    CTempDir dir;
    for (const char* pszFile : {"kvelmar", "Transport.so"})
        fs::copy_file(std::string(KVELMAR_BIN_DIR) + "/" + pszFile, dir.Path() + "/" + pszFile);

    const NodePlan direct{"Щит", "прямое", "", "Прибор на линии", "1", ""};
    const NodePlan modem{"Дом", "модем", "+78125551234", "Прибор за модемом", "007", ""};
    const NodePlan udp{"Сеть UDP", "IP network(UDP)", "", "Прибор UDP", "1", std::to_string(sim.UdpPort())};
    const NodePlan tcp{"Сеть TCP", "IP network(TCP)", "", "Прибор TCP", "1", std::to_string(sim.TcpPort())};

    std::ostringstream script;
    // COM1 opens the simulator's pseudo-terminal.
    script << "open 32771\nwait-dialog Настройки канала связи\n"
           << "set 1004 COM1\nset 1050 " << sim.PtyPath() << "\n"
           << "click 1\nwait-dialog -\n";
    // The base is built in the dialog; OK on the direct node's device writes it and connects.
    script << "open 32774\nwait-dialog База узлов учета\n";
    for (const NodePlan* pNode : {&direct, &modem, &udp, &tcp})
        AddNode(script, *pNode);
    script << "set 1000 Все узлы/" << direct.pszName << "/" << direct.pszDevice << "\n"
           << "click 1\nwait-dialog -\nwait-connected\ncommand 32777\nwait-idle\n";
    Connect(script, tcp);
    Connect(script, udp);
    script << "close\n";
    std::ofstream(dir.Path() + "/script") << script.str();

    const int nStatus = RunWithin({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", dir.Path() + "/kvelmar"},
                                  {"KVELMAR_SCRIPT=" + dir.Path() + "/script",
                                   "KVELMAR_CONFIG=" + dir.Path() + "/Kvelmar.conf", "QT_QPA_PLATFORM=xcb"},
                                  300);
    ASSERT_EQ(nStatus, 0);

    // The channel dialog stored the device of COM1.
    std::string strConf;
    ASSERT_EQ(ReadFileBytes(dir.Path() + "/Kvelmar.conf", strConf), 0);
    EXPECT_NE(strConf.find("CommPort\\Device1=" + sim.PtyPath()), std::string::npos) << strConf;

    // NodeBase.dat holds the four nodes as typed, the UDP device chosen last.
    CRecordingHost host;
    CNodeBase base;
    ASSERT_TRUE(base.Load(host, dir.Path() + "/NodeBase.dat"));
    ASSERT_EQ(base.m_List.GetCount(), 4);
    const NodePlan* plans[] = {&direct, &modem, &udp, &tcp};
    for (int i = 0; i < 4; ++i)
    {
        const CNodeRecord* pNode = base.m_List.GetAt(i);
        const NodePlan& plan = *plans[i];
        SCOPED_TRACE(plan.pszName);
        EXPECT_EQ(NodeFieldText(pNode->m_Info.szName), plan.pszName);
        EXPECT_EQ(NodeFieldText(pNode->m_Info.szConnType), plan.pszType);
        EXPECT_EQ(NodeFieldText(pNode->m_Info.szPhone), plan.pszPhone);
        EXPECT_EQ(pNode->m_Info.bChosen, &plan == &udp ? 1 : 0);
        ASSERT_EQ(pNode->m_Devices.size(), 1u);
        const DeviceInfo& device = pNode->m_Devices[0];
        EXPECT_EQ(NodeFieldText(device.szName), plan.pszDevice);
        EXPECT_EQ(NodeFieldText(device.szNetNumber), plan.pszNet);
        EXPECT_EQ(NodeFieldText(device.szPort), plan.strPort);
        EXPECT_EQ(NodeFieldText(device.szIpAddress), plan.strPort.empty() ? "" : "127.0.0.1");
    }
}
