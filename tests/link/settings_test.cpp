// Settings, the exchange log format and the dialog entry points of the link: no
// corrector needed, the transport is not even loaded.

#include <gtest/gtest.h>

#include "device/RegisterMap.h"
#include "link/CorrectorLink.h"
#include "platform/ProgramDir.h"
#include "tests/support/LinkIdle.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/RecordingHost.h"

namespace {

class LinkSettingsTest : public ::testing::Test
{
protected:
    CRecordingHost m_Host;
    CMemoryProfile m_Profile;
    CCorrectorLink m_Link{m_Host, m_Profile};

    // Worker started by an entry point: wait for it to finish (generously).
    void WaitIdle() { ASSERT_TRUE(WaitLinkIdle(m_Link)); }
};

TEST_F(LinkSettingsTest, EmptyProfileGivesDefaults)
{
    ASSERT_TRUE(InitProgramDir());
    m_Link.LoadSettings();
    EXPECT_EQ(m_Link.Channel().nCommNum, 1);
    EXPECT_EQ(m_Link.Channel().nBaudRate, 9600);
    EXPECT_EQ(m_Link.Channel().strInitString, "AT&FL1E0V1&D2X4S7=120S10=90");
    EXPECT_EQ(m_Link.Channel().nDialMode, 0);
    EXPECT_EQ(m_Link.Channel().nModemConnectTimeout, 120);
    EXPECT_EQ(m_Link.Channel().nNumOfTry, 5);
    EXPECT_EQ(m_Link.Channel().nErrTimeout, 3);
    EXPECT_EQ(m_Link.Channel().bUseCalcHwTout, 1);
    EXPECT_EQ(m_Link.Channel().nHardwareTout, 250);
    EXPECT_EQ(m_Link.Params().bReadArchive, 0);
    EXPECT_EQ(m_Link.Params().bPrintNsTechMode, 1);
    EXPECT_EQ(m_Link.Params().bCheckDevStatus, 1);
    EXPECT_EQ(m_Link.NetNum(), 0);
    EXPECT_EQ(m_Link.Poll().bLoop, 1);
    EXPECT_EQ(m_Link.Poll().nPollPeriod, 5);
    // Loading reads only: nothing is written back.
    EXPECT_TRUE(m_Profile.m_Values.empty());
}

TEST_F(LinkSettingsTest, StoredValuesAreReadWithTheirQuirks)
{
    m_Profile.WriteInt("Settings/CommPort", "UseCalcHwTout", 256); // only the low byte counts
    m_Profile.WriteInt("Settings/Params", "NetNum", 0x1F7);        // so does the address
    m_Profile.WriteInt("Settings/CommPort", "BaudRate", 57600);
    m_Link.LoadSettings();
    EXPECT_EQ(m_Link.Channel().bUseCalcHwTout, 0);
    EXPECT_EQ(m_Link.NetNum(), 0xF7);
    EXPECT_EQ(m_Link.Channel().nBaudRate, 57600);
}

TEST_F(LinkSettingsTest, TimingValuesAreBroughtIntoRange)
{
    const struct
    {
        const char* pszName;
        int nStored;
        int nLoaded;
    } cases[] = {
        {"NumOfTry", 1000000, 100},          {"NumOfTry", 0, 1},           {"NumOfTry", -5, 1},
        {"ErrTimeout", 2147483, 600},        {"ErrTimeout", 3000000, 600}, {"ErrTimeout", -1, 0},
        {"HardwareTout", 2147483647, 60000}, {"HardwareTout", -100, 0},    {"ModemConnectTimeout", 86400, 600},
        {"ModemConnectTimeout", -1, 0},      {"NumOfTry", 7, 7},           {"ErrTimeout", 0, 0},
        {"HardwareTout", 1200, 1200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pszName) + "=" + std::to_string(c.nStored));
        CMemoryProfile profile;
        profile.WriteInt("Settings/CommPort", c.pszName, c.nStored);
        CCorrectorLink link(m_Host, profile);
        link.LoadChannelSettings();
        const int nLoaded = std::string(c.pszName) == "NumOfTry"       ? link.Channel().nNumOfTry
                            : std::string(c.pszName) == "ErrTimeout"   ? link.Channel().nErrTimeout
                            : std::string(c.pszName) == "HardwareTout" ? link.Channel().nHardwareTout
                                                                       : link.Channel().nModemConnectTimeout;
        EXPECT_EQ(nLoaded, c.nLoaded);
    }
}

TEST_F(LinkSettingsTest, ChannelDialogOkStoresAllNineCancelNothing)
{
    m_Link.LoadChannelSettings();
    m_Host.m_fnChannelDlg = [](ChannelSettings&) { return false; };
    EXPECT_EQ(m_Link.EditChannelSettings(), 0);
    EXPECT_TRUE(m_Profile.m_Values.empty());

    ChannelSettings seen;
    m_Host.m_fnChannelDlg = [&](ChannelSettings& s) {
        seen = s;
        s.nCommNum = 3;
        s.nBaudRate = 19200;
        s.strInitString = "ATZ";
        s.nDialMode = 1;
        s.nModemConnectTimeout = 60;
        s.nNumOfTry = 2;
        s.nErrTimeout = 1;
        s.bUseCalcHwTout = 0;
        s.nHardwareTout = 400;
        return true;
    };
    EXPECT_EQ(m_Link.EditChannelSettings(), 1);
    EXPECT_EQ(seen.strInitString, "AT&FL1E0V1&D2X4S7=120S10=90");
    EXPECT_EQ(seen.nNumOfTry, 5);
    EXPECT_EQ(m_Link.Channel().nCommNum, 3);
    EXPECT_EQ(m_Link.Channel().nHardwareTout, 400);

    CCorrectorLink reloaded(m_Host, m_Profile);
    reloaded.LoadChannelSettings();
    EXPECT_EQ(reloaded.Channel().nCommNum, 3);
    EXPECT_EQ(reloaded.Channel().nBaudRate, 19200);
    EXPECT_EQ(reloaded.Channel().strInitString, "ATZ");
    EXPECT_EQ(reloaded.Channel().nDialMode, 1);
    EXPECT_EQ(reloaded.Channel().nModemConnectTimeout, 60);
    EXPECT_EQ(reloaded.Channel().nNumOfTry, 2);
    EXPECT_EQ(reloaded.Channel().nErrTimeout, 1);
    EXPECT_EQ(reloaded.Channel().bUseCalcHwTout, 0);
    EXPECT_EQ(reloaded.Channel().nHardwareTout, 400);
}

TEST_F(LinkSettingsTest, ChannelDialogStoresOnlyTheDevicesItChanged)
{
    m_Profile.WriteString("Settings/CommPort", "Device2", "/dev/ttyUSB0");
    m_Profile.WriteInt("Settings/CommPort", "CommNum", 12);
    m_Link.LoadChannelSettings();
    ChannelSettings seen;
    m_Host.m_fnChannelDlg = [&](ChannelSettings& s) {
        seen = s;
        s.devicePaths[3] = "/dev/ttyACM0";
        return true;
    };
    EXPECT_EQ(m_Link.EditChannelSettings(), 1);
    // COM1..COM8 and the port in use come in; an unset one as an empty path.
    EXPECT_EQ(seen.devicePaths.size(), 9u);
    EXPECT_EQ(seen.devicePaths[2], "/dev/ttyUSB0");
    EXPECT_EQ(seen.devicePaths[1], "");
    EXPECT_EQ(seen.devicePaths[12], "");
    EXPECT_EQ(m_Profile.m_Values.at("Settings/CommPort/Device3"), "/dev/ttyACM0");
    EXPECT_EQ(m_Profile.m_Values.at("Settings/CommPort/Device2"), "/dev/ttyUSB0");
    EXPECT_FALSE(m_Profile.Has("Settings/CommPort", "Device1"));
    EXPECT_FALSE(m_Profile.Has("Settings/CommPort", "Device12"));

    // Cancel writes no device either.
    m_Host.m_fnChannelDlg = [](ChannelSettings& s) {
        s.devicePaths[4] = "/dev/ttyACM1";
        return false;
    };
    EXPECT_EQ(m_Link.EditChannelSettings(), 0);
    EXPECT_FALSE(m_Profile.Has("Settings/CommPort", "Device4"));
}

TEST_F(LinkSettingsTest, ProgramParamsKeepTheNetworkAddress)
{
    m_Link.SetNetNum(17);
    ProgramParams seen;
    m_Host.m_fnProgramParamsDlg = [&](ProgramParams& p) {
        seen = p;
        p.bReadArchive = 1;
        p.bPrintNsTechMode = 0;
        p.bCheckDevStatus = 0;
        return true;
    };
    EXPECT_EQ(m_Link.EditProgramParams(), 1);
    EXPECT_EQ(seen.nNetAddress, 17);
    EXPECT_EQ(m_Link.NetNum(), 17); // OK without touching the hidden field keeps the address
    EXPECT_EQ(m_Link.Params().bReadArchive, 1);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "ReadArchive", -1), 1);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "PrintNsTechMode", -1), 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "CheckDevStatus", -1), 0);
    EXPECT_FALSE(m_Profile.Has("Settings/Params", "NetNum")); // never written

    m_Host.m_fnProgramParamsDlg = [](ProgramParams& p) {
        p.bReadArchive = 0;
        return false;
    };
    EXPECT_EQ(m_Link.EditProgramParams(), 0);
    EXPECT_EQ(m_Link.Params().bReadArchive, 1);
}

TEST_F(LinkSettingsTest, FastArchiveIsAProgramParameter)
{
    m_Link.LoadSettings();
    EXPECT_EQ(m_Link.Params().bFastArchive, 0); // off unless chosen
    m_Profile.WriteInt("Settings/Params", "FastArchive", 1);
    m_Link.LoadSettings();
    EXPECT_EQ(m_Link.Params().bFastArchive, 1);

    ProgramParams seen;
    m_Host.m_fnProgramParamsDlg = [&](ProgramParams& p) {
        seen = p;
        p.bFastArchive = 0;
        return true;
    };
    EXPECT_EQ(m_Link.EditProgramParams(), 1);
    EXPECT_EQ(seen.bFastArchive, 1);
    EXPECT_EQ(m_Link.Params().bFastArchive, 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "FastArchive", -1), 0);

    m_Host.m_fnProgramParamsDlg = [](ProgramParams& p) {
        p.bFastArchive = 1;
        return false;
    };
    EXPECT_EQ(m_Link.EditProgramParams(), 0);
    EXPECT_EQ(m_Link.Params().bFastArchive, 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "FastArchive", -1), 0);
}

TEST_F(LinkSettingsTest, PollDialogStoresChoiceAndStartsReading)
{
    m_Host.m_fnPollDlg = [](PollSettings&) { return false; };
    EXPECT_EQ(m_Link.EditPolling(), 0);
    EXPECT_TRUE(m_Profile.m_Values.empty()); // cancel leaves the registry alone
    EXPECT_FALSE(m_Link.IsRunning());

    m_Profile.WriteInt("Settings/Current", "m_LoopElapse4Current", 7);
    PollSettings seen;
    m_Host.m_fnPollDlg = [&](PollSettings& p) {
        seen = p;
        p.bLoop = 0;
        return true;
    };
    EXPECT_EQ(m_Link.EditPolling(), 1);
    WaitIdle();
    EXPECT_EQ(seen.nPollPeriod, 7);
    EXPECT_EQ(seen.bLoop, 1);
    EXPECT_EQ(m_Profile.GetInt("Settings/Current", "isLoop", -5), 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Current", "m_LoopElapse4Current", -5), 7);
    EXPECT_EQ(m_Link.Poll().nPollPeriod, -1); // a single reading
    EXPECT_EQ(m_Link.CurrentReport(), 1);
    EXPECT_EQ(m_Link.Operation(), opReadCurrent);
    // No transport was loaded: the reading fails and says why.
    EXPECT_EQ(m_Link.GetStatus(), "Операция завершена НЕ успешно!");
}

TEST_F(LinkSettingsTest, RemoteModemStringIsStoredOnOk)
{
    std::string strSeen;
    m_Host.m_fnRemoteModemDlg = [&](std::string& s) {
        strSeen = s;
        s = "ATZ&W";
        return true;
    };
    EXPECT_EQ(m_Link.EditRemoteModem(), 1);
    WaitIdle();
    EXPECT_EQ(strSeen, "AT&F&R1E0V0&D0X0S0=2S7=120&W");
    EXPECT_EQ(m_Profile.GetString("Settings/RemoteModem", "RemoteModemInitStr", ""), "ATZ&W");
    EXPECT_EQ(m_Link.RemoteInit(), "ATZ&W");
    EXPECT_EQ(m_Link.Operation(), opRemoteModemInit);
}

TEST_F(LinkSettingsTest, DeviceSettingsWriteWhatTheAccessAllows)
{
    struct Case
    {
        uint8_t nState;
        bool bViewOnly;
        DeviceSettingsResult result;
        int nOperation; // -1: nothing started
        bool bSettingsCopied;
    };
    const Case cases[] = {
        {kStateAccessOpen, false, DeviceSettingsResult::Write, opWriteAllSettings, true},
        {0, false, DeviceSettingsResult::Write, opWriteIndication, false},
        {kStateAccessOpen, false, DeviceSettingsResult::Closed, -1, false},
        {kStateAccessOpen, true, DeviceSettingsResult::Write, -1, false},
    };
    for (const Case& c : cases)
    {
        CorrectorImage image{};
        image.m_Indexes.State = c.nState;
        image.m_Settings.P = 1000;
        image.m_Indication.IndicatedCount = 3;
        m_Link.ClearOperation();
        m_Host.m_fnDeviceSettingsDlg = [&](CorrectorImage& work, bool bViewOnly) {
            EXPECT_EQ(bViewOnly, c.bViewOnly);
            EXPECT_EQ(+work.m_Settings.P, 1000);
            work.m_Settings.P = 2000;
            work.m_Indication.IndicatedCount = 5;
            return c.result;
        };
        EXPECT_EQ(m_Link.EditDeviceSettings(image, c.bViewOnly), 1);
        WaitIdle();
        EXPECT_EQ(m_Link.Operation(), c.nOperation);
        EXPECT_EQ(+image.m_Settings.P, c.bSettingsCopied ? 2000 : 1000);
        EXPECT_EQ(+image.m_Indication.IndicatedCount, c.nOperation >= 0 ? 5 : 3);
    }
}

TEST_F(LinkSettingsTest, WriteCurrentValuesGoesToTheImageOnOkOnly)
{
    m_Link.UpdateImage([&](CorrectorImage& image) { image.m_Current.V = 10; });
    m_Host.m_fnWriteCurrentDlg = [](CurrentValues& v) {
        v.V = 99;
        return false;
    };
    EXPECT_EQ(m_Link.EditCurrentValues(), 1);
    EXPECT_EQ(+m_Link.Image().m_Current.V, 10);
    EXPECT_FALSE(m_Link.IsRunning());

    m_Host.m_fnWriteCurrentDlg = [](CurrentValues& v) {
        EXPECT_EQ(+v.V, 10);
        v.V = 99;
        v.AccumFlags = 0;
        return true;
    };
    EXPECT_EQ(m_Link.EditCurrentValues(), 1);
    WaitIdle();
    EXPECT_EQ(+m_Link.Image().m_Current.V, 99);
    EXPECT_EQ(m_Link.Operation(), opWriteCurrent);
}

TEST(LinkLogFormat, ByteLineIsExact)
{
    const uint8_t abBytes[] = {0x03, 0x0D, 0x00, 0x00, 0x0E};
    EXPECT_EQ(CLinkTestAccess::FormatByteLine("Out", abBytes, 5, 12, 5, 7),
              "Out ->: 12 мин. :05 с. :007 мс==>>  03 0D 00 00 0E  \r\n");
    const uint8_t abIn[] = {0xAB};
    EXPECT_EQ(CLinkTestAccess::FormatByteLine("In ", abIn, 1, 0, 59, 999),
              "In  ->: 00 мин. :59 с. :999 мс==>>  AB  \r\n");
}

TEST(LinkLogFormat, LampsBlinkWithoutMonitorLinesOnlyWithIt)
{
    CRecordingHost host;
    CMemoryProfile profile;
    CCorrectorLink link(host, profile);
    const uint8_t abBytes[] = {1, 2};
    host.m_bHasMonitor = false;
    EXPECT_EQ(link.OnSend(abBytes, 2), 0);
    EXPECT_EQ(link.OnReceive(abBytes, 2), 0);
    link.LogText("x\r\n");
    EXPECT_EQ(host.Timers(), (std::vector<TimerId>{TimerId::SendLamp, TimerId::ReceiveLamp}));
    EXPECT_TRUE(host.Log().empty());

    host.m_bHasMonitor = true;
    EXPECT_EQ(link.OnSend(abBytes, 2), 1);
    EXPECT_EQ(link.OnReceive(abBytes, 2), 1);
    const auto log = host.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Out ->: ", 0), 0u);
    EXPECT_EQ(log[1].rfind("In  ->: ", 0), 0u);
    EXPECT_NE(log[1].find("==>>  01 02  \r\n"), std::string::npos);
}

TEST(LinkLogFormat, EventLineHasNoLineBreakAndIsUtf8)
{
    CRecordingHost host;
    CMemoryProfile profile;
    CCorrectorLink link(host, profile);
    // "Нет связи 100%" in code page 1251: the text is converted, and '%' is only text.
    const char szText[] = "\xCD\xE5\xF2 \xF1\xE2\xFF\xE7\xE8 100%";
    link.OnEvent(szText, 7, 1);
    EXPECT_EQ(host.LogJoined(), "Нет связи 100% (код ошибки 7), модемное соединение установлено.");
    EXPECT_EQ(link.GetProgress(), "Нет связи 100%");
    EXPECT_EQ(link.IsModemConnected(), 1);

    // While the window closes, events change nothing.
    host.m_bWindowReady = false;
    link.OnEvent(szText, 2, 0);
    EXPECT_EQ(link.IsModemConnected(), 1);
    EXPECT_TRUE(host.Messages().empty());
}

TEST(LinkWorker, UnknownOperationFails)
{
    CRecordingHost host;
    CMemoryProfile profile;
    CCorrectorLink link(host, profile);
    ASSERT_TRUE(RunToEnd(link, 99));
    EXPECT_EQ(link.GetStatus(), "Операция завершена НЕ успешно!");
    EXPECT_EQ(link.GetProgress(), "");
    const auto timers = host.Timers();
    ASSERT_FALSE(timers.empty());
    EXPECT_EQ(timers.front(), TimerId::BusyLamp);
    EXPECT_EQ(timers.back(), TimerId::BusyLamp);
}

} // namespace
