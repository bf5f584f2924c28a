// A reply is never taken for another request's: lines that repeat replies, send an old
// reply before the right one, deliver one so late that it meets the repeated request,
// put a frame of another length in front, or a corrector that answers runs of records
// with sound frames of the wrong records. Each is read through the real transport and
// link over TCP and over the pty: the archive read equals the simulator's byte for byte.

#include <cstring>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"
#include "tests/link/LinkFixture.h"

namespace {

struct LineCase
{
    const char* pszName;
    std::vector<std::string> commands; // to the simulator, after the connect
    bool bFast;                        // runs of records in one request
};

class LinkReplyMatchingTest : public CLinkFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void Start()
    {
        const std::vector<std::string> args = {"--days", "70", "--months", "20", "--events", "141"};
        if (GetParam())
            StartTcp(args);
        else
            StartPty(args, false);
        // A short, fixed time-out and no pause keep the repeated requests quick.
        {
            ChannelSettings channel = m_pLink->Channel();
            channel.bUseCalcHwTout = 0;
            channel.nHardwareTout = 200;
            channel.nErrTimeout = 0;
            channel.nNumOfTry = 5;
            m_pLink->SetChannel(channel);
        }
    }

    void ExpectSimArchive(const CorrectorImage& image)
    {
        const CorrectorImage sim = SimImage();
        EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
        EXPECT_EQ(std::memcmp(image.m_Monthly, sim.m_Monthly, sizeof(sim.m_Monthly)), 0);
        EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
    }
};

TEST_P(LinkReplyMatchingTest, TheArchiveIsReadAsTheCorrectorHoldsIt)
{
    const LineCase cases[] = {
        {"every reply twice, back to back", {"fault duplicate"}, false},
        {"replies twice, 5 ms apart", {"fault duplicate=5,skip=10,times=8"}, false},
        {"the previous reply before the right one", {"fault previous,skip=10,times=6"}, false},
        // The standing latency puts the repeated request's own reply behind the late one.
        {"one reply late past a repeated request", {"latency 50", "fault delay=500,skip=20,times=1"}, false},
        {"a frame of another byte count before every reply", {"fault wrongcount"}, false},
        {"runs answered with random data", {"refuse-multi-record random"}, true},
        {"runs answered with the first record repeated", {"refuse-multi-record repeat"}, true},
        {"runs answered with zeros after the first record", {"refuse-multi-record zeros"}, true},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_pLink.reset();
        m_Sim.Stop();
        Start();
        Connect();
        for (const std::string& strCommand : c.commands)
        {
            ASSERT_EQ(m_Sim.Command(strCommand), "OK") << strCommand;
        }
        {
            ProgramParams params = m_pLink->Params();
            params.bFastArchive = c.bFast ? 1 : 0;
            m_pLink->SetParams(params);
        }
        ClearSeen();
        Run(opReadArchive);
        ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
        EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
        ExpectSimArchive(m_pLink->Image());
        const std::string strLog = m_Host.LogJoined();
        const size_t nRefusal = strLog.find(link_text::kLogArchiveRunsRefused);
        if (c.bFast)
        {
            // Said once, then one record per request.
            EXPECT_NE(nRefusal, std::string::npos);
            EXPECT_EQ(strLog.find(link_text::kLogArchiveRunsRefused, nRefusal + 1), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkReplyMatchingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Pty"; });

} // namespace

namespace {

class LinkArchiveDatesTest : public CLinkFixture
{
};

// A record whose date does not fit its place in the ring, read again alone and still
// the same, is kept as read and said once in the log; the rest of the reading is whole.
TEST_F(LinkArchiveDatesTest, ARecordOutOfPlaceIsKeptAndSaid)
{
    StartTcp({"--days", "70", "--months", "20", "--events", "141"});
    Connect();
    // Slot 5 of the daily ring: 1 January 2010, 10 h, amid the dates of 2026.
    ASSERT_EQ(m_Sim.Command("poke " + std::to_string(reg::kDaily + 16 * 5) + " 01010A0A"), "OK");
    ClearSeen();
    Run(opReadArchive);
    ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    const CorrectorImage sim = SimImage();
    EXPECT_EQ(std::memcmp(m_pLink->Image().m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
    const std::string strLog = m_Host.LogJoined();
    EXPECT_NE(strLog.find("Запись 5 суточного архива: дата 01.01.10 10 ч"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("Записей архива с датой не на своем месте: 1."), std::string::npos);
    EXPECT_EQ(m_pLink->MisplacedRecords(), 1);
}

// The newest record dated years ahead fits the ring's order but not the clock: read
// again, still late, kept as read and said. Nothing else in a clean reading is late.
TEST_F(LinkArchiveDatesTest, ARecordAfterTheClockIsKeptAndSaid)
{
    StartTcp({"--days", "70", "--months", "20", "--events", "141"});
    Connect();
    const int nNext = (SimImage().m_Indexes.DailyIndex & ~kRingWrapped) % kDailySlots;
    const int nNewest = (nNext + kDailySlots - 1) % kDailySlots;
    ASSERT_EQ(m_Sim.Command("poke " + std::to_string(reg::kDaily + 16 * nNewest) + " 0101630A"), "OK");
    ClearSeen();
    Run(opReadArchive);
    ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    const CorrectorImage sim = SimImage();
    EXPECT_EQ(std::memcmp(m_pLink->Image().m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
    const std::string strLog = m_Host.LogJoined();
    EXPECT_NE(strLog.find("суточного архива: дата 01.01.99 10 ч"), std::string::npos) << strLog;
    EXPECT_EQ(m_pLink->MisplacedRecords(), 1);
}

} // namespace
