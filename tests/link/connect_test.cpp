// Connecting, polling the current values, disconnecting: the link against corrector-sim
// over TCP through the real transport library.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "device/RegisterMap.h"
#include "tests/link/LinkFixture.h"
#include "tests/support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds nothing to CLinkFixture; it only gives these tests their own suite name.
class LinkConnectTest : public CLinkFixture
{
};

// The four reads a connect sends, each function 3 with start register and count. The order matches
// the log steps and phases checked below: indication, settings, archive index words, then the
// technical block. Later tests reuse this as the expected prefix of a connect.
const std::vector<WireRequest> kConnectRequests = {
    {3, 0x0E00, 1, {}},
    {3, 0x0D00, 14, {}},
    {3, 0x0A00, 4, {}},
    {3, 0x0F00, 9, {}},
};

TEST_F(LinkConnectTest, ConnectReadsExactlyFourBlocksInOrder)
{
    StartTcp({});
    Connect();
    EXPECT_EQ(Requests(), kConnectRequests);

    const std::string strLog = m_Host.LogJoined();
    const char* apszSteps[] = {"Установка соединения (аппаратное)...\r\n", "Чтение параметров индикации...\r\n",
                               "Чтение настроек...\r\n", "Чтение индексов архивов...\r\n",
                               "Чтение техн. параметров...\r\n"};
    // Each step is searched for from where the previous one was found, so the order is checked as
    // well as presence: a log holding the settings step before the indication step fails.
    size_t nAt = 0;
    for (const char* pszStep : apszSteps)
    {
        const size_t nFound = strLog.find(pszStep, nAt);
        ASSERT_NE(nFound, std::string::npos) << pszStep;
        nAt = nFound;
    }
    // A plain connect must not read the archive. The index step says "архивов", which does not
    // contain this text.
    EXPECT_EQ(strLog.find("архива"), std::string::npos);

    // Only two statuses appear: the attempt text while connecting, then the done text.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Попытка соединения с прибором...", kDoneOk}));
    // The phase is cleared before the first step and again after the last.
    EXPECT_EQ(Phases(),
              (std::vector<std::string>{"", "Установка соед.(аппаратн.)", "Чтение индикации", "Чтение настроек",
                                        "Чтение индексов архивов", "Чтение техн. параметров", ""}));
    EXPECT_EQ(m_pLink->GetProgress(), "Связь установлена");
    const auto timers = m_Host.Timers();
    // The busy lamp timer brackets the whole operation. Every timer in between belongs to the
    // allowed set, and both the send and receive lamps flash at least once.
    EXPECT_EQ(timers.front(), TimerId::BusyLamp);
    EXPECT_EQ(timers.back(), TimerId::BusyLamp);
    for (TimerId timer : timers)
        EXPECT_TRUE(timer == TimerId::BusyLamp || timer == TimerId::Status || timer == TimerId::Progress ||
                    timer == TimerId::Phase || timer == TimerId::ReceiveLamp || timer == TimerId::SendLamp)
            << static_cast<int>(timer);
    EXPECT_NE(std::count(timers.begin(), timers.end(), TimerId::SendLamp), 0);
    EXPECT_NE(std::count(timers.begin(), timers.end(), TimerId::ReceiveLamp), 0);

    // What was read is what the corrector holds.
    const CorrectorImage sim = SimImage();
    const CorrectorImage& image = m_pLink->Image();
    // Byte comparisons of whole blocks, so any field read into the wrong place shows up.
    EXPECT_EQ(std::memcmp(&image.m_Settings, &sim.m_Settings, sizeof(sim.m_Settings)), 0);
    EXPECT_EQ(std::memcmp(&image.m_Indexes, &sim.m_Indexes, sizeof(sim.m_Indexes)), 0);
    EXPECT_EQ(std::memcmp(&image.m_Indication, &sim.m_Indication, sizeof(sim.m_Indication)), 0);
    EXPECT_EQ(std::memcmp(&image.m_Tech, &sim.m_Tech, sizeof(sim.m_Tech)), 0);
    EXPECT_EQ(+image.m_bConnected, 1);
    EXPECT_EQ(+image.m_bArchiveRead, 0);
    EXPECT_EQ(m_pLink->IsConnectDone(), 1);
    EXPECT_EQ(m_pLink->NeedHwConnect(), 0);
    EXPECT_TRUE(m_Host.Messages().empty());

    // The transport is opened for TCP on the simulator's port, with this link as the sink of its
    // events.
    const TransportOpenParams& open = m_pLink->OpenParams();
    EXPECT_EQ(open.nKind, ckTcp);
    EXPECT_EQ(open.nPort, m_Sim.TcpPort());
    EXPECT_STREQ(open.pszInitOrIp, "127.0.0.1");
    EXPECT_EQ(open.nHardwareTout, 0); // computed by the transport
    EXPECT_EQ(open.nConnectTout, 25);
    EXPECT_EQ(open.pSink, m_pLink.get());
}

TEST_F(LinkConnectTest, ConnectWithReadArchiveReadsTheWholeArchive)
{
    // 70 days written into a 64-slot daily ring makes it wrap. 14 months stay unwrapped, and 140
    // events wrap the 128-event ring.
    StartTcp({"--days", "70", "--months", "14", "--events", "140"});
    {
        ProgramParams params = m_pLink->Params();
        params.bReadArchive = 1;
        m_pLink->SetParams(params);
    }
    Connect();
    std::vector<WireRequest> requests = Requests();
    // The index words, a check of how the corrector answers a read reaching into the next
    // record (two requests), each ring followed by the index words read again.
    ASSERT_EQ(requests.size(), 4u + 1 + 2 + 64 + 1 + 14 + 1 + 32 + 1);
    EXPECT_TRUE(std::equal(kConnectRequests.begin(), kConnectRequests.end(), requests.begin()));
    EXPECT_EQ(requests[4], (WireRequest{3, 0x0A00, 4, {}}));
    // The check reads slot 0 as 16 registers, then as 17, reaching one register into the next
    // record.
    EXPECT_EQ(requests[5], (WireRequest{3, 0, 16, {}}));
    EXPECT_EQ(requests[6], (WireRequest{3, 0, 17, {}}));
    // Daily ring wrapped at slot 6: oldest first.
    EXPECT_EQ(requests[7], (WireRequest{3, 16 * 6, 16, {}}));
    // With 70 days in 64 slots, slot 6 is the oldest and is read first. The 64th daily request, at
    // index 7+63, is therefore slot 5, the newest.
    EXPECT_EQ(requests[7 + 63], (WireRequest{3, 16 * 5, 16, {}}));
    EXPECT_EQ(requests[7 + 64], (WireRequest{3, 0x0A00, 4, {}}));
    // The monthly ring has not wrapped, so it starts at its base with slot 0.
    EXPECT_EQ(requests[7 + 65], (WireRequest{3, 0x0400, 16, {}}));
    // Events: 140 written, the ring of 128 wrapped at slot 12, a sector boundary.
    EXPECT_EQ(requests[7 + 65 + 15], (WireRequest{3, 0x0600 + 4 * 12, 16, {}}));

    const CorrectorImage sim = SimImage();
    const CorrectorImage& image = m_pLink->Image();
    EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
    EXPECT_EQ(std::memcmp(image.m_Monthly, sim.m_Monthly, sizeof(sim.m_Monthly)), 0);
    EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
    EXPECT_EQ(+image.m_bArchiveRead, 1);
    EXPECT_EQ(+image.m_LastDailyIndex, +sim.m_Indexes.DailyIndex);
    EXPECT_EQ(+image.m_LastEventsIndex, +sim.m_Indexes.EventsIndex);
    EXPECT_EQ(+image.m_Extents[0].NonEmpty, 1);
    EXPECT_NE(+image.m_Extents[0].Wrapped, 0);
    // The daily extent's first stamp is the stamp of slot 6, the oldest record.
    EXPECT_EQ(std::memcmp(&image.m_Extents[0].First, &sim.m_Daily[6].Stamp, 4), 0);
}

TEST_F(LinkConnectTest, PollCountsDownAndRereadsUntilStopped)
{
    StartTcp({});
    Connect();
    ClearSeen();
    // The countdown between readings starts at 3 seconds, as the progress texts below show.
    m_pLink->SetPollPlan(PollSettings{1, 3}, 1);
    ASSERT_EQ(m_pLink->StartOp(opReadCurrent), 1);
    // Two readings and the countdown between them.
    WaitFor([&] {
        const auto requests = Requests();
        // Waits for two reads of the current-values block (0x0C00, 7 registers), so at least one
        // countdown lies between them.
        return std::count(requests.begin(), requests.end(), WireRequest{3, 0x0C00, 7, {}}) >= 2;
    });
    // Into the second wait: its countdown has begun.
    WaitFor([&] { return m_pLink->GetProgress().find("Осталось") != std::string::npos; });
    const auto tStop = Clock::now();
    // The stop is timed while a countdown is running, so it shows that the wait can be cut short.
    m_pLink->StopWorker(true);
    const auto waited = Clock::now() - tStop;
    EXPECT_LT(waited, std::chrono::milliseconds(1500)); // "within a second", with slack

    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_EQ(m_pLink->GetProgress(), "Связь установлена");
    const auto requests = Requests();
    // Each reading is the technical block followed by the current values; the first two cycles
    // must both have this shape.
    const std::vector<WireRequest> kCycle = {{3, 0x0F00, 9, {}}, {3, 0x0C00, 7, {}}};
    ASSERT_GE(requests.size(), 4u);
    EXPECT_TRUE(std::equal(kCycle.begin(), kCycle.end(), requests.begin()));
    EXPECT_TRUE(std::equal(kCycle.begin(), kCycle.end(), requests.begin() + 2));

    // Progress: cleared, then 3, 2, 1 a second apart (2, 1 if the reading crossed a
    // second), cleared for the next reading.
    // The first countdown is judged: on a busy machine it may start at 2 while the second
    // one, cut short by the stop, starts at 3.
    std::vector<std::string> progress = Progresses();
    // Drops the texts of the first reading, up to the first countdown text.
    progress.erase(progress.begin(), std::find_if(progress.begin(), progress.end(), [](const std::string& strText) {
                       return strText.rfind("Осталось", 0) == 0;
                   }));
    ASSERT_GE(progress.size(), 3u);
    // If the reading crossed a second boundary, the countdown runs 2, 1, then cleared. Otherwise
    // it runs 3, 2, 1, then cleared. Either form is accepted.
    const bool bFull = progress[0] == "Осталось 3 сек.";
    std::vector<std::string> expected = {"Осталось 2 сек.", "Осталось 1 сек.", ""};
    if (bFull)
        expected.insert(expected.begin(), "Осталось 3 сек.");
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), progress.begin())) << ::testing::PrintToString(progress);

    // Each reading had its current-values page shown (the host builds it).
    const auto navigations = m_Host.Navigations();
    ASSERT_GE(navigations.size(), 2u);
    EXPECT_EQ(navigations.back(), m_strTempDir + "/temp.html");
    EXPECT_EQ(+m_pLink->Image().m_bCurrentRead, 1);
}

TEST_F(LinkConnectTest, SingleReadingEndsByItself)
{
    StartTcp({});
    Connect();
    ClearSeen();
    // A single reading with no countdown, which ends on its own.
    m_pLink->SetPollPlan(PollSettings{1, -1}, 0);
    Run(opReadCurrent);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    // One cycle only, and no page is shown.
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{3, 0x0F00, 9, {}}, {3, 0x0C00, 7, {}}}));
    EXPECT_TRUE(m_Host.Navigations().empty());
    const CorrectorImage sim = SimImage();
    EXPECT_EQ(std::memcmp(&m_pLink->Image().m_Current, &sim.m_Current, sizeof(sim.m_Current)), 0);
}

TEST_F(LinkConnectTest, ReadingTheStateStopsAPollFirst)
{
    StartTcp({});
    Connect();
    // A 30-second countdown keeps the poll waiting while the state read is started.
    m_pLink->SetPollPlan(PollSettings{1, 30}, 0);
    ASSERT_EQ(m_pLink->StartOp(opReadCurrent), 1);
    WaitFor([&] { return !Progresses().empty(); });
    // The state read is started only once the poll is inside its wait.
    WaitFor([&] { return m_pLink->GetProgress().find("Осталось") != std::string::npos; });
    ClearSeen();
    ASSERT_EQ(m_pLink->StartMenuStateRead(), 1); // as when opening a menu started it
    WaitIdle();
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    // Only the archive index words are read; the poll sends nothing more.
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{3, 0x0A00, 4, {}}}));
    EXPECT_EQ(m_Host.MenuRefreshes(), 2); // before and after the reading
    EXPECT_FALSE(m_pLink->StatusMenuPending());
}

TEST_F(LinkConnectTest, DisconnectClosesAndRefusesUntilTheNextConnect)
{
    StartTcp({});
    Connect();
    ClearSeen();
    // Disconnect closes the hardware channel as well, so the next connect has to open it again.
    EXPECT_EQ(m_pLink->Disconnect(), 1);
    EXPECT_EQ(m_pLink->GetStatus(), "Соединение разорвано пользователем...");
    EXPECT_EQ(m_pLink->GetProgress(), "");
    EXPECT_FALSE(m_pLink->IsDeviceConnected());
    EXPECT_EQ(m_pLink->NeedHwConnect(), 1);
    EXPECT_FALSE(m_pLink->IsHwConnected());

    // Refused before anything is sent, with the message that a connection is needed.
    Run(opReadState);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Для получения данных необходимо установить связь с прибором!"}));

    ClearSeen();
    Connect(); // opens the channel anew
    EXPECT_EQ(Requests(), kConnectRequests);
}

TEST_F(LinkConnectTest, StopWhileConnectedKeepsTheConnection)
{
    StartTcp({});
    Connect();
    // Stop ends the running operation and StopWorker waits for the worker, yet the device stays
    // connected. A later read sends only its own block, with no new connect.
    EXPECT_EQ(m_pLink->Stop(), 1);
    m_pLink->StopWorker(false);
    EXPECT_TRUE(m_pLink->IsDeviceConnected());
    ClearSeen();
    Run(opReadTech);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{3, 0x0F00, 9, {}}}));
}

TEST_F(LinkConnectTest, ExceptionReplyIsReportedAndFailsTheOperation)
{
    StartTcp({});
    Connect();
    ClearSeen();
    // Refused again when asked once more on a quiet line.
    ASSERT_EQ(m_Sim.Command("fault exception=2,times=2"), "OK");
    Run(opReadTech);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Прибор вернул необрабатываемый код ошибки! (код 0x02)"}));
    // An exception reply is shown with the information caption, not as an error.
    EXPECT_EQ(m_Host.Messages()[0].strCaption, "Информация");
    EXPECT_EQ(m_pLink->GetProgress(), "Связь установлена"); // still connected
}

} // namespace
