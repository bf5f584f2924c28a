// A session as its owners use it: the real Transport.so against corrector-sim, every
// operation ending in an outcome that says how it went, and what happened told through
// the owner's events.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/Transport.h"
#include "session/Session.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

// Records what the session tells its owner.
class CRecordingEvents : public ISessionEvents
{
public:
    void Changed(SessionChange change) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Changes.push_back(change);
    }
    void Notice(const std::string& strText, const std::string&, MsgIcon) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Notices.push_back(strText);
    }
    void ArchiveRead() override { ++m_nArchiveReads; }
    // While m_bHoldMenu: the first refresh waits (a stop does not release it) until
    // m_bReleaseMenu, the way an owner busy elsewhere keeps the worker waiting.
    void RefreshOpenMenu() override
    {
        if (!m_bHoldMenu.exchange(false))
            return;
        m_bInMenu = true;
        WaitFor([&] { return m_bReleaseMenu.load(); });
    }
    void Ended(const Outcome& outcome) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Ended.push_back(outcome);
    }

    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Notices;
    }
    std::vector<Outcome> Ended()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Ended;
    }
    int Count(SessionChange change)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return static_cast<int>(std::count(m_Changes.begin(), m_Changes.end(), change));
    }
    std::atomic<int> m_nArchiveReads{0};
    std::atomic<bool> m_bHoldMenu{false};
    std::atomic<bool> m_bInMenu{false};
    std::atomic<bool> m_bReleaseMenu{false};

private:
    std::mutex m_Lock;
    std::vector<SessionChange> m_Changes;
    std::vector<std::string> m_Notices;
    std::vector<Outcome> m_Ended;
};

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Dir.Path().empty());
        // The session binds the transport of its program folder.
        g_strProgramDir = m_Dir.Path();
        std::filesystem::create_symlink(std::string(KVELMAR_BIN_DIR) + "/Transport.so", m_Dir.Path() + "/Transport.so");
        ::setenv("KVELMAR_CONFIG", (m_Dir.Path() + "/Kvelmar.conf").c_str(), 1);
        ASSERT_TRUE(m_Sim.Start({"--tcp", "0"})) << m_Sim.Error();
        ASSERT_TRUE(m_Session.LoadSettings());
        SessionSettings settings = m_Session.Settings();
        settings.poll = PollSettings{1, -1};
        settings.channel.nNumOfTry = 1;
        settings.channel.nErrTimeout = 0;
        m_Session.Configure(settings);
        SessionTarget target;
        target.line = {ckTcp, "127.0.0.1", m_Sim.TcpPort(), "", "Узел 1"};
        target.nNetNum = 1;
        m_Session.Aim(target);
    }

    CTempDir m_Dir{"kvelmar-session"};
    CSimProcess m_Sim;
    CMemoryProfile m_Profile;
    CRecordingEvents m_Events;
    CSession m_Session{m_Events, m_Profile};
};

TEST_F(SessionTest, AnOperationRunToItsEndSaysHowItWent)
{
    EXPECT_EQ(m_Session.LastOutcome().status, OutcomeStatus::NotStarted);

    const Outcome connect = m_Session.Run(opConnect);
    EXPECT_EQ(connect.status, OutcomeStatus::Done);
    EXPECT_TRUE(connect.Ok());
    EXPECT_EQ(connect.nOperation, opConnect);
    EXPECT_TRUE(connect.strReason.empty());
    EXPECT_EQ(connect.nRequests, 4); // indication, settings, indexes, tech
    EXPECT_FALSE(connect.bLineDropped);
    EXPECT_EQ(connect.nRecords, 0);

    const SessionState state = m_Session.Snapshot();
    EXPECT_FALSE(state.bRunning);
    EXPECT_TRUE(state.bDeviceConnected);
    EXPECT_EQ(state.nNetNum, 1);
    EXPECT_EQ(state.line.nIpPort, m_Sim.TcpPort());
    EXPECT_EQ(m_Events.Count(SessionChange::Busy), 2);
    EXPECT_GT(m_Events.Count(SessionChange::Sent), 0);
    ASSERT_EQ(m_Events.Ended().size(), 1u);
    EXPECT_EQ(m_Events.Ended()[0].nRequests, 4);

    const Outcome archive = m_Session.Run(opReadArchive);
    EXPECT_EQ(archive.status, OutcomeStatus::Done);
    EXPECT_GT(archive.nRecords, 0);
    EXPECT_EQ(archive.nMisplaced, 0);
    EXPECT_GT(archive.nRequests, archive.nRecords / 10);
    EXPECT_EQ(m_Events.m_nArchiveReads, 1);
    const int32_t bArchiveRead = m_Session.CopyImage().m_bArchiveRead; // a packed member: by value
    EXPECT_TRUE(bArchiveRead);
    EXPECT_EQ(m_Session.LastOutcome().nRecords, archive.nRecords);
}

TEST_F(SessionTest, AFailureCarriesTheReasonTheOperatorWasTold)
{
    m_Sim.Stop();
    const Outcome outcome = m_Session.Run(opConnect);
    EXPECT_EQ(outcome.status, OutcomeStatus::Failed);
    EXPECT_FALSE(outcome.Ok());
    ASSERT_FALSE(m_Events.Notices().empty());
    EXPECT_EQ(outcome.strReason, m_Events.Notices().back());
    EXPECT_FALSE(m_Session.Snapshot().bDeviceConnected);
}

TEST_F(SessionTest, AStoppedPollEndsStopped)
{
    ASSERT_TRUE(m_Session.Run(opConnect).Ok());
    SessionSettings settings = m_Session.Settings();
    settings.poll = PollSettings{1, 1}; // every second until stopped
    m_Session.Configure(settings);
    ASSERT_TRUE(m_Session.Start(opReadCurrent));
    ASSERT_TRUE(WaitFor([&] { return m_Session.CopyImage().m_bCurrentRead; }));
    m_Session.Stop();
    ASSERT_TRUE(WaitFor([&] { return !m_Session.Snapshot().bRunning; }));
    EXPECT_EQ(m_Session.LastOutcome().status, OutcomeStatus::Stopped);
    EXPECT_EQ(m_Session.LastOutcome().nOperation, opReadCurrent);
}

// A start while an operation runs hands the new one over and returns at once: the
// running one is asked to stop and the new one runs once it has ended. A stop asked for
// before the new one began stops it too.
TEST_F(SessionTest, AStartOnABusySessionReturnsAtOnceAndTheNextOperationRuns)
{
    ASSERT_TRUE(m_Session.Run(opConnect).Ok());
    for (const bool bStop : {false, true})
    {
        SCOPED_TRACE(bStop ? "stopped before it began" : "runs");
        const size_t nEndedBefore = m_Events.Ended().size();
        m_Events.m_bInMenu = false;
        m_Events.m_bReleaseMenu = false;
        m_Events.m_bHoldMenu = true;
        ASSERT_TRUE(m_Session.StartMenuStateRead());
        ASSERT_TRUE(WaitFor([&] { return m_Events.m_bInMenu.load(); }));

        ASSERT_TRUE(m_Session.Start(opReadTech)); // the worker still waits for this thread
        const size_t nEndedAtReturn = m_Events.Ended().size();
        const SessionState state = m_Session.Snapshot();
        if (bStop)
            m_Session.Stop();
        m_Events.m_bReleaseMenu = true;
        EXPECT_EQ(nEndedAtReturn, nEndedBefore);
        EXPECT_TRUE(state.bRunning);
        EXPECT_FALSE(state.bStopAsked);
        EXPECT_EQ(state.nOperation, opReadTech);

        ASSERT_TRUE(WaitFor([&] { return !m_Session.Snapshot().bRunning; }));
        const std::vector<Outcome> ended = m_Events.Ended();
        ASSERT_EQ(ended.size(), nEndedBefore + 2);
        EXPECT_EQ(ended[nEndedBefore].nOperation, opReadState);
        EXPECT_EQ(ended[nEndedBefore].status, OutcomeStatus::Stopped);
        const Outcome last = m_Session.LastOutcome();
        EXPECT_EQ(last.nOperation, opReadTech);
        EXPECT_EQ(last.status, bStop ? OutcomeStatus::Stopped : OutcomeStatus::Done);
        EXPECT_EQ(last.nRequests, bStop ? 0 : 1);
        EXPECT_FALSE(m_Session.Snapshot().bStatusMenuPending);
    }
    EXPECT_TRUE(m_Session.Run(opReadTech).Ok()); // nothing of the stops is left over
}

} // namespace

namespace {

TEST_F(SessionTest, SettingsAndImageChangesGivenWhileBusyWaitForTheNextOperation)
{
    ASSERT_TRUE(m_Session.Run(opConnect).Ok());
    m_Events.m_bInMenu = false;
    m_Events.m_bReleaseMenu = false;
    m_Events.m_bHoldMenu = true;
    ASSERT_TRUE(m_Session.StartMenuStateRead());
    ASSERT_TRUE(WaitFor([&] { return m_Events.m_bInMenu.load(); })); // the worker waits for this thread

    // Neither call waits for the worker, which would wait for this thread in turn.
    SessionSettings settings = m_Session.Settings();
    settings.channel.nNumOfTry = 7;
    settings.poll = PollSettings{1, -1};
    m_Session.Configure(settings);
    EXPECT_EQ(m_Session.Settings().channel.nNumOfTry, 7);
    const int32_t nOldV = m_Session.CopyImage().m_Current.V;
    ASSERT_TRUE(m_Session.Start(opReadTech, [nOldV](CorrectorImage& image) { image.m_Current.V = nOldV + 12345; }));
    const int32_t nVMeanwhile = m_Session.CopyImage().m_Current.V; // packed members are read by value
    EXPECT_EQ(nVMeanwhile, nOldV);                                 // not before the running one has ended

    m_Events.m_bReleaseMenu = true;
    ASSERT_TRUE(WaitFor([&] { return !m_Session.Snapshot().bRunning; }));
    EXPECT_EQ(m_Session.LastOutcome().nOperation, opReadTech);
    EXPECT_TRUE(m_Session.LastOutcome().Ok());
    const int32_t nVAfter = m_Session.CopyImage().m_Current.V;
    EXPECT_EQ(nVAfter, nOldV + 12345);
    EXPECT_EQ(m_Session.Settings().channel.nNumOfTry, 7);
}

} // namespace
