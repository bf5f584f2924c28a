// Settings and the exchange log format of the link (the dialogs over them are the
// window's, tests/window/session_commands_test.cpp): no
// corrector needed, the transport is not even loaded.

#include <gtest/gtest.h>

#include "device/RegisterMap.h"
#include "link/CorrectorLink.h"
#include "platform/ProgramDir.h"
#include "tests/support/LinkIdle.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/RecordingHost.h"

namespace {

// The link takes the host and profile by reference, and members are built in the order they are
// declared, so m_Host and m_Profile must stay declared above m_Link.
class LinkSettingsTest : public ::testing::Test
{
protected:
    CRecordingHost m_Host;
    CMemoryProfile m_Profile;
    CCorrectorLink m_Link{m_Host, m_Profile};

    // Worker started by an entry point: wait for it to finish (generously).
    void WaitIdle() { ASSERT_TRUE(WaitLinkIdle(m_Link)); }
};

// Program directory set up first; with nothing stored, every channel, parameter and poll value
// comes from the link's defaults.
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

// Stored values are cut to their low byte: 256 is 0x100, whose low byte is 0, so the flag reads
// off; 0x1F7 keeps 0xF7, that is 247. The baud rate passes whole.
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

// Loaded values are clamped: tries to 1..100, the error pause and modem wait to 0..600, the
// hardware time-out to 0..60000. Values already in range (7, 0, 1200) come back unchanged.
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
        // A fresh profile and link per case, so only the one stored key differs from the defaults;
        // only the channel part is loaded.
        CMemoryProfile profile;
        profile.WriteInt("Settings/CommPort", c.pszName, c.nStored);
        CCorrectorLink link(m_Host, profile);
        link.LoadChannelSettings();
        // Picks the field matching the key; any name other than the first three falls through to
        // the modem connect time-out.
        const int nLoaded = std::string(c.pszName) == "NumOfTry"       ? link.Channel().nNumOfTry
                            : std::string(c.pszName) == "ErrTimeout"   ? link.Channel().nErrTimeout
                            : std::string(c.pszName) == "HardwareTout" ? link.Channel().nHardwareTout
                                                                       : link.Channel().nModemConnectTimeout;
        EXPECT_EQ(nLoaded, c.nLoaded);
    }
}

TEST(LinkLogFormat, ByteLineIsExact)
{
    const uint8_t abBytes[] = {0x03, 0x0D, 0x00, 0x00, 0x0E};
    // Arguments after the bytes are the count, then minutes, seconds and milliseconds. Minutes and
    // seconds are padded to two digits and milliseconds to three, so 7 prints as 007. Bytes are
    // uppercase hex, one space apart, with two spaces on each side.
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
    // Without a monitor, send and receive return 0, only the lamp timers start, and neither the
    // bytes nor the LogText call reach the log.
    EXPECT_EQ(link.OnSend(abBytes, 2), 0);
    EXPECT_EQ(link.OnReceive(abBytes, 2), 0);
    link.LogText("x\r\n");
    EXPECT_EQ(host.Timers(), (std::vector<TimerId>{TimerId::SendLamp, TimerId::ReceiveLamp}));
    EXPECT_TRUE(host.Log().empty());

    host.m_bHasMonitor = true;
    // With a monitor both return 1 and each adds exactly one line, tagged Out or In.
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
    // The second argument is the error code and the third the modem state. The log line joins the
    // converted text, the code and the modem state; progress keeps the bare text.
    link.OnEvent(szText, 7, 1);
    EXPECT_EQ(host.LogJoined(), "Нет связи 100% (код ошибки 7), модемное соединение установлено.");
    EXPECT_EQ(link.GetProgress(), "Нет связи 100%");
    EXPECT_EQ(link.IsModemConnected(), 1);

    // While the window closes, events change nothing.
    host.m_bWindowReady = false;
    // With the window not ready, the modem state stays 1 despite the 0 passed, and no message is
    // raised.
    link.OnEvent(szText, 2, 0);
    EXPECT_EQ(link.IsModemConnected(), 1);
    EXPECT_TRUE(host.Messages().empty());
}

TEST(LinkWorker, UnknownOperationFails)
{
    CRecordingHost host;
    CMemoryProfile profile;
    CCorrectorLink link(host, profile);
    // An unknown operation still runs the worker to its end and ends failed with progress cleared.
    // The busy lamp timer is set both first and last.
    ASSERT_TRUE(RunToEnd(link, 99));
    EXPECT_EQ(link.GetStatus(), "Операция завершена НЕ успешно!");
    EXPECT_EQ(link.GetProgress(), "");
    const auto timers = host.Timers();
    ASSERT_FALSE(timers.empty());
    EXPECT_EQ(timers.front(), TimerId::BusyLamp);
    EXPECT_EQ(timers.back(), TimerId::BusyLamp);
}

} // namespace
