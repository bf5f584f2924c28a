// NodeBase.dat byte for byte, damaged files, and choosing a device through the window's commands.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "nodes/NodeBase.h"
#include "platform/Cp1251.h"
#include "platform/Transport.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/qt/SessionRecorder.h"

namespace {

// Builds a zero-filled NodeInfo, so bytes after each terminating zero are zero too, which the
// byte-for-byte checks of saved files rely on. Every node gets the same note text.
NodeInfo Node(const std::string& strName, const std::string& strConnType, const std::string& strPhone = "")
{
    NodeInfo node{};
    SetNodeFieldText(node.szName, strName);
    SetNodeFieldText(node.szConnType, strConnType);
    SetNodeFieldText(node.szPhone, strPhone);
    SetNodeFieldText(node.szNote, "примечание");
    return node;
}

// Device counterpart of Node: zero-filled, then each text field set. The IP address and port
// default to empty text.
DeviceInfo Device(const std::string& strName, const std::string& strNet, const std::string& strIp = "",
                  const std::string& strPort = "")
{
    DeviceInfo device{};
    SetNodeFieldText(device.szName, strName);
    SetNodeFieldText(device.szNetNumber, strNet);
    SetNodeFieldText(device.szIpAddress, strIp);
    SetNodeFieldText(device.szPort, strPort);
    return device;
}

// Reads a native-order 32-bit count out of saved bytes. memcpy avoids an unaligned read at offsets
// such as 1412.
int32_t Int32At(const std::string& strBytes, size_t nOffset)
{
    int32_t n;
    std::memcpy(&n, strBytes.data() + nOffset, 4);
    return n;
}

// Layout traced here: a 1204-byte header (200 zero bytes, the node count at 200, 1000 zero bytes).
// Each node then takes 208 bytes of NodeInfo, its device count and 100 zero bytes, and each device
// takes 254 bytes: 1204 + 312 + 254 = 1770.
TEST(NodeBase, OneNodeOneDeviceIs1770BytesAndReadsBackEqual)
{
    CTempProgramDir dir;
    CRecordingHost host;
    CNodeBase base;
    CNodeRecord* pNode = base.m_List.AddNew();
    pNode->m_Info = Node("Котельная №1", "прямое");
    pNode->m_Info.bChosen = 1;
    pNode->m_Devices.push_back(Device("Корректор", "1"));
    pNode->m_Devices[0].bChosen = 1;
    // Remnants after the terminating zero are kept byte for byte.
    std::memcpy(pNode->m_Devices[0].szNote + 10, "junk", 4);
    // While CTempProgramDir lives, the default path lands inside its temporary directory, so the
    // real base is not touched.
    const std::string strPath = CNodeBase::DefaultPath();
    EXPECT_EQ(strPath, dir.Path("NodeBase.dat"));
    ASSERT_TRUE(base.Save(host, strPath));
    const std::string strBytes = ReadBytes(strPath);
    ASSERT_EQ(strBytes.size(), 1770u);
    EXPECT_EQ(strBytes.substr(0, 200), std::string(200, '\0'));
    EXPECT_EQ(Int32At(strBytes, 200), 1);
    EXPECT_EQ(strBytes.substr(204, 1000), std::string(1000, '\0'));
    // NodeInfo is written as raw memory, so comparing against the in-memory struct also checks
    // that remnants after the zeros survive.
    EXPECT_EQ(std::memcmp(strBytes.data() + 1204, &pNode->m_Info, 208), 0);
    EXPECT_EQ(Int32At(strBytes, 1204 + 208), 1);
    EXPECT_EQ(strBytes.substr(1204 + 212, 100), std::string(100, '\0'));
    // 1516 is 1204 + 312: the device block follows the node's 100 padding bytes directly.
    EXPECT_EQ(std::memcmp(strBytes.data() + 1516, &pNode->m_Devices[0], 254), 0);
    EXPECT_EQ(strBytes.substr(1204 + 50, 6), "\xEF\xF0\xFF\xEC\xEE\xE5");            // "прямое" in cp1251
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1); // no temporary left

    CNodeBase loaded;
    ASSERT_TRUE(loaded.Load(host, strPath));
    ASSERT_EQ(loaded.m_List.GetCount(), 1);
    EXPECT_EQ(std::memcmp(&loaded.m_List.GetAt(0)->m_Info, &pNode->m_Info, sizeof(NodeInfo)), 0);
    ASSERT_EQ(loaded.m_List.GetAt(0)->m_Devices.size(), 1u);
    EXPECT_EQ(std::memcmp(&loaded.m_List.GetAt(0)->m_Devices[0], &pNode->m_Devices[0], sizeof(DeviceInfo)), 0);
    // Serializing what was read gives back the same bytes, the junk after the zero included.
    EXPECT_EQ(CNodeBase::Serialize(loaded.m_List), strBytes);
    EXPECT_TRUE(host.Messages().empty());
}

// Two nodes, the first with no devices: 1204 + 312 + 312 + 254 = 2082 bytes, with device counts 0
// and then 1 at each node's offset 208.
TEST(NodeBase, NodesWithoutDevicesAndAnAbsentFile)
{
    CTempProgramDir dir;
    CRecordingHost host;
    CNodeBase base;
    base.m_List.AddNew()->m_Info = Node("пустой", "модем", "+7,495w1234567");
    base.m_List.AddNew()->m_Info = Node("второй", "IP network(TCP)");
    base.m_List.GetAt(1)->m_Devices.push_back(Device("a", "2", "10.0.0.1", "502"));
    ASSERT_TRUE(base.Save(host, dir.Path("b.dat")));
    const std::string strBytes = ReadBytes(dir.Path("b.dat"));
    ASSERT_EQ(strBytes.size(), 1204u + 312 + 312 + 254);
    EXPECT_EQ(Int32At(strBytes, 1204 + 208), 0);
    EXPECT_EQ(Int32At(strBytes, 1204 + 312 + 208), 1);
    CNodeBase loaded;
    ASSERT_TRUE(loaded.Load(host, dir.Path("b.dat")));
    ASSERT_EQ(loaded.m_List.GetCount(), 2);
    EXPECT_TRUE(loaded.m_List.GetAt(0)->m_Devices.empty());
    EXPECT_EQ(NodeFieldText(loaded.m_List.GetAt(1)->m_Devices[0].szIpAddress), "10.0.0.1");

    // A file that does not exist reads as an empty base: Load succeeds, clears the list and posts
    // no message.
    ASSERT_TRUE(loaded.Load(host, dir.Path("absent.dat")));
    EXPECT_EQ(loaded.m_List.GetCount(), 0);
    EXPECT_TRUE(host.Messages().empty());
}

// The good file is one node with two devices, 1204 + 312 + 2 × 254 = 2032 bytes. Counts are
// checked against the bytes that remain. The 828 bytes after the header fit two 312-byte nodes, so
// a count of 2 passes and then runs out, while 3 is refused at once. Cutting one byte leaves 507
// bytes, short of the 508 that two devices need.
TEST(NodeBase, DamagedFilesAreRefusedKeptAndNeverSavedOver)
{
    CTempProgramDir dir;
    CRecordingHost host;
    CNodeBase good;
    good.m_List.AddNew()->m_Info = Node("узел", "прямое");
    good.m_List.GetAt(0)->m_Devices.push_back(Device("d1", "1"));
    good.m_List.GetAt(0)->m_Devices.push_back(Device("d2", "2"));
    const std::string strGood = CNodeBase::Serialize(good.m_List);
    // Copies the good bytes and overwrites one 32-bit count at the given offset.
    auto withInt = [&](size_t nOffset, int32_t nValue) {
        std::string strBytes = strGood;
        std::memcpy(strBytes.data() + nOffset, &nValue, 4);
        return strBytes;
    };
    const struct
    {
        const char* pszName;
        std::string strBytes;
        const char* pszReason;
    } cases[] = {
        {"head", strGood.substr(0, 1000), "файл короче заголовка (1000 байт)"},
        {"negative-nodes", withInt(200, -1), "недопустимое число узлов (-1)"},
        {"huge-nodes", withInt(200, 0x7FFFFFFF), "недопустимое число узлов (2147483647)"},
        {"two-nodes", withInt(200, 2), "файл обрывается на узле 2"},
        {"three-nodes", withInt(200, 3), "недопустимое число узлов (3)"},
        {"cut-device", strGood.substr(0, strGood.size() - 1), "недопустимое число устройств узла 1 (2)"},
        {"negative-devices", withInt(1204 + 208, -5), "недопустимое число устройств узла 1 (-5)"},
        {"huge-devices", withInt(1204 + 208, 1 << 30), "недопустимое число устройств узла 1 (1073741824)"},
    };
    for (const auto& c : cases)
    {
        host.Clear();
        const std::string strPath = dir.Path(c.pszName);
        WriteBytes(strPath, c.strBytes);
        CNodeBase base;
        // A failed Load must leave this one-record list as it was, which the count check below
        // confirms.
        base.m_List.AddNew(); // what the list held before
        EXPECT_FALSE(base.Load(host, strPath)) << c.pszName;
        EXPECT_EQ(base.m_List.GetCount(), 1) << c.pszName;
        ASSERT_EQ(host.Messages().size(), 1u) << c.pszName;
        EXPECT_EQ(host.Messages()[0].strCaption, "Ошибка");
        EXPECT_NE(host.Messages()[0].strText.find(c.pszReason), std::string::npos) << host.Messages()[0].strText;
        EXPECT_NE(host.Messages()[0].strText.find("Файл оставлен без изменений"), std::string::npos);
        // After a refused load the base does not save over the damaged file: Save fails and the
        // bytes stay as written.
        EXPECT_FALSE(base.Save(host, strPath));
        EXPECT_EQ(ReadBytes(strPath), c.strBytes) << c.pszName;
    }
}

// Three nodes with 0, 1 and 2 devices. Every prefix, from empty to one byte short, fails, leaves
// the parsed list empty and gives a reason; only the full length parses to three nodes.
TEST(NodeBase, EveryCutOfAGoodFileIsRefusedWholeOrReadWhole)
{
    CNodeList list;
    for (int n = 0; n < 3; ++n)
    {
        CNodeRecord* pNode = list.AddNew();
        pNode->m_Info = Node("n" + std::to_string(n), "прямое");
        pNode->m_Devices.assign(static_cast<size_t>(n), Device("d", "1"));
    }
    const std::string strGood = CNodeBase::Serialize(list);
    for (size_t nSize = 0; nSize <= strGood.size(); ++nSize)
    {
        CNodeList parsed;
        std::string strError;
        const bool bOk = CNodeBase::Parse(strGood.substr(0, nSize), parsed, strError);
        EXPECT_EQ(bOk, nSize == strGood.size()) << nSize;
        EXPECT_EQ(parsed.GetCount(), bOk ? 3 : 0) << nSize;
        EXPECT_EQ(strError.empty(), bOk) << nSize;
    }
}

// Fields are 50 bytes. Reading stops at the field's end when no zero is found, and writing keeps
// room for the zero, so 60 characters become 49.
TEST(NodeBase, FieldWithoutZeroIsReadAsItsFiftyBytes)
{
    DeviceInfo device{};
    std::memset(device.szName, 'N', sizeof(device.szName));
    std::memset(device.szNetNumber, '7', sizeof(device.szNetNumber)); // no zero, past the field: '7's
    EXPECT_EQ(NodeFieldText(device.szName), std::string(50, 'N'));
    // Only the length is checked, since the bytes past szNetNumber belong to the next field.
    EXPECT_EQ(NodeFieldText(device.szNetNumber).size(), 50u);
    SetNodeFieldText(device.szName, std::string(60, 'x'));
    EXPECT_EQ(NodeFieldText(device.szName), std::string(49, 'x'));
}

// A save that fails partway leaves the previous file byte for byte and removes its temporary file.
TEST(NodeBase, FailedSaveLeavesTheOldBase)
{
    CTempProgramDir dir;
    CRecordingHost host;
    CNodeBase base;
    base.m_List.AddNew()->m_Info = Node("старый", "прямое");
    const std::string strPath = dir.Path("NodeBase.dat");
    ASSERT_TRUE(base.Save(host, strPath));
    const std::string strOld = ReadBytes(strPath);
    // The temporary file cannot be written whole: a file size limit below the base's.
    base.m_List.AddNew()->m_Info = Node("новый", "прямое");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // 1024 bytes is below even the 1204-byte header, so the temporary file cannot be written
    // whole.
    const rlimit small{1024, old.rlim_max};
    // With SIGXFSZ ignored, an over-limit write returns an error instead of ending the test
    // process.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool bSaved = base.Save(host, strPath);
    // The limit is restored before any expectation runs, so a failing check cannot leave it in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(ReadBytes(strPath), strOld);
    ASSERT_EQ(host.Messages().size(), 1u);
    // A failed save is reported with the information caption, unlike the error caption of a
    // refused load.
    EXPECT_EQ(host.Messages()[0].strCaption, "Информация");
    // Only the old base remains in the directory; no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1);
}

// Every node starts chosen, with its first device chosen, so the test can see which flags Choose
// clears.
TEST(NodeList, ChooseMarksOneNodeAndOneDevice)
{
    CNodeList list;
    for (int n = 0; n < 3; ++n)
    {
        CNodeRecord* pNode = list.AddNew();
        pNode->m_Info.bChosen = 1;
        pNode->m_Devices = {Device("a", "1"), Device("b", "2")};
        pNode->m_Devices[0].bChosen = 1;
    }
    // Indices past the last node, or past that node's last device, are refused.
    EXPECT_FALSE(list.Choose(3, 0));
    EXPECT_FALSE(list.Choose(2, 2));
    ASSERT_TRUE(list.Choose(2, 1));
    EXPECT_EQ(+list.GetAt(0)->m_Info.bChosen, 0);
    // Choosing clears the flag on all other nodes, but on devices only within the chosen node.
    EXPECT_EQ(+list.GetAt(0)->m_Devices[0].bChosen, 1); // other nodes' devices keep their flags
    EXPECT_EQ(+list.GetAt(2)->m_Info.bChosen, 1);
    EXPECT_EQ(+list.GetAt(2)->m_Devices[0].bChosen, 0);
    EXPECT_EQ(+list.GetAt(2)->m_Devices[1].bChosen, 1);
    // The chosen node and device are also copied into the list's own fields, carrying their set
    // flags.
    EXPECT_EQ(+list.m_ChosenNode.bChosen, 1);
    EXPECT_EQ(+list.m_ChosenDevice.bChosen, 1);
    EXPECT_EQ(NodeFieldText(list.m_ChosenDevice.szName), "b");
    // Out-of-range indices give nullptr from GetAt and are ignored by RemoveAt, so only
    // RemoveAt(0) shrinks the list.
    EXPECT_EQ(list.GetAt(-1), nullptr);
    list.RemoveAt(7);
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 2);
}

// Runs the window's ChooseDevice command against a base in a temporary program directory, with the
// node dialog replaced by a function held by the host.
class CChooseDevice : public ::testing::Test
{
protected:
    // Writes the serialized list straight to the default path, bypassing CNodeBase::Save and its
    // messages.
    void SaveBase(const CNodeList& list) { WriteBytes(CNodeBase::DefaultPath(), CNodeBase::Serialize(list)); }

    // The dialog picks device nDevice of node nNode.
    void Pick(int nNode, int nDevice)
    {
        // Indices are captured by value because the dialog function runs after Pick has returned.
        m_Host.m_fnNodeDlg = [=](CNodeList& list) { return list.Choose(nNode, nDevice); };
    }

    // Member order matters: m_Recorded is built from m_Host and m_Profile, which must be
    // initialized first. m_Session and m_Commands are references into m_Recorded.
    CTempProgramDir m_Dir;
    CReportTestHost m_Host;
    CMemoryProfile m_Profile;
    CRecordedSession m_Recorded{m_Host, m_Profile};
    CSession& m_Session = m_Recorded.m_Session;
    CSessionCommands& m_Commands = m_Recorded.m_Commands;

    SessionState State() const { return m_Session.Snapshot(); }
};

TEST_F(CChooseDevice, HandsTheChosenDeviceToTheLinkAndSavesTheBase)
{
    CNodeList list;
    list.AddNew()->m_Info = Node("Узел А", "модем", "84951234567");
    list.GetAt(0)->m_Devices.push_back(Device("Прибор 1", "007"));
    list.AddNew()->m_Info = Node("Узел Б", "IP network(TCP)");
    list.GetAt(1)->m_Devices.push_back(Device("Прибор 2", "12", "192.168.1.5", ""));
    list.GetAt(1)->m_Devices.push_back(Device("Прибор 3", "", "192.168.1.6", "5020x"));
    SaveBase(list);

    {
        SessionTarget target;
        target.line = State().line;
        target.bNewChannel = false;
        m_Session.Aim(target);
    }
    Pick(0, 0);
    ASSERT_TRUE(m_Commands.ChooseDevice());
    EXPECT_EQ(int(State().bNeedHwConnect), 1);
    EXPECT_EQ(int(State().bDeviceSelected), 1);
    // The net number text "007" is read as the number 7.
    EXPECT_EQ(State().nNetNum, 7);
    EXPECT_EQ(State().line.nChannel, ckModem);
    EXPECT_EQ(State().line.strPhone, "84951234567");
    EXPECT_EQ(State().strNodeCaption, "Узел учета: Узел А (модем)");
    EXPECT_EQ(State().strDeviceCaption, "Прибор: Прибор 1 (сет. адрес 007)");
    // The host records the node caption timer and then the device caption timer.
    EXPECT_EQ(m_Host.Timers(), (std::vector<TimerId>{TimerId::NodeCaption, TimerId::DeviceCaption}));
    EXPECT_EQ(+State().chosenNode.bChosen, 1);

    CNodeBase reread;
    ASSERT_TRUE(reread.Load(m_Host, CNodeBase::DefaultPath()));
    EXPECT_EQ(+reread.m_List.GetAt(0)->m_Info.bChosen, 1);
    EXPECT_EQ(+reread.m_List.GetAt(0)->m_Devices[0].bChosen, 1);

    Pick(1, 0);
    ASSERT_TRUE(m_Commands.ChooseDevice());
    EXPECT_EQ(State().line.nChannel, ckTcp);
    EXPECT_EQ(State().line.strIpAddress, "192.168.1.5");
    // An empty port text gives port 0. The next pick's "5020x" gives 5020, and its empty net
    // number gives 0.
    EXPECT_EQ(State().line.nIpPort, 0); // empty port text
    EXPECT_EQ(State().nNetNum, 12);
    Pick(1, 1);
    ASSERT_TRUE(m_Commands.ChooseDevice());
    EXPECT_EQ(State().line.nIpPort, 5020);
    EXPECT_EQ(State().nNetNum, 0);
    ASSERT_TRUE(reread.Load(m_Host, CNodeBase::DefaultPath()));
    // Choosing a device of node 1 clears node 0's flag in the saved base too.
    EXPECT_EQ(+reread.m_List.GetAt(0)->m_Info.bChosen, 0);
    EXPECT_EQ(+reread.m_List.GetAt(1)->m_Devices[1].bChosen, 1);
    EXPECT_TRUE(m_Host.Messages().empty());
}

// An unrecognised connection type keeps the channel, address and port the session was aimed at,
// while the node caption still takes the node's text.
TEST_F(CChooseDevice, UnknownConnectionTypeLeavesTheChannelAndCancelChangesNothing)
{
    CNodeList list;
    list.AddNew()->m_Info = Node("Странный", "радио");
    list.GetAt(0)->m_Devices.push_back(Device("d", "3"));
    SaveBase(list);
    const std::string strBefore = ReadBytes(CNodeBase::DefaultPath());

    {
        SessionTarget target;
        target.line = {ckUdp, "1.2.3.4", 99, "", ""};
        m_Session.Aim(target);
    }
    // With no dialog function the command returns false, nothing is selected and the base file
    // keeps its bytes.
    m_Host.m_fnNodeDlg = nullptr;
    EXPECT_FALSE(m_Commands.ChooseDevice());
    EXPECT_EQ(int(State().bDeviceSelected), 0);
    EXPECT_EQ(ReadBytes(CNodeBase::DefaultPath()), strBefore);

    Pick(0, 0);
    ASSERT_TRUE(m_Commands.ChooseDevice());
    EXPECT_EQ(State().line.nChannel, ckUdp);
    EXPECT_EQ(State().line.strIpAddress, "1.2.3.4");
    EXPECT_EQ(State().line.nIpPort, 99);
    EXPECT_EQ(State().strNodeCaption, "Узел учета: Странный (радио)");
}

// The node count is -1, so loading fails. The dialog still runs with an empty list and its choice
// is applied. The damaged file stays as it was, with a second message saying the changes were not
// saved.
TEST_F(CChooseDevice, DamagedBaseStillLetsAChoiceButIsNotOverwritten)
{
    // 200 zero bytes, a count with all bits set (-1), then the 1000 padding bytes: a full-length
    // header carrying a negative count.
    const std::string strDamaged =
        std::string(200, '\0') + std::string("\xFF\xFF\xFF\xFF", 4) + std::string(1000, '\0');
    WriteBytes(CNodeBase::DefaultPath(), strDamaged);
    int nNodesSeen = -1;
    m_Host.m_fnNodeDlg = [&](CNodeList& list) {
        nNodesSeen = list.GetCount();
        CNodeRecord* pNode = list.AddNew();
        pNode->m_Info = Node("новый", "прямое");
        pNode->m_Devices.push_back(Device("d", "5"));
        return list.Choose(0, 0);
    };
    ASSERT_TRUE(m_Commands.ChooseDevice());
    EXPECT_EQ(nNodesSeen, 0);
    EXPECT_EQ(State().nNetNum, 5);
    EXPECT_EQ(ReadBytes(CNodeBase::DefaultPath()), strDamaged);
    const auto messages = m_Host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].strText.find("недопустимое число узлов (-1)"), std::string::npos);
    EXPECT_NE(messages[1].strText.find("изменения базы не сохранены"), std::string::npos);
}

} // namespace
