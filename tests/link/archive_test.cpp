// Archive reading against corrector-sim: which slots each index word leads to, in
// full and only what is new, and the progress texts on the way.

#include <cstring>

#include "device/RegisterMap.h"
#include "tests/link/LinkFixture.h"
#include "tests/support/LinkTestAccess.h"

namespace {

class LinkArchiveTest : public CLinkFixture
{
};

struct SlotCase
{
    const char* pszName;
    std::vector<std::string> simArgs; // arranges the rings
    int nArchive;
    int bFull;
    uint16_t nLastRead;    // last-read word, for the new-only cases
    uint16_t nExpectIndex; // the index word the corrector must report
    int nExpectResult;
    std::vector<int> expectSlots; // first slot of every request, in order
    std::string strFirstProgress;
    std::string strLastProgress;
};

std::vector<int> Range(int nFrom, int nTo, int nStep = 1) // nFrom..nTo inclusive
{
    std::vector<int> slots;
    for (int i = nFrom; i <= nTo; i += nStep)
        slots.push_back(i);
    return slots;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LinkArchiveTest, IndexWordsLeadToTheRightSlots)
{
    // clang-format off
    const SlotCase cases[] = {
        {"daily 0x0005 full", {"--days", "5"}, kArchiveDaily, 1, 0, 0x0005, 5, Range(0, 4), "Запись 1 из 5",
         "Запись 5 из 5"},
        {"daily empty", {"--days", "0"}, kArchiveDaily, 1, 0, 0x0000, -1, {}, "", ""},
        {"events 0x0085 full", {"--events", "133"}, kArchiveEvents, 1, 0, 0x0085, 128,
         Concat(Range(4, 124, 4), {0}), "Сектор 1 из 32", "Сектор 32 из 32"},
        {"events 0x000A full", {"--events", "10"}, kArchiveEvents, 1, 0, 0x000A, 12, Range(0, 8, 4),
         "Сектор 1 из 3", "Сектор 3 из 3"},
        {"events 0x000A -> 0x000D new", {"--events", "13"}, kArchiveEvents, 0, 0x000A, 0x000D, 8, {8, 12},
         "Сектор 1 из 2", "Сектор 2 из 2"},
        {"daily 0x003C -> 0x0082 new", {"--days", "66"}, kArchiveDaily, 0, 0x003C, 0x0082, 6,
         Concat(Range(60, 63), {0, 1}), "Запись 1 из 6", "Запись 6 из 6"},
        {"monthly 0x008F -> 0x008F new", {"--months", "31"}, kArchiveMonthly, 0, 0x008F, 0x008F, -1, {}, "",
         ""},
    };
    // clang-format on
    for (const SlotCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_pLink.reset();
        m_Sim.Stop();
        StartTcp(c.simArgs);
        Connect();
        CorrectorImage image = m_pLink->Image();
        const uint16_t nIndex = c.nArchive == kArchiveDaily     ? image.m_Indexes.DailyIndex
                                : c.nArchive == kArchiveMonthly ? image.m_Indexes.MonthlyIndex
                                                                : image.m_Indexes.EventsIndex;
        ASSERT_EQ(nIndex, c.nExpectIndex);
        auto lastRead = [&]() -> uint16_t {
            return c.nArchive == kArchiveDaily     ? image.m_LastDailyIndex
                   : c.nArchive == kArchiveMonthly ? image.m_LastMonthlyIndex
                                                   : image.m_LastEventsIndex;
        };
        image.m_bArchiveRead = c.bFull ? 0 : 1;
        image.m_LastDailyIndex = c.nLastRead;
        image.m_LastMonthlyIndex = c.nLastRead;
        image.m_LastEventsIndex = c.nLastRead;
        ClearSeen();

        EXPECT_EQ(CLinkTestAccess::ReadArchive(*m_pLink, image, c.nArchive, c.bFull), c.nExpectResult);

        const int nBase = c.nArchive == kArchiveDaily ? 0x0000 : c.nArchive == kArchiveMonthly ? 0x0400 : 0x0600;
        const int nRegsPerSlot = c.nArchive == kArchiveEvents ? 4 : 16;
        std::vector<int> slots;
        for (const WireRequest& r : Requests())
        {
            if (r.nStart == reg::kIndexes)
                continue; // the index words, read again after the ring
            EXPECT_EQ(r.nFunction, 3);
            // One record, or one sector of four events, widened by up to two registers
            // (before it at the ring's end) so that no two replies in a row share a length.
            EXPECT_GE(r.nCount, 16);
            EXPECT_LE(r.nCount, 18);
            const int nAsked = (r.nStart - nBase + 15) / 16 * 16;
            slots.push_back(nAsked / nRegsPerSlot);
        }
        EXPECT_EQ(slots, c.expectSlots);
        const auto progress = Progresses();
        if (c.strFirstProgress.empty())
            EXPECT_TRUE(progress.empty());
        else
        {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.front(), c.strFirstProgress);
            EXPECT_EQ(progress.back(), c.strLastProgress);
            EXPECT_EQ(progress.size(), c.expectSlots.size());
        }
        EXPECT_EQ(lastRead(), c.nLastRead); // ReadArchive alone leaves the last-read word
    }
}

TEST_F(LinkArchiveTest, FullThenOnlyWhatIsNew)
{
    StartTcp({"--days", "62", "--months", "3", "--events", "126"});
    Connect();
    ClearSeen();
    Run(opReadArchive);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    // The index words, the check of a wider read, each ring and the index words after it.
    EXPECT_EQ(Requests().size(), 1u + 2 + 62 + 1 + 3 + 1 + 32 + 1);
    const CorrectorImage& image = m_pLink->Image();
    CorrectorImage sim = SimImage();
    EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
    EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
    EXPECT_EQ(+image.m_LastDailyIndex, 62);
    EXPECT_EQ(+image.m_LastEventsIndex, 126);
    EXPECT_EQ(+image.m_bArchiveRead, 1);
    const std::string strLog = m_Host.LogJoined();
    EXPECT_NE(strLog.find("Чтение сут. архива...\r\n"), std::string::npos);
    EXPECT_NE(strLog.find("Чтение мес. архива...\r\n"), std::string::npos);
    EXPECT_NE(strLog.find("Чтение архива событий...\r\n"), std::string::npos);

    // Nothing new: the indexes only, yet the extents are recomputed and the flag kept.
    ClearSeen();
    m_pLink->UpdateImage([&](CorrectorImage& image) { image.m_Extents[0] = ArchiveExtent{}; });
    Run(opReadArchive);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{3, 0x0A00, 4, {}}}));
    EXPECT_EQ(+image.m_Extents[0].NonEmpty, 1);
    EXPECT_EQ(+image.m_bArchiveRead, 1);

    // Three gas days later: three daily records and the new events; the daily ring wraps.
    ASSERT_EQ(m_Sim.Command("advance 259200").rfind("OK", 0), 0u);
    sim = SimImage();
    ASSERT_EQ(+sim.m_Indexes.DailyIndex, 0x0081);
    ClearSeen();
    Run(opReadArchive);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    const auto requests = Requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[1], (WireRequest{3, 16 * 62, 16, {}}));
    EXPECT_EQ(requests[2], (WireRequest{3, 16 * 63, 16, {}}));
    EXPECT_EQ(requests[3], (WireRequest{3, 0, 16, {}}));
    EXPECT_EQ(std::memcmp(image.m_Daily, sim.m_Daily, sizeof(sim.m_Daily)), 0);
    EXPECT_EQ(std::memcmp(image.m_Monthly, sim.m_Monthly, sizeof(sim.m_Monthly)), 0);
    EXPECT_EQ(std::memcmp(image.m_Events, sim.m_Events, sizeof(sim.m_Events)), 0);
    EXPECT_EQ(+image.m_LastDailyIndex, 0x0081);
}

TEST_F(LinkArchiveTest, FailedRequestKeepsTheLastReadWordsAndTheFlag)
{
    StartTcp({"--days", "10", "--events", "20"});
    {
        ChannelSettings channel = m_pLink->Channel();
        channel.nNumOfTry = 1;
        m_pLink->SetChannel(channel);
    }
    Connect();
    ClearSeen();
    // Indexes, the check of a wider read (two requests) and two daily records pass, the
    // third daily request is refused, again when asked once more on a quiet line, and
    // again when asked without widening.
    ASSERT_EQ(m_Sim.Command("fault exception=4,skip=5,times=3"), "OK");
    Run(opReadArchive);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    const CorrectorImage& image = m_pLink->Image();
    EXPECT_EQ(+image.m_LastDailyIndex, 0);
    EXPECT_EQ(+image.m_bArchiveRead, 0);
    EXPECT_EQ(+image.m_Extents[0].NonEmpty, 0); // not recomputed
    EXPECT_EQ(Requests().size(), 8u);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Прибор вернул необрабатываемый код ошибки! (код 0x04)"}));
}

TEST_F(LinkArchiveTest, UnknownArchiveNumberIsRefused)
{
    StartTcp({});
    Connect();
    ClearSeen();
    CorrectorImage image = m_pLink->Image();
    EXPECT_EQ(CLinkTestAccess::ReadArchive(*m_pLink, image, 4, 1), 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Недопустимый тип архива при чтении!"}));
    EXPECT_EQ(m_Host.Messages()[0].strCaption, "Ошибка");
    EXPECT_TRUE(Requests().empty());
}

} // namespace
