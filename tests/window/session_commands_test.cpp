// The window's commands over a session (CSessionCommands): the settings dialogs keep
// what is confirmed and nothing on cancel, and the write dialogs change the image and
// start their operation only on OK. No window: the dialogs answer from a script.

#include <gtest/gtest.h>

#include "device/RegisterMap.h"
#include "platform/ProgramDir.h"
#include "platform/Transport.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/qt/SessionRecorder.h"

namespace {

// Status text of a successful operation, compared after the live poll test.
constexpr const char* kDoneOk = "Операция успешно завершена!";

// The recording host answers each dialog through its m_fn callback and logs the exchange. m_Host
// and m_Profile are declared before m_Recorded because members are built in declaration order and
// m_Recorded takes both by reference.
class SessionCommandsTest : public ::testing::Test
{
protected:
    CRecordingHost m_Host;
    CMemoryProfile m_Profile;
    CRecordedSession m_Recorded{m_Host, m_Profile};
    // Aliases into m_Recorded, bound after it is built.
    CSession& m_Session = m_Recorded.m_Session;
    CSessionCommands& m_Commands = m_Recorded.m_Commands;

    // An operation started by a command: wait for it to end (generously).
    void WaitIdle()
    {
        EXPECT_TRUE(WaitFor([&] { return !m_Session.Snapshot().bRunning; }));
    }
};

TEST_F(SessionCommandsTest, ChannelDialogOkStoresAllNineCancelNothing)
{
    // Defaults are loaded first, then the profile is emptied, so any key found later was written
    // by the dialog command.
    m_Session.LoadSettings();
    m_Profile.m_Values.clear();
    m_Host.m_fnChannelDlg = [](ChannelSettings&) { return false; };
    EXPECT_EQ(m_Commands.EditChannelSettings(), false);
    EXPECT_TRUE(m_Profile.m_Values.empty());

    ChannelSettings seen;
    // seen keeps what the dialog was given: the defaults loaded from an empty profile, such as the
    // init string and five tries.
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
    EXPECT_EQ(m_Commands.EditChannelSettings(), true);
    EXPECT_EQ(seen.strInitString, "AT&FL1E0V1&D2X4S7=120S10=90");
    EXPECT_EQ(seen.nNumOfTry, 5);
    EXPECT_EQ(m_Session.Settings().channel.nCommNum, 3);
    EXPECT_EQ(m_Session.Settings().channel.nHardwareTout, 400);

    // A second session over the same profile reads all nine values back, showing they reached the
    // profile and not just the first session.
    CSessionRecorder events(m_Host);
    CSession reloaded(events, m_Profile);
    reloaded.LoadSettings();
    const ChannelSettings channel = reloaded.Settings().channel;
    EXPECT_EQ(channel.nCommNum, 3);
    EXPECT_EQ(channel.nBaudRate, 19200);
    EXPECT_EQ(channel.strInitString, "ATZ");
    EXPECT_EQ(channel.nDialMode, 1);
    EXPECT_EQ(channel.nModemConnectTimeout, 60);
    EXPECT_EQ(channel.nNumOfTry, 2);
    EXPECT_EQ(channel.nErrTimeout, 1);
    EXPECT_EQ(channel.bUseCalcHwTout, 0);
    EXPECT_EQ(channel.nHardwareTout, 400);
}

TEST_F(SessionCommandsTest, ChannelDialogStoresOnlyTheDevicesItChanged)
{
    m_Profile.WriteString("Settings/CommPort", "Device2", "/dev/ttyUSB0");
    m_Profile.WriteInt("Settings/CommPort", "CommNum", 12);
    m_Session.LoadSettings();
    ChannelSettings seen;
    m_Host.m_fnChannelDlg = [&](ChannelSettings& s) {
        seen = s;
        s.devicePaths[3] = "/dev/ttyACM0";
        return true;
    };
    EXPECT_EQ(m_Commands.EditChannelSettings(), true);
    // COM1..COM8 and the port in use come in; an unset one as an empty path.
    EXPECT_EQ(seen.devicePaths.size(), 9u);
    EXPECT_EQ(seen.devicePaths[2], "/dev/ttyUSB0");
    EXPECT_EQ(seen.devicePaths[1], "");
    EXPECT_EQ(seen.devicePaths[12], "");
    EXPECT_EQ(m_Profile.m_Values.at("Settings/CommPort/Device3"), "/dev/ttyACM0");
    // Device2 was in the profile before the dialog, so only Device3, the one changed, is new;
    // unchanged Device1 and Device12 stay unwritten.
    EXPECT_EQ(m_Profile.m_Values.at("Settings/CommPort/Device2"), "/dev/ttyUSB0");
    EXPECT_FALSE(m_Profile.Has("Settings/CommPort", "Device1"));
    EXPECT_FALSE(m_Profile.Has("Settings/CommPort", "Device12"));

    // Cancel writes no device either.
    m_Host.m_fnChannelDlg = [](ChannelSettings& s) {
        s.devicePaths[4] = "/dev/ttyACM1";
        return false;
    };
    EXPECT_EQ(m_Commands.EditChannelSettings(), false);
    EXPECT_FALSE(m_Profile.Has("Settings/CommPort", "Device4"));
}

TEST_F(SessionCommandsTest, ProgramParamsKeepTheNetworkAddress)
{
    SessionTarget target;
    // The network number comes from the session target and is shown to the dialog as nNetAddress.
    target.nNetNum = 17;
    m_Session.Aim(target);
    ProgramParams seen;
    m_Host.m_fnProgramParamsDlg = [&](ProgramParams& p) {
        seen = p;
        p.bReadArchive = 1;
        p.bPrintNsTechMode = 0;
        p.bCheckDevStatus = 0;
        return true;
    };
    EXPECT_EQ(m_Commands.EditProgramParams(), true);
    EXPECT_EQ(seen.nNetAddress, 17);
    EXPECT_EQ(m_Session.Snapshot().nNetNum, 17); // OK without touching the hidden field keeps the address
    EXPECT_EQ(m_Session.Settings().params.bReadArchive, 1);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "ReadArchive", -1), 1);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "PrintNsTechMode", -1), 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "CheckDevStatus", -1), 0);
    EXPECT_FALSE(m_Profile.Has("Settings/Params", "NetNum")); // never written

    // Cancel leaves bReadArchive at the 1 stored by the OK above.
    m_Host.m_fnProgramParamsDlg = [](ProgramParams& p) {
        p.bReadArchive = 0;
        return false;
    };
    EXPECT_EQ(m_Commands.EditProgramParams(), false);
    EXPECT_EQ(m_Session.Settings().params.bReadArchive, 1);
}

TEST_F(SessionCommandsTest, FastArchiveIsAProgramParameter)
{
    m_Session.LoadSettings();
    // With nothing stored, FastArchive loads as 0; once 1 is stored, reloading gives 1.
    EXPECT_EQ(m_Session.Settings().params.bFastArchive, 0); // off unless chosen
    m_Profile.WriteInt("Settings/Params", "FastArchive", 1);
    m_Session.LoadSettings();
    EXPECT_EQ(m_Session.Settings().params.bFastArchive, 1);

    ProgramParams seen;
    m_Host.m_fnProgramParamsDlg = [&](ProgramParams& p) {
        seen = p;
        p.bFastArchive = 0;
        return true;
    };
    EXPECT_EQ(m_Commands.EditProgramParams(), true);
    EXPECT_EQ(seen.bFastArchive, 1);
    EXPECT_EQ(m_Session.Settings().params.bFastArchive, 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "FastArchive", -1), 0);

    // A cancelled change from 0 to 1 reaches neither the settings nor the profile.
    m_Host.m_fnProgramParamsDlg = [](ProgramParams& p) {
        p.bFastArchive = 1;
        return false;
    };
    EXPECT_EQ(m_Commands.EditProgramParams(), false);
    EXPECT_EQ(m_Session.Settings().params.bFastArchive, 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Params", "FastArchive", -1), 0);
}

TEST_F(SessionCommandsTest, PollDialogStoresChoiceAndStartsReading)
{
    // Cancel writes no key and starts no reading.
    m_Host.m_fnPollDlg = [](PollSettings&) { return false; };
    EXPECT_EQ(m_Commands.EditPolling(), false);
    EXPECT_TRUE(m_Profile.m_Values.empty()); // cancel leaves the registry alone
    EXPECT_FALSE(m_Session.Snapshot().bRunning);

    // A stored period of 7 must reach the dialog and stay stored after OK.
    m_Profile.WriteInt("Settings/Current", "m_LoopElapse4Current", 7);
    PollSettings seen;
    m_Host.m_fnPollDlg = [&](PollSettings& p) {
        seen = p;
        p.bLoop = 0;
        return true;
    };
    EXPECT_EQ(m_Commands.EditPolling(), true);
    WaitIdle();
    EXPECT_EQ(seen.nPollPeriod, 7);
    // isLoop is not in the profile, yet the dialog is offered 1.
    EXPECT_EQ(seen.bLoop, 1);
    EXPECT_EQ(m_Profile.GetInt("Settings/Current", "isLoop", -5), 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/Current", "m_LoopElapse4Current", -5), 7);
    // With loop off the session keeps period -1 and the stored period 7 stays in the profile only.
    EXPECT_EQ(m_Session.Settings().poll.nPollPeriod, -1); // a single reading
    EXPECT_EQ(m_Session.Settings().bCurrentReport, true);
    EXPECT_EQ(m_Session.Snapshot().nOperation, opReadCurrent);
    // No transport was loaded: the reading fails and says why.
    EXPECT_EQ(m_Session.Snapshot().strStatus, "Операция завершена НЕ успешно!");
}

TEST_F(SessionCommandsTest, RemoteModemStringIsStoredOnOk)
{
    std::string strSeen;
    // The dialog gets the default init string; OK stores the edited one and starts the init
    // operation, hence WaitIdle.
    m_Host.m_fnRemoteModemDlg = [&](std::string& s) {
        strSeen = s;
        s = "ATZ&W";
        return true;
    };
    EXPECT_EQ(m_Commands.EditRemoteModem(), true);
    WaitIdle();
    EXPECT_EQ(strSeen, "AT&F&R1E0V0&D0X0S0=2S7=120&W");
    EXPECT_EQ(m_Profile.GetString("Settings/RemoteModem", "RemoteModemInitStr", ""), "ATZ&W");
    EXPECT_EQ(m_Session.Settings().strRemoteInit, "ATZ&W");
    EXPECT_EQ(m_Session.Snapshot().nOperation, opRemoteModemInit);
}

TEST_F(SessionCommandsTest, DeviceSettingsWriteWhatTheAccessAllows)
{
    // Each row: the state byte, the view-only flag, the dialog's answer, the operation expected to
    // end (or -1) and whether the edited P reaches the image.
    struct Case
    {
        uint8_t nState;
        bool bViewOnly;
        DeviceSettingsResult result;
        int nOperation; // -1: nothing started
        bool bSettingsCopied;
    };
    // Row by row: open access writes all settings and copies P; state 0 writes only the
    // indication; a closed dialog or view-only mode starts nothing and changes nothing.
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
        // Baseline so OperationEndedSince reports only the operation this row starts.
        const int nEnded = m_Recorded.m_Events.EndedCount();
        m_Host.m_fnDeviceSettingsDlg = [&](CorrectorImage& work, bool bViewOnly) {
            EXPECT_EQ(bViewOnly, c.bViewOnly);
            EXPECT_EQ(+work.m_Settings.P, 1000);
            work.m_Settings.P = 2000;
            work.m_Indication.IndicatedCount = 5;
            return c.result;
        };
        // The command returns 1 in every row, whatever the dialog answered.
        EXPECT_EQ(int(m_Commands.EditDeviceSettings(image, c.bViewOnly)), 1);
        WaitIdle();
        EXPECT_EQ(m_Recorded.OperationEndedSince(nEnded), c.nOperation);
        EXPECT_EQ(+image.m_Settings.P, c.bSettingsCopied ? 2000 : 1000);
        // IndicatedCount changes exactly when an operation started. Unary plus promotes the narrow
        // fields so failures print numbers rather than characters.
        EXPECT_EQ(+image.m_Indication.IndicatedCount, c.nOperation >= 0 ? 5 : 3);
    }
}

TEST_F(SessionCommandsTest, WriteCurrentValuesGoesToTheImageOnOkOnly)
{
    // Seeds V through the session so the dialog's starting value can be checked.
    m_Session.UpdateImage([&](CorrectorImage& image) { image.m_Current.V = 10; });
    m_Host.m_fnWriteCurrentDlg = [](CurrentValues& v) {
        v.V = 99;
        return false;
    };
    // Cancel: the image keeps 10 and no operation runs.
    EXPECT_EQ(int(m_Commands.EditCurrentValues()), 1);
    EXPECT_EQ(+m_Session.CopyImage().m_Current.V, 10);
    EXPECT_FALSE(m_Session.Snapshot().bRunning);

    m_Host.m_fnWriteCurrentDlg = [](CurrentValues& v) {
        EXPECT_EQ(+v.V, 10);
        v.V = 99;
        v.AccumFlags = 0;
        return true;
    };
    EXPECT_EQ(int(m_Commands.EditCurrentValues()), 1);
    WaitIdle();
    EXPECT_EQ(+m_Session.CopyImage().m_Current.V, 99);
    EXPECT_EQ(m_Session.Snapshot().nOperation, opWriteCurrent);
}

// Read requests (function 3) to corrector 1 in the exchange log so far.
int ReadRequests(const CRecordingHost& host)
{
    int n = 0;
    // rfind at position 0 tests that the line starts with the outgoing marker; only those lines
    // with the request bytes are counted.
    for (const std::string& strLine : host.Log())
        n += strLine.rfind("Out ->: ", 0) == 0 && strLine.find("==>>  01 03 ") != std::string::npos ? 1 : 0;
    return n;
}

TEST_F(SessionCommandsTest, PollDialogChangesNothingARunningPollReadsUntilOk)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();
    // InitProgramDir finds the directory of the tests, so LoadSettings loads the transport from
    // there before g_strProgramDir is moved.
    ASSERT_TRUE(InitProgramDir());
    ASSERT_TRUE(m_Session.LoadSettings()); // the transport beside the tests
    g_strProgramDir = dir.Path();          // the page file in a directory of its own
    SessionTarget target;
    target.line = {ckTcp, "127.0.0.1", sim.TcpPort(), "", ""};
    target.nNetNum = 1;
    m_Session.Aim(target);
    // Run connects synchronously; the poll below needs a live connection.
    ASSERT_TRUE(m_Session.Run(opConnect).Ok());
    {
        SessionSettings settings = m_Session.Settings();
        // Both fields set to 1; the period of 1 is checked again after the cancel.
        settings.poll = PollSettings{1, 1}; // a silent poll, as the write-current-values dialog starts
        settings.bCurrentReport = false;
        m_Session.Configure(settings);
    }
    // Start returns at once and leaves the poll running while the dialog is open.
    ASSERT_TRUE(m_Session.Start(opReadCurrent));

    // The dialog stays open while the poll reads twice more, then is cancelled.
    m_Host.m_fnPollDlg = [&](PollSettings& poll) {
        EXPECT_EQ(poll.bLoop, 1); // the stored values, not the running poll's
        EXPECT_EQ(poll.nPollPeriod, 5);
        const int nBefore = ReadRequests(m_Host);
        // Four more read requests while the dialog is open show the poll keeps reading during it.
        EXPECT_TRUE(WaitFor([&] { return ReadRequests(m_Host) >= nBefore + 4; }));
        return false;
    };
    EXPECT_EQ(m_Commands.EditPolling(), false);
    EXPECT_TRUE(m_Session.Snapshot().bRunning);
    EXPECT_TRUE(m_Host.Navigations().empty()); // the silent poll never showed a page
    // The cancel left the running poll's settings and the profile as they were.
    EXPECT_EQ(m_Session.Settings().poll.nPollPeriod, 1);
    EXPECT_FALSE(m_Profile.Has("Settings/Current", "isLoop"));

    // OK: the running poll ends first, then one reading with its page.
    m_Host.m_fnPollDlg = [](PollSettings& poll) {
        poll.bLoop = 0;
        return true;
    };
    // OK stops the running poll and starts one reading, which shows exactly one page.
    EXPECT_EQ(m_Commands.EditPolling(), true);
    WaitIdle();
    EXPECT_EQ(m_Session.Snapshot().strStatus, kDoneOk);
    EXPECT_EQ(m_Session.Settings().poll.nPollPeriod, -1);
    EXPECT_EQ(m_Host.Navigations().size(), 1u);
    EXPECT_EQ(m_Profile.GetInt("Settings/Current", "isLoop", -1), 0);
    // Disconnects before the locals sim and dir are destroyed at the end of the test.
    m_Session.Disconnect();
}

} // namespace
