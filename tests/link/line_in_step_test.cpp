// A reading keeps only what the line delivered in step with its requests: late copies
// of replies, the reply of one or two requests back in front of the right one, a busy
// corrector, runs of records answered wrong in all but the place a single check looks,
// records written while the ring is read, and a clock years behind the archive. Each case
// runs through the real transport and link over TCP, UDP and the pty, and either reads
// the rings byte for byte as the simulator holds them or fails.

#include <chrono>
#include <cstring>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"
#include "tests/link/LinkFixture.h"

namespace {

struct StepCase
{
    const char* pszName;
    std::vector<std::string> socketCommands; // TCP and UDP
    std::vector<std::string> ptyCommands;    // the pty ({} : the same as on sockets)
    bool bFast;                              // runs of records in one request
    int nMisplaced;                          // records the reading must count as out of order
};

class LinkLineInStepTest : public CLinkFixture, public ::testing::WithParamInterface<SimLine>
{
protected:
    void Start()
    {
        // Small rings keep a case within a second or two even with a latency; the
        // monthly ring has wrapped.
        const std::vector<std::string> args = {"--days", "24", "--months", "20", "--events", "40"};
        StartLine(GetParam(), args);
        ChannelSettings channel = m_pLink->Channel();
        channel.bUseCalcHwTout = 0;
        channel.nHardwareTout = 300;
        channel.nErrTimeout = 0;
        channel.nNumOfTry = 4;
        m_pLink->SetChannel(channel);
    }

    void ExpectSimRings()
    {
        const CorrectorImage sim = SimImage();
        const CorrectorImage& image = m_pLink->Image();
        EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
        EXPECT_EQ(std::memcmp(image.m_Monthly, sim.m_Monthly, sizeof(sim.m_Monthly)), 0);
        EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
        EXPECT_EQ(image.m_Indexes.DailyIndex, sim.m_Indexes.DailyIndex);
        EXPECT_EQ(image.m_Indexes.MonthlyIndex, sim.m_Indexes.MonthlyIndex);
        EXPECT_EQ(image.m_Indexes.EventsIndex, sim.m_Indexes.EventsIndex);
    }

    void Prepare(const StepCase& c)
    {
        m_pLink.reset();
        m_Sim.Stop();
        Start();
        Connect();
        const bool bPty = GetParam() == SimLine::Pty && !c.ptyCommands.empty();
        for (const std::string& strCommand : bPty ? c.ptyCommands : c.socketCommands)
        {
            ASSERT_EQ(m_Sim.Command(strCommand).rfind("OK", 0), 0u) << strCommand;
        }
        ProgramParams params = m_pLink->Params();
        params.bFastArchive = c.bFast ? 1 : 0;
        m_pLink->SetParams(params);
        ClearSeen();
    }
};

TEST_P(LinkLineInStepTest, EveryCaseReadsAsTheCorrectorHoldsIt)
{
    // Request counts after the fault is set: the index words, a check of how the
    // corrector answers a wider read (2), the daily ring (24), the index words, the
    // monthly ring (16), the index words, the events (10 sectors).
    const StepCase cases[] = {
        {"a copy of every reply after the quiet time",
         {"latency 30", "fault duplicate=25"},
         {"latency 4", "fault duplicate=5"},
         false,
         0},
        {"one copy after the quiet time",
         {"latency 30", "fault duplicate=25,skip=10,times=1"},
         {"latency 4", "fault duplicate=5,skip=10,times=1"},
         false,
         0},
        // A corrector that refuses a read reaching into the next record has its reads
        // split in two where the whole would be as long as one of the last two.
        {"a copy of every reply, reads never widened",
         {"refuse-multi-record exception", "latency 30", "fault duplicate=25"},
         {"refuse-multi-record exception", "latency 4", "fault duplicate=5"},
         false,
         0},
        {"the previous reply in front of the right one", {"fault previous"}, {}, false, 0},
        {"the reply of two requests back in front", {"fault previous=2"}, {}, false, 0},
        {"two requests back, reads never widened", {"refuse-multi-record exception", "fault previous=2"}, {}, false, 0},
        {"a copy of every reply while runs are read", {"latency 30", "fault duplicate=25"}, {}, true, 0},
        {"busy twice", {"fault exception=6,skip=5,times=2"}, {}, false, 0},
        {"runs right only at their last record", {"refuse-multi-record last"}, {}, true, 0},
        {"only the first run right", {"refuse-multi-record first"}, {}, true, 0},
        {"runs with right dates and junk values", {"refuse-multi-record values"}, {}, true, 0},
        {"runs right at both ends, junk values between", {"refuse-multi-record middle"}, {}, true, 0},
        // A noisy line (on UDP the line stays clean).
        {"a stray byte every 0.5 s", {"noise 500"}, {}, false, 0},
        {"an event logged while the events are read", {"fault event,skip=50,times=1"}, {}, false, 0},
        {"an event logged while runs are read", {"fault event,skip=12,times=1"}, {}, true, 0},
        {"the day's record written while the daily ring is read", {"fault newday,skip=10,times=1"}, {}, false, 0},
    };
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const auto t0 = std::chrono::steady_clock::now();
        Prepare(c);
        Run(opReadArchive);
        ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
        EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
        ExpectSimRings();
        EXPECT_EQ(m_pLink->MisplacedRecords(), c.nMisplaced) << m_Host.LogJoined();
        std::printf("    %s: %.2f s\n", c.pszName,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

// A clock set years back leaves a ring that is sound in itself but dated after the
// clock: read as it is, one warning naming the clock, and only the event that the
// setting itself logged (dated before the rest of its ring) is out of order.
TEST_P(LinkLineInStepTest, AClockYearsBehindTheArchiveIsNamedOnce)
{
    Prepare({"clock", {"clock 2000-01-01 00:00:00"}, {}, false, 0});
    Connect(); // the clock as it reads now
    ClearSeen();
    Run(opReadArchive);
    ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    ExpectSimRings();
    const std::string strLog = m_Host.LogJoined();
    const size_t nWarning = strLog.find("Часы прибора показывают 01.01.00 00:00");
    EXPECT_NE(nWarning, std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("Часы прибора показывают", nWarning + 1), std::string::npos);
    EXPECT_EQ(m_pLink->MisplacedRecords(), 1) << strLog;
}

// A ring written at every request never stands still: the reading fails and keeps
// nothing it read as the archive.
TEST_P(LinkLineInStepTest, ARingThatNeverStandsStillFailsTheReading)
{
    Prepare({"moving", {"fault event,skip=1"}, {}, false, 0});
    Run(opReadArchive);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    EXPECT_EQ(+m_pLink->Image().m_bArchiveRead, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkLineInStepTest, ::testing::Values(SimLine::Tcp, SimLine::Udp, SimLine::Pty),
                         [](const ::testing::TestParamInfo<SimLine>& info) {
                             return info.param == SimLine::Tcp ? "Tcp" : info.param == SimLine::Udp ? "Udp" : "Pty";
                         });

} // namespace
