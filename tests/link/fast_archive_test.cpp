// The fast archive reading against corrector-sim: runs of records in one request give
// the very image that one record per request gives, in full and only what is new,
// over wrapped and unwrapped rings; a corrector that refuses runs is read slot by slot
// after saying so once; a stop still ends the reading.

#include <cstring>

#include "device/RegisterMap.h"
#include "link/LinkTexts.h"
#include "tests/link/LinkFixture.h"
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
            if (r.nStart == reg::kIndexes || r.nStart == reg::kTech)
                continue;
            const RingArea* pArea = nullptr;
            for (const RingArea& area : kAreas)
                if (r.nStart >= area.nBase && r.nStart < area.nBase + area.nRegs)
                    pArea = &area;
            ASSERT_NE(pArea, nullptr) << r;
            EXPECT_LE(r.nStart + r.nCount, pArea->nBase + pArea->nRegs) << r;
            EXPECT_EQ((r.nStart - pArea->nBase) % 16, 0) << r;
            EXPECT_EQ(r.nCount % 16, 0) << r;
            EXPECT_LE(r.nCount, bRuns ? 7 * 16 : 16) << r;
            nRuns += r.nCount > 16 ? 1 : 0;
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
        // One request more per ring: the first run's last record read alone.
        EXPECT_LT(Requests().size() * 3, nOffRequests);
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
        {kArchiveDaily,
         64,
         {{3, 16 * 6, 112, {}},
          {3, 16 * 12, 16, {}}, // the first run's last record, read alone to check it
          {3, 16 * 13, 112, {}},
          {3, 16 * 20, 112, {}},
          {3, 16 * 27, 112, {}},
          {3, 16 * 34, 112, {}},
          {3, 16 * 41, 112, {}},
          {3, 16 * 48, 112, {}},
          {3, 16 * 55, 112, {}},
          {3, 16 * 62, 32, {}}, // the ring ends after slot 63
          {3, 0, 96, {}}},
         {"Запись 7 из 64", "Запись 14 из 64", "Запись 21 из 64", "Запись 28 из 64", "Запись 35 из 64",
          "Запись 42 из 64", "Запись 49 из 64", "Запись 56 из 64", "Запись 58 из 64", "Запись 64 из 64"}},
        // Sectors from slot 4: 31 of them up to the ring's end, then the one at slot 0.
        {kArchiveEvents,
         128,
         {{3, 0x0600 + 4 * 4, 112, {}},
          {3, 0x0600 + 4 * 4 + 96, 16, {}},
          {3, 0x0600 + 4 * 32, 112, {}},
          {3, 0x0600 + 4 * 60, 112, {}},
          {3, 0x0600 + 4 * 88, 112, {}},
          {3, 0x0600 + 4 * 116, 48, {}},
          {3, 0x0600, 16, {}}},
         {"Сектор 7 из 32", "Сектор 14 из 32", "Сектор 21 из 32", "Сектор 28 из 32", "Сектор 31 из 32",
          "Сектор 32 из 32"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nArchive);
        ClearSeen();
        EXPECT_EQ(m_pLink->ReadArchive(image, c.nArchive, 1), c.nResult);
        EXPECT_EQ(Requests(), c.requests);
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
        ASSERT_GE(requests.size(), 3u);
        EXPECT_EQ(requests[1], (WireRequest{3, 16 * 6, 112, {}})); // the run, refused
        EXPECT_EQ(requests[2], (WireRequest{3, 16 * 6, 16, {}}));  // the same slot again, alone
        EXPECT_EQ(requests.size(), 1u + 1 + 64 + 16 + 32);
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
