// Connection state around the worker: a lost line, a disconnect that meets the end of a
// connect and the menu hand-over after a stop.

#include <atomic>

#include "link/LinkTexts.h"
#include "tests/link/LinkFixture.h"
#include "tests/support/WaitFor.h"

namespace {

constexpr const char* kHwConnectLine = "Установка соединения (аппаратное)...\r\n";

class LinkWorkerStateTest : public CLinkFixture
{
protected:
    bool StatusSeen(const std::string& strStatus) const
    {
        for (const std::string& str : Statuses())
            if (str == strStatus)
                return true;
        return false;
    }
};

TEST_F(LinkWorkerStateTest, ALostLineIsOpenedAgainByTheNextConnect)
{
    // The TCP peer closes the connection; the modem pair loses its carrier.
    for (const bool bModem : {false, true})
    {
        SCOPED_TRACE(bModem ? "modem" : "tcp");
        m_pLink.reset();
        m_Sim.Stop();
        if (bModem)
            StartPty({"--modem-connect-delay", "100"}, true);
        else
            StartTcp({});
        Connect();
        ASSERT_EQ(m_Sim.Command("fault drop,times=1"), "OK");
        ClearSeen();
        // The reading that meets the lost line, at the latest the one after.
        for (int i = 0; i < 3 && !StatusSeen(link_text::kConnectionBroken); ++i)
            Run(opReadTech);
        ASSERT_TRUE(StatusSeen(link_text::kConnectionBroken)) << ::testing::PrintToString(MessageTexts());

        ClearSeen();
        Run(opConnect);
        EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
        EXPECT_NE(m_Host.LogJoined().find(kHwConnectLine), std::string::npos);
        EXPECT_TRUE(m_pLink->IsDeviceConnected());
        EXPECT_EQ(m_pLink->NeedHwConnect(), 0);
        Run(opReadTech);
        EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    }
}

TEST_F(LinkWorkerStateTest, ADisconnectAsTheConnectEndsLeavesTheChannelToBeOpenedAgain)
{
    StartTcp({});
    // Hold the worker right after the last reply of the connect is in, until the UI
    // thread's disconnect has cleared the flags: then let it finish the connect.
    std::atomic<bool> bHeld{false};
    const auto record = m_Host.m_fnOnTimer;
    m_Host.m_fnOnTimer = [&](TimerId timer) {
        record(timer);
        if (timer != TimerId::ReceiveLamp || bHeld || m_pLink->GetPhase() != "Чтение техн. параметров")
            return;
        bHeld = true;
        WaitFor([&] { return m_pLink->IsStopAsked() && m_pLink->NeedHwConnect() == 1; });
    };
    ASSERT_EQ(m_pLink->StartOp(opConnect), 1);
    ASSERT_TRUE(WaitFor([&] { return bHeld.load(); }));
    EXPECT_EQ(m_pLink->Disconnect(), 1);
    m_Host.m_fnOnTimer = record; // the worker has ended
    EXPECT_FALSE(m_pLink->IsRunning());
    EXPECT_FALSE(m_pLink->IsHwConnected());
    EXPECT_FALSE(m_pLink->IsDeviceConnected());
    EXPECT_EQ(m_pLink->NeedHwConnect(), 1);

    LetTheAbortPass();
    ClearSeen();
    Connect();
    EXPECT_NE(m_Host.LogJoined().find(kHwConnectLine), std::string::npos);
}

TEST_F(LinkWorkerStateTest, TheMenuIsRefreshedAtTheEndOfAStoppedStateRead)
{
    StartTcp({});
    Connect();
    ASSERT_EQ(m_Sim.Command("fault delay=2500,times=1"), "OK");
    const size_t nBefore = Requests().size();
    ASSERT_EQ(m_pLink->StartMenuStateRead(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_pLink->GetPhase() == "Чтение индексов архивов"; }));
    EXPECT_EQ(m_Host.MenuRefreshes(), 1);
    ASSERT_TRUE(WaitFor([&] { return Requests().size() > nBefore; })); // out, and the answer is late
    EXPECT_EQ(m_pLink->Stop(), 1);
    WaitIdle();
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_EQ(m_Host.MenuRefreshes(), 2);
    EXPECT_FALSE(m_pLink->StatusMenuPending());
}

} // namespace
