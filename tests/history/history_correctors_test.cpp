// A corrector is its serial number: one moved keeps its history, two answering with one
// serial at two places are never mixed. Records that cannot be dated are kept apart,
// readings of one corrector second are one reading, each run's outcome is kept.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "tests/history/HistoryBackends.h"
#include "tests/support/SyntheticImages.h"

namespace {

class CorrectorsTest : public HistoryBackendTest
{
protected:
    bool Merge(IHistory& history, const CorrectorImage& image, const std::string& strNode, HistoryMergeResult& result,
               std::string& strError)
    {
        return history.Merge(ReadingFromImage(image, strNode, "Прибор"), result, strError);
    }

    static std::vector<ArchiveRecord> Days(IHistory& history, const std::string& strSerial)
    {
        std::vector<ArchiveRecord> days;
        std::string strError;
        EXPECT_TRUE(history.QueryArchive(strSerial, HistoryKind::Daily, DeviceStamp{1, 1, 0, 0},
                                         DeviceStamp{31, 12, 99, 0}, days, strError))
            << strError;
        return days;
    }
};

// Another corrector with the same serial: its own volumes, at its own report hour.
CorrectorImage Other(const CorrectorImage& image, int nHour)
{
    CorrectorImage other = image;
    for (ArchiveRecord& rec : other.m_Daily)
    {
        rec.V += 500;
        if (rec.Stamp.Month != 0)
            rec.Stamp.Hour = static_cast<uint8_t>(nHour);
    }
    return other;
}

TEST_P(CorrectorsTest, OneSerialAtTwoPlacesInOnePeriodMergesNothingOfTheSecond)
{
    for (int nHour : {10, 6}) // the same report hour (same keys), another one (other keys)
    {
        SCOPED_TRACE(nHour);
        auto pHistory = Open();
        ASSERT_TRUE(pHistory);
        const std::string strSerial = "0000777" + std::to_string(nHour % 10);
        const CorrectorImage first = synth::Image(strSerial, 80);
        HistoryMergeResult result;
        std::string strError;
        ASSERT_TRUE(Merge(*pHistory, first, "Котельная", result, strError)) << strError;
        const std::vector<ArchiveRecord> before = Days(*pHistory, strSerial);

        CorrectorImage second = Other(first, nHour);
        second.m_Tech.Clock.Minute = 45; // read a quarter of an hour later the same night
        EXPECT_FALSE(Merge(*pHistory, second, "Школа", result, strError));
        EXPECT_NE(strError.find("Котельная/Прибор"), std::string::npos) << strError;
        EXPECT_NE(strError.find(strSerial), std::string::npos) << strError;
        EXPECT_EQ(result.nNew, 0);
        // Nothing of it: no day, no conflict, no reading, and the place still finds the first.
        const std::vector<ArchiveRecord> after = Days(*pHistory, strSerial);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(0, std::memcmp(after.data(), before.data(), after.size() * sizeof(ArchiveRecord)));
        std::vector<HistoryConflict> conflicts;
        ASSERT_TRUE(pHistory->QueryConflicts(strSerial, conflicts, strError));
        EXPECT_TRUE(conflicts.empty());
        std::vector<std::string> serials;
        ASSERT_TRUE(pHistory->FindSerials("Школа", "Прибор", serials, strError));
        EXPECT_TRUE(serials.empty());
        // The first place goes on as before.
        CorrectorImage next = first;
        next.m_Tech.Clock.Minute = 50;
        EXPECT_TRUE(Merge(*pHistory, next, "Котельная", result, strError)) << strError;
    }
}

TEST_P(CorrectorsTest, AMovedCorrectorKeepsItsHistoryAndIsFoundAtItsNewPlace)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    HistoryMergeResult result;
    std::string strError;
    ASSERT_TRUE(Merge(*pHistory, synth::Image("00000501", 60), "Котельная", result, strError)) << strError;
    // A reading stored a second later, so that "stored last" is plain on any back end.
    const std::time_t nFirst = std::time(nullptr);
    while (std::time(nullptr) == nFirst)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Ten days on it answers at the school; the boiler house now has another corrector
    // whose clock is behind the old one's.
    ASSERT_TRUE(Merge(*pHistory, synth::Image("00000501", 70), "Школа", result, strError)) << strError;
    EXPECT_EQ(result.strMovedFrom, "Котельная/Прибор");
    EXPECT_EQ(result.nNew, 1 + 10 + 1 + 30); // the reading, ten days, March, thirty events
    ASSERT_TRUE(Merge(*pHistory, synth::Image("00000502", 20), "Котельная", result, strError)) << strError;
    EXPECT_TRUE(result.strMovedFrom.empty());
    // Later readings at the school are no move.
    ASSERT_TRUE(Merge(*pHistory, synth::Image("00000501", 71), "Школа", result, strError)) << strError;
    EXPECT_TRUE(result.strMovedFrom.empty());

    EXPECT_EQ(Days(*pHistory, "00000501").size(), 71u);
    std::vector<std::string> serials;
    ASSERT_TRUE(pHistory->FindSerials("Котельная", "Прибор", serials, strError));
    EXPECT_EQ(serials, (std::vector<std::string>{"00000502", "00000501"}));
    ASSERT_TRUE(pHistory->FindSerials("Школа", "Прибор", serials, strError));
    EXPECT_EQ(serials, std::vector<std::string>{"00000501"});
}

TEST_P(CorrectorsTest, UndatableRecordsAreKeptApartAndTakeNoKey)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    CorrectorImage image = synth::Image("00000601", 30);
    image.m_Daily[10].Stamp.Hour = 110;                   // would be the next day's key
    image.m_Daily[12].Stamp.Day = 31;                     // 31 January is fine...
    image.m_Daily[13].Stamp = DeviceStamp{30, 2, 24, 10}; // ...30 February is not
    image.m_Events[5].Stamp.Minute = 61;
    HistoryMergeResult result;
    std::string strError;
    ASSERT_TRUE(Merge(*pHistory, image, "Узел", result, strError)) << strError;
    EXPECT_EQ(result.nRejected, 3);
    EXPECT_EQ(result.nConflicts, 0);
    const std::vector<ArchiveRecord> days = Days(*pHistory, "00000601");
    ASSERT_EQ(days.size(), 28u); // day 12 became 31 January, a day of its own
    EXPECT_EQ(0, std::memcmp(&days[10], &image.m_Daily[11], sizeof(ArchiveRecord))); // day 11 kept its place

    std::vector<HistoryRejected> rejected;
    ASSERT_TRUE(pHistory->QueryRejected("00000601", rejected, strError)) << strError;
    ASSERT_EQ(rejected.size(), 3u);
    EXPECT_EQ(rejected[0].Kind, HistoryKind::Daily);
    EXPECT_EQ(rejected[0].strBytes, std::string(reinterpret_cast<const char*>(&image.m_Daily[10]), 32));
    EXPECT_EQ(rejected[0].strNode, "Узел");
    EXPECT_EQ(rejected[2].Kind, HistoryKind::Events);
    // Offered again: counted again, kept once.
    ASSERT_TRUE(Merge(*pHistory, image, "Узел", result, strError)) << strError;
    EXPECT_EQ(result.nRejected, 3);
    ASSERT_TRUE(pHistory->QueryRejected("", rejected, strError));
    EXPECT_EQ(rejected.size(), 3u);

    // A reading of one corrector second is the same reading, whatever the values.
    CorrectorImage same = synth::Image("00000601", 30);
    same.m_Current.V += 3;
    ASSERT_TRUE(Merge(*pHistory, same, "Узел", result, strError)) << strError;
    EXPECT_EQ(result.nConflicts, 0);
}

TEST_P(CorrectorsTest, ABlankSerialIsRefusedAndRunsAreKept)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    HistoryMergeResult result;
    std::string strError;
    for (const char* pszSerial : {"", "        ", "12\t45"})
        EXPECT_FALSE(Merge(*pHistory, synth::Image(pszSerial, 10), "Узел", result, strError)) << pszSerial;

    HistoryRun ok;
    ok.nStarted = 1'800'000'000;
    ok.strNode = "Котельная";
    ok.strDevice = "Корр 1";
    ok.strSerial = "00000042";
    ok.strChannel = "tcp 127.0.0.1:502";
    ok.bOk = true;
    ok.nNew = 65;
    ok.nMisplaced = 2;
    ok.nRejected = 1;
    ok.nRequests = 40;
    ok.dSeconds = 12.5;
    ok.bClockOffset = true;
    ok.nClockOffset = -95;
    HistoryRun failed = ok;
    failed.nStarted += 60;
    failed.bOk = false;
    failed.strReason = "нет ответа";
    failed.bClockOffset = false;
    HistoryRun old = ok;
    old.nStarted -= 86400;
    for (const HistoryRun* p : {&old, &ok, &failed})
        ASSERT_TRUE(pHistory->RecordRun(*p, strError)) << strError;

    auto pReader = Open(HistoryAccess::Read);
    ASSERT_TRUE(pReader);
    std::vector<HistoryRun> runs;
    ASSERT_TRUE(pReader->QueryRuns(ok.nStarted, false, runs, strError)) << strError;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].strChannel, ok.strChannel);
    EXPECT_EQ(runs[0].nMisplaced, 2);
    EXPECT_EQ(runs[0].nRejected, 1);
    EXPECT_DOUBLE_EQ(runs[0].dSeconds, 12.5);
    EXPECT_TRUE(runs[0].bClockOffset);
    EXPECT_EQ(runs[0].nClockOffset, -95);
    EXPECT_FALSE(runs[1].bOk);
    EXPECT_FALSE(runs[1].bClockOffset);
    ASSERT_TRUE(pReader->QueryRuns(0, true, runs, strError));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].strReason, "нет ответа");
}

INSTANTIATE_TEST_SUITE_P(Backends, CorrectorsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
