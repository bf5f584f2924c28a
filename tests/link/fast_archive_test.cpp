// The fast archive reading against corrector-sim: runs of records in one request give
// the very image that one record per request gives, in full and only what is new,
// over wrapped and unwrapped rings; a corrector that refuses runs is read slot by slot
// after saying so once; a stop still ends the reading.

#include <algorithm>
#include <cstring>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"
#include "tests/link/LinkFixture.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/WaitFor.h"

namespace {

struct RingArea
{
    int nArchive;
    int nBase;
    int nRegs;
};

const RingArea kAreas[] = {
    {kArchiveDaily, reg::kDaily, reg::kDailyRegs},
    {kArchiveMonthly, reg::kMonthly, reg::kMonthlyRegs},
    {kArchiveEvents, reg::kEvents, reg::kEventRegs},
};

size_t CountOf(const std::string& strText, const std::string& strPart)
{
    size_t nCount = 0;
    for (size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++nCount;
    return nCount;
}

class LinkFastArchiveTest : public CLinkFixture
{
protected:
    // Operation 14 on a copy of `from` (full when it was never read), with the fast
    // reading on or off; the image it leaves.
    CorrectorImage ReadWith(bool bFast, const CorrectorImage& from)
    {
        m_pLink->SetImage(from);
        {
            ProgramParams params = m_pLink->Params();
            params.bFastArchive = bFast ? 1 : 0;
            m_pLink->SetParams(params);
        }
        ClearSeen();
        Run(opReadArchive);
        EXPECT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
        return m_pLink->Image();
    }

    // Every archive request stays inside its ring; slot by slot it is one record or
    // sector (16 registers), in runs at most 7 of them.
    void ExpectRequestsInsideRings(bool bRuns)
    {
        int nRuns = 0;
        for (const WireRequest& r : Requests())
        {
            // The index words, and the clock read again when the corrector's clock was
            // moved on since the connect and new records look late.
            if ((r.nStart >= reg::kIndexes && r.nStart < reg::kIndexes + reg::kIndexRegs) || r.nStart == reg::kTech)
                continue;
            const RingArea* pArea = nullptr;
            for (const RingArea& area : kAreas)
                if (r.nStart >= area.nBase && r.nStart < area.nBase + area.nRegs)
                    pArea = &area;
            ASSERT_NE(pArea, nullptr) << r;
            EXPECT_LE(r.nStart + r.nCount, pArea->nBase + pArea->nRegs) << r;
            // A read may be widened by up to two registers (after it, or before it at
            // the ring's end) so that no two replies in a row have the same length.
            // A corrector that refuses such a read has a record read in two pieces (7 and 9
            // registers) where its reply would be as long as one of the last two.
            if (r.nCount == 7 || r.nCount == 9)
            {
                EXPECT_EQ((r.nStart + (r.nCount == 9 ? 9 : 0) - pArea->nBase) % 16, 0) << r;
                continue;
            }
            const int nWide = r.nCount % 16;
            EXPECT_LE(nWide, 2) << r;
            EXPECT_TRUE((r.nStart - pArea->nBase) % 16 == 0 || (r.nStart + nWide - pArea->nBase) % 16 == 0) << r;
            EXPECT_LE(r.nCount - nWide, bRuns ? 7 * 16 : 16) << r;
            nRuns += r.nCount > 18 ? 1 : 0;
        }
        if (bRuns)
        {
            EXPECT_GT(nRuns, 0);
        }
    }

    static void ExpectSameImage(const CorrectorImage& a, const CorrectorImage& b)
    {
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
        EXPECT_EQ(std::memcmp(a.m_Daily, b.m_Daily, sizeof(a.m_Daily)), 0);
        EXPECT_EQ(std::memcmp(a.m_Monthly, b.m_Monthly, sizeof(a.m_Monthly)), 0);
        EXPECT_EQ(std::memcmp(a.m_Events, b.m_Events, sizeof(a.m_Events)), 0);
    }

    void ExpectSimArchive(const CorrectorImage& image)
    {
        const CorrectorImage sim = SimImage();
        EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
        EXPECT_EQ(std::memcmp(image.m_Monthly, sim.m_Monthly, sizeof(sim.m_Monthly)), 0);
        EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
    }
};

TEST_F(LinkFastArchiveTest, RunsGiveTheSameImageInFullAndOnlyWhatIsNew)
{
    const struct
    {
        const char* pszName;
        std::vector<std::string> simArgs;
        int nAdvanceDays; // before the reading of what is new
    } cases[] = {
        {"unwrapped rings", {"--days", "20", "--months", "5", "--events", "50"}, 2},
        {"wrapped rings", {"--days", "70", "--months", "20", "--events", "141"}, 9},
        {"what is new wraps", {"--days", "60", "--months", "15", "--events", "122"}, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_pLink.reset();
        m_Sim.Stop();
        StartTcp(c.simArgs);
        Connect();
        const CorrectorImage connected = m_pLink->Image();
        ASSERT_EQ(+connected.m_bArchiveRead, 0);

        const CorrectorImage fullOff = ReadWith(false, connected);
        ExpectRequestsInsideRings(false);
        const size_t nOffRequests = Requests().size();
        const CorrectorImage fullOn = ReadWith(true, connected);
        ExpectRequestsInsideRings(true);
        // Two requests more per ring: the first run's last record and one unit from
        // inside a run, each read alone.
        EXPECT_LT(Requests().size() * 2, nOffRequests);
        ExpectSameImage(fullOff, fullOn);
        ExpectSimArchive(fullOn);

        ASSERT_EQ(m_Sim.Command("advance " + std::to_string(c.nAdvanceDays * 86400)).rfind("OK", 0), 0u);
        const CorrectorImage newOff = ReadWith(false, fullOff);
        ExpectRequestsInsideRings(false);
        const CorrectorImage newOn = ReadWith(true, fullOff);
        ExpectRequestsInsideRings(true);
        ExpectSameImage(newOff, newOn);
        ExpectSimArchive(newOn);
        EXPECT_NE(std::memcmp(&newOn, &fullOn, sizeof(newOn)), 0); // something new was read

        EXPECT_TRUE(MessageTexts().empty());
        EXPECT_EQ(m_Host.LogJoined().find(link_text::kLogArchiveRunsRefused), std::string::npos);
    }
}

TEST_F(LinkFastArchiveTest, RunsNeverCrossTheRingEndAndProgressCountsRecords)
{
    StartTcp({"--days", "70", "--events", "133"}); // daily 0x0086, events 0x0085
    Connect();
    {
        ProgramParams params = m_pLink->Params();
        params.bFastArchive = 1;
        m_pLink->SetParams(params);
    }
    CorrectorImage image = m_pLink->Image();
    ASSERT_EQ(+image.m_Indexes.DailyIndex, 0x0086);
    ASSERT_EQ(+image.m_Indexes.EventsIndex, 0x0085);

    const struct
    {
        int nArchive;
        int nResult;
        std::vector<WireRequest> requests;
        std::vector<std::string> progress;
    } cases[] = {
        // Every run after the first starts with the record read last, which must come
        // back the same; a run may be widened by a register or two (the next record's, or
        // before it at the ring's end) so that no two replies in a row share a length; the
        // index words are read again after the ring. Before them one unit from inside a
        // run, picked at random, is read alone.
        {kArchiveDaily,
         64,
         {{3, 16 * 6, 112, {}},
          {3, 16 * 12, 16, {}}, // the first run's last record, read alone to check it
          {3, 16 * 12, 112, {}},
          {3, 16 * 18, 112, {}},
          {3, 16 * 24, 112, {}},
          {3, 16 * 30, 112, {}},
          {3, 16 * 36, 112, {}},
          {3, 16 * 42, 112, {}},
          {3, 16 * 48, 112, {}},
          {3, 16 * 54, 112, {}},
          {3, 16 * 60, 64, {}}, // the ring ends after slot 63
          {3, 0, 96, {}},       // from slot 0 again: checked like a first run
          {3, 16 * 5, 16, {}},
          {3, 0x0A00, 4, {}}},
         {"Запись 7 из 64", "Запись 13 из 64", "Запись 19 из 64", "Запись 25 из 64", "Запись 31 из 64",
          "Запись 37 из 64", "Запись 43 из 64", "Запись 49 из 64", "Запись 55 из 64", "Запись 58 из 64",
          "Запись 64 из 64"}},
        // Sectors from slot 4: 31 of them up to the ring's end, then the one at slot 0.
        {kArchiveEvents,
         128,
         {{3, 0x0600 + 4 * 4, 112, {}},
          {3, 0x0600 + 4 * 4 + 96, 16, {}},
          {3, 0x0600 + 4 * 28, 112, {}},
          {3, 0x0600 + 4 * 52, 112, {}},
          {3, 0x0600 + 4 * 76, 112, {}},
          {3, 0x0600 + 4 * 100, 112, {}},
          {3, 0x0600, 16, {}},
          {3, 0x0A00, 4, {}}},
         {"Сектор 7 из 32", "Сектор 13 из 32", "Сектор 19 из 32", "Сектор 25 из 32", "Сектор 31 из 32",
          "Сектор 32 из 32"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nArchive);
        ClearSeen();
        EXPECT_EQ(CLinkTestAccess::ReadArchive(*m_pLink, image, c.nArchive, 1), c.nResult);
        std::vector<WireRequest> requests = Requests();
        ASSERT_EQ(requests.size(), c.requests.size() + 1) << ::testing::PrintToString(requests);
        const WireRequest sample = requests[requests.size() - 2];
        bool bInside = false;
        for (const WireRequest& run : c.requests)
            for (int nAt = run.nStart + 16; run.nCount > 16 && nAt + 16 < run.nStart + run.nCount; nAt += 16)
                bInside = bInside || sample == WireRequest{3, nAt, 16, {}};
        EXPECT_TRUE(bInside) << ::testing::PrintToString(sample);
        requests.erase(requests.end() - 2);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(Progresses(), c.progress);
    }
    const CorrectorImage sim = SimImage();
    EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
    EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
}

TEST_F(LinkFastArchiveTest, RefusedRunsFallBackToOneRecordPerRequestSaidOnce)
{
    const struct
    {
        const char* pszName;
        std::vector<std::string> simArgs;
        const char* pszCommand; // at run time, before the reading
    } cases[] = {
        {"exception reply", {"--refuse-multi-record"}, nullptr},
        {"reply of one record, set at run time", {}, "refuse-multi-record short"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_pLink.reset();
        m_Sim.Stop();
        std::vector<std::string> args = {"--days", "70", "--months", "20", "--events", "141"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        StartTcp(args);
        if (c.pszCommand != nullptr)
        {
            ASSERT_EQ(m_Sim.Command(c.pszCommand), "OK");
        }
        Connect();
        const CorrectorImage connected = m_pLink->Image();
        const CorrectorImage fullOff = ReadWith(false, connected);

        const CorrectorImage fullOn = ReadWith(true, connected);
        ExpectSameImage(fullOff, fullOn);
        ExpectSimArchive(fullOn);
        const auto requests = Requests();
        // The run, refused (an exception asked once more on a quiet line first), then the
        // same slot again alone, and every slot one by one. The index words may go in two
        // pieces: this corrector refuses a read reaching into the next record, so reads are
        // not widened.
        const auto run = std::find(requests.begin(), requests.end(), WireRequest{3, 16 * 6, 112, {}});
        ASSERT_NE(run, requests.end());
        const auto alone = std::find_if(run, requests.end(), [](const WireRequest& r) { return r.nCount == 16; });
        ASSERT_NE(alone, requests.end());
        EXPECT_EQ(*alone, (WireRequest{3, 16 * 6, 16, {}}));
        EXPECT_EQ(
            std::count_if(alone, requests.end(), [](const WireRequest& r) { return r.nCount == 16 || r.nCount == 7; }),
            64 + 16 + 32);
        EXPECT_EQ(CountOf(m_Host.LogJoined(), link_text::kLogArchiveRunsRefused), 1u);
        EXPECT_TRUE(MessageTexts().empty());

        // The next reading of this corrector asks for no run and says nothing again.
        ASSERT_EQ(m_Sim.Command("advance 432000").rfind("OK", 0), 0u);
        const CorrectorImage newOn = ReadWith(true, fullOn);
        ExpectRequestsInsideRings(false);
        EXPECT_EQ(m_Host.LogJoined().find(link_text::kLogArchiveRunsRefused), std::string::npos);
        const CorrectorImage newOff = ReadWith(false, fullOn);
        ExpectSameImage(newOff, newOn);
        ExpectSimArchive(newOn);
        EXPECT_TRUE(MessageTexts().empty());
    }
}

TEST_F(LinkFastArchiveTest, StopEndsAReadingInRuns)
{
    // Every reply late, so the stop comes while a run is on its way.
    StartTcp({"--days", "70", "--months", "20", "--events", "141", "--latency", "500"});
    Connect();
    {
        ProgramParams params = m_pLink->Params();
        params.bFastArchive = 1;
        m_pLink->SetParams(params);
    }
    ClearSeen();
    ASSERT_EQ(m_pLink->StartOp(opReadArchive), 1);
    WaitFor([&] { return Requests().size() >= 3; });
    ASSERT_GE(Requests().size(), 3u);
    m_pLink->Stop();
    WaitIdle();
    EXPECT_EQ(m_pLink->GetStatus(), kDoneByUser);
    EXPECT_LT(Requests().size(), 10u); // a whole reading is 22 requests
    EXPECT_EQ(+m_pLink->Image().m_bArchiveRead, 0);
    EXPECT_EQ(m_Host.LogJoined().find(link_text::kLogArchiveRunsRefused), std::string::npos);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(m_pLink->ArchiveRunsRefused(), 0);
}

} // namespace
