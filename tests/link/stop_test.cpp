// Stopping: during a read, during dialling, during a poll wait, with a message box or
// the menu hand-over pending on the worker; the modem question; a lost carrier.

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/RegisterMap.h"
#include "tests/link/LinkFixture.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A stop must end any operation within a second; the slack is for a loaded machine.
constexpr milliseconds kStopBound{2000};

class LinkStopTest : public CLinkFixture
{
protected:
    // Waits until the worker shows the phase (or any phase but "" when empty).
    bool WaitForPhase(const std::string& strPhase)
    {
        return WaitFor([&] {
            const std::string strNow = m_pLink->GetPhase();
            return strPhase.empty() ? !strNow.empty() : strNow == strPhase;
        });
    }
    // Waits until a read request has gone out (a modem's commands are not requests).
    bool WaitForRequest()
    {
        return WaitFor([&] {
            for (const WireRequest& r : Requests())
                if (r.nFunction == 3)
                    return true;
            return false;
        });
    }
    // The user's stop command: Stop, a pause, then StopWorker without waiting.
    milliseconds StopCommand()
    {
        const auto t0 = Clock::now();
        m_pLink->Stop();
        // The window's own pause between the two calls: part of what is tested.
        std::this_thread::sleep_for(milliseconds(500));
        m_pLink->StopWorker(false);
        WaitFor([&] { return !m_pLink->IsRunning(); }, std::chrono::seconds(15), milliseconds(5));
        const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - t0);
        m_pLink->StopWorker(true);
        return waited;
    }
};

TEST_F(LinkStopTest, StopDuringAReadEndsItSilentlyAndKeepsTheConnection)
{
    StartTcp({});
    Connect();
    ClearSeen();
    ASSERT_EQ(m_Sim.Command("fault delay=2500,times=1"), "OK");
    ASSERT_EQ(m_pLink->StartOp(opReadTech), 1);
    ASSERT_TRUE(WaitForPhase("Чтение техн. параметров"));
    ASSERT_TRUE(WaitForRequest()); // the request is out, the answer is late
    EXPECT_LT(StopCommand(), kStopBound);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_EQ(m_pLink->GetProgress(), "Связь установлена");
    EXPECT_TRUE(MessageTexts().empty()); // nothing is said after a stop

    // The late answer arrives meanwhile (the delay set above passes): the next reading
    // must not take it for its own.
    std::this_thread::sleep_for(milliseconds(2500));
    ClearSeen();
    Run(opReadTech);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    EXPECT_EQ(Requests().size(), 1u);
}

// A stop that comes as the worker leaves its last call aborts the transport with no call
// left to break. The operation started right after it, a connect or a read, must not
// end as stopped.
TEST_F(LinkStopTest, AStopThatFoundNoCallDoesNotStopTheNextOperation)
{
    StartTcp({});
    for (int nOperation : {opConnect, opReadTech})
    {
        SCOPED_TRACE(nOperation);
        Connect();
        CLinkTestAccess::EnterTransport(*m_pLink); // the worker is just leaving its call
        m_pLink->Stop();
        CLinkTestAccess::LeaveTransport(*m_pLink);
        ClearSeen();
        Run(nOperation);
        EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
        EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
    }
}

TEST_F(LinkStopTest, StopDuringAConnectOnADirectLineClosesTheChannel)
{
    StartPty({"--fault", "silent"}, false);
    ASSERT_EQ(m_pLink->StartOp(opConnect), 1);
    ASSERT_TRUE(WaitForPhase("Чтение индикации"));
    ASSERT_TRUE(WaitForRequest()); // on a silent line the first request is the one that waits
    EXPECT_LT(StopCommand(), kStopBound);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_EQ(m_pLink->GetProgress(), "");
    EXPECT_FALSE(m_pLink->IsHwConnected());
    EXPECT_EQ(m_pLink->NeedHwConnect(), 1);
    EXPECT_TRUE(MessageTexts().empty());

    // The next connect opens the line again.
    ASSERT_EQ(m_Sim.Command("fault clear"), "OK");
    LetTheAbortPass();
    ClearSeen();
    Connect();
    EXPECT_NE(m_Host.LogJoined().find("Установка соединения (аппаратное)...\r\n"), std::string::npos);
}

TEST_F(LinkStopTest, StopDuringDiallingEndsTheDial)
{
    StartPty({"--modem-connect-delay", "30000"}, true);
    ASSERT_EQ(m_pLink->StartOp(opConnect), 1);
    ASSERT_TRUE(WaitForPhase("Установка соед.(аппаратн.)"));
    // The modem is some way into its dial: the stop must break a dial under way.
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_LT(StopCommand(), kStopBound);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_FALSE(m_pLink->IsModemConnected());
    EXPECT_EQ(m_pLink->NeedHwConnect(), 1);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(LinkStopTest, StopDuringAPollWait)
{
    StartTcp({});
    Connect();
    m_pLink->SetPollPlan(PollSettings{1, 20}, 0);
    ASSERT_EQ(m_pLink->StartOp(opReadCurrent), 1);
    WaitFor([&] { return m_pLink->GetProgress().find("Осталось") != std::string::npos; });
    ASSERT_NE(m_pLink->GetProgress().find("Осталось"), std::string::npos);
    // Stop alone wakes the wait; the worker does not wait for StopWorker.
    const auto t0 = Clock::now();
    EXPECT_EQ(m_pLink->Stop(), 1);
    WaitFor([&] { return !m_pLink->IsRunning(); }, std::chrono::seconds(15), milliseconds(5));
    EXPECT_LT(Clock::now() - t0, kStopBound);
    m_pLink->StopWorker(true);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_TRUE(m_pLink->IsDeviceConnected());
}

TEST_F(LinkStopTest, StopReleasesAMessageBoxTheWorkerWaitsOn)
{
    StartTcp({});
    Connect();
    m_Host.m_bBlockCalls = true; // boxes wait for the UI thread, like a real window
    // Refused again when asked once more on a quiet line.
    ASSERT_EQ(m_Sim.Command("fault exception=2,times=2"), "OK");
    ASSERT_EQ(m_pLink->StartOp(opReadTech), 1);
    ASSERT_TRUE(m_Host.WaitPending(30000));
    const auto t0 = Clock::now();
    m_pLink->StopWorker(true); // the UI thread joins: it must not wait on the box
    EXPECT_LT(Clock::now() - t0, kStopBound);
    EXPECT_GE(m_Host.Cancels(), 1);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Прибор вернул необрабатываемый код ошибки! (код 0x02)"}));
}

TEST_F(LinkStopTest, DisconnectAndClosingDoNotWaitOnAWorkerThatWaitsForTheWindow)
{
    for (bool bClosing : {false, true})
    {
        SCOPED_TRACE(bClosing ? "closing" : "disconnect");
        m_pLink.reset();
        m_Sim.Stop();
        m_Host.m_bBlockCalls = false;
        StartTcp({});
        Connect();
        m_Host.m_bBlockCalls = true;
        // The worker will wait for the menu hand-over.
        ASSERT_EQ(m_pLink->StartMenuStateRead(), 1);
        ASSERT_TRUE(m_Host.WaitPending(30000));
        const auto t0 = Clock::now();
        if (bClosing)
        {
            m_Host.m_bWindowReady = false;
            m_pLink->StopWorker(true);
            m_pLink->Shutdown();
            EXPECT_FALSE(m_pLink->HasTransport());
        }
        else
        {
            EXPECT_EQ(m_pLink->Disconnect(), 1);
            EXPECT_FALSE(m_pLink->IsHwConnected());
        }
        EXPECT_LT(Clock::now() - t0, kStopBound);
        EXPECT_FALSE(m_pLink->IsRunning());
        m_Host.m_bWindowReady = true;
    }
}

TEST_F(LinkStopTest, StartingAnOperationReleasesThePendingMenuHandOver)
{
    StartTcp({});
    Connect();
    m_Host.m_bBlockCalls = true;
    ASSERT_EQ(m_pLink->StartMenuStateRead(), 1);
    ASSERT_TRUE(m_Host.WaitPending(30000)); // waiting for the UI thread to refresh the menu
    // Meanwhile the UI thread starts another operation: no deadlock.
    const auto t0 = Clock::now();
    m_Host.m_bBlockCalls = false;
    ClearSeen();
    ASSERT_EQ(m_pLink->StartOp(opReadTech), 1);
    EXPECT_LT(Clock::now() - t0, kStopBound);
    WaitIdle();
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{3, 0x0F00, 9, {}}}));
    EXPECT_FALSE(m_pLink->StatusMenuPending());
}

// A start while a request waits for a late answer returns at once; the running reading is
// asked to stop, its request broken after the gentle time, and the new one runs to its end
// without taking the late answer for its own.
TEST_F(LinkStopTest, AStartDuringASlowReadBreaksItAndRunsTheNext)
{
    StartTcp({});
    Connect();
    ClearSeen();
    ASSERT_EQ(m_Sim.Command("fault delay=2500,times=1"), "OK");
    ASSERT_EQ(m_pLink->StartOp(opReadTech), 1);
    ASSERT_TRUE(WaitForRequest());
    ASSERT_EQ(m_pLink->StartOp(opReadTech), 1);
    EXPECT_TRUE(m_pLink->IsRunning());
    EXPECT_FALSE(m_pLink->IsStopAsked());
    WaitIdle();
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    EXPECT_EQ(m_pLink->LastOutcome().status, OutcomeStatus::Done);
    EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
    EXPECT_EQ(Requests().size(), 2u);
    const std::vector<std::string> statuses = Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), kDoneByUser), statuses.end()); // the first one's end
}

TEST_F(LinkStopTest, ModemQuestionNoKeepsTheModemsConnected)
{
    StartPty({"--modem-connect-delay", "100"}, true);
    ASSERT_EQ(m_Sim.Command("fault silent"), "OK");
    ASSERT_EQ(m_pLink->StartOp(opConnect), 1);
    ASSERT_TRUE(WaitForPhase("Чтение индикации"));
    ASSERT_TRUE(m_pLink->IsModemConnected());
    ASSERT_TRUE(WaitForRequest());
    m_Host.PushAnswer(IDNO);
    EXPECT_LT(StopCommand(), kStopBound);
    const auto messages = m_Host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].strCaption, "Остановит процесс");
    EXPECT_EQ(messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages[0].strText,
              "В данный момент установлено соединение между модемами. Однако, связь с прибором не установлена.\r\n"
              "- Для того, чтобы остановить процесс и разорвать модемное соединение \"Да\"\r\n"
              "- Для того, чтобы остановить процесс без разрыва модемного соединения нажмите \"Нет\"\r\n");
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_TRUE(m_pLink->IsModemConnected());

    // The same node again: the standing modem connection is used, nothing is dialled.
    ASSERT_EQ(m_Sim.Command("fault clear"), "OK");
    LetTheAbortPass();
    ClearSeen();
    Connect();
    EXPECT_EQ(m_Host.LogJoined().find("Установка соединения (аппаратное)"), std::string::npos);
    EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(LinkStopTest, RemoteModemInitialisationLeavesTheLineClosed)
{
    StartPty({}, true);
    // As the remote modem dialog's OK on the stored default: kept, then sent.
    m_pLink->KeepRemoteInit(m_pLink->KeptRemoteInit());
    m_pLink->SetRemoteInit(m_pLink->KeptRemoteInit());
    ASSERT_EQ(m_pLink->StartOp(opRemoteModemInit), 1);
    WaitIdle();
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    EXPECT_EQ(Statuses().at(0), "Инициализация удаленного модема...");
    EXPECT_FALSE(m_pLink->IsHwConnected());
    EXPECT_EQ(m_pLink->NeedHwConnect(), 1);
    EXPECT_EQ(m_Profile.GetString("Settings/RemoteModem", "RemoteModemInitStr", ""), "AT&F&R1E0V0&D0X0S0=2S7=120&W");
}

TEST_F(LinkStopTest, LostCarrierRefusesTheNextRequest)
{
    StartPty({"--modem-connect-delay", "100"}, true);
    {
        ChannelSettings channel = m_pLink->Channel();
        channel.bUseCalcHwTout = 0;
        channel.nHardwareTout = 700;
        m_pLink->SetChannel(channel);
    }
    Connect();
    ASSERT_TRUE(m_pLink->IsModemConnected());
    const TransportOpenParams& open = m_pLink->OpenParams();
    EXPECT_EQ(open.nKind, ckModem);
    EXPECT_EQ(open.nPort, 1);
    EXPECT_STREQ(open.pszInitOrIp, "AT&FL1E0V1&D2X4S7=120S10=90\r\n");
    EXPECT_STREQ(open.pszPhone, "5550101");
    EXPECT_EQ(open.nHardwareTout, 700);
    EXPECT_EQ(open.nConnectTout, 120);
    ASSERT_EQ(m_Sim.Command("fault drop,times=1"), "OK");
    // The reading that meets the lost carrier, at the latest the one after.
    for (int i = 0; i < 3 && m_pLink->IsDeviceConnected(); ++i)
        Run(opReadTech);
    ASSERT_FALSE(m_pLink->IsDeviceConnected());
    EXPECT_FALSE(m_pLink->IsModemConnected());
    bool bBrokenStatus = false;
    for (const std::string& strStatus : Statuses())
        bBrokenStatus = bBrokenStatus || strStatus == "Произошел разрыв соединения...";
    EXPECT_TRUE(bBrokenStatus);

    ClearSeen();
    Run(opReadState);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Для получения данных необходимо установить связь с прибором!"}));
}

} // namespace
