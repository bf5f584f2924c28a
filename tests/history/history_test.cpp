// The history on both back ends: a merge is idempotent, a second record under a taken key
// is kept aside, readings add up to more than the rings hold, a newer schema is refused,
// and the pages from the history are the pages from the image.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "history/History.h"
#include "reports/ArchiveReport.h"
#include "reports/CsvExport.h"
#include "reports/ReportPage.h"
#include "tests/support/PgCluster.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"

namespace {

// Runs each history test on both back ends. SetUp gives every test its own location: a fresh
// PostgreSQL database named from a process-wide counter, or a SQLite file in the fixture's
// temporary directory. The PostgreSQL run is skipped where no cluster is available. Open and Merge
// wrap OpenHistory and IHistory::Merge with non-fatal checks, so a test keeps going after a failed
// step. The tests merge synthetic corrector images, read them back through the query methods, and
// compare counts, raw record bytes, conflicts and report pages with what the images hold.
enum class Backend
{
    Sqlite,
    Postgres,
};

class HistoryTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres)
        {
            CPgCluster& cluster = SharedPgCluster();
            if (cluster.Missing())
                GTEST_SKIP() << cluster.Why();
            ASSERT_TRUE(cluster.Running()) << cluster.Why();
            // The counter is static, so it lives across every test instance in the process and no
            // two tests share a database name (h1, h2, ...).
            static std::atomic<int> nDatabases{0};
            m_strDatabase = "h" + std::to_string(++nDatabases);
            m_strLocation = cluster.CreateDatabase(m_strDatabase);
            ASSERT_FALSE(m_strLocation.empty());
        }
        else
        {
            ASSERT_FALSE(m_Dir.Path().empty());
            // The file is not created here; the first OpenHistory call makes it.
            m_strLocation = m_Dir.Path() + "/history.sqlite";
        }
    }

    std::unique_ptr<IHistory> Open()
    {
        std::string strError;
        auto pHistory = OpenHistory(m_strLocation, strError);
        // This is EXPECT rather than ASSERT because the helper returns a value: a failure is
        // recorded and a null pointer is returned, which each caller then stops on with its own
        // ASSERT_TRUE.
        EXPECT_TRUE(pHistory) << strError;
        return pHistory;
    }

    HistoryMergeResult Merge(IHistory& history, const CorrectorImage& image)
    {
        HistoryMergeResult result;
        std::string strError;
        // Every reading carries the same node and device names, which
        // MergingTheSameReadingTwiceAddsNothing later finds through FindSerials.
        EXPECT_TRUE(history.Merge(ReadingFromImage(image, "Узел", "Прибор"), result, strError)) << strError;
        return result;
    }

    // Sets the stored schema version behind the program's back.
    void SetSchemaVersion(int nVersion)
    {
        // There is no WHERE clause, so every row of history_meta gets this value.
        const std::string strSql = "UPDATE history_meta SET value = '" + std::to_string(nVersion) + "'";
        if (GetParam() == Backend::Postgres)
        {
            ASSERT_TRUE(SharedPgCluster().Psql(m_strDatabase, strSql));
            return;
        }
        sqlite3* pDb = nullptr;
        // This uses its own raw SQLite connection, separate from any IHistory the test holds, and
        // closes it before the next OpenHistory.
        ASSERT_EQ(sqlite3_open(m_strLocation.c_str(), &pDb), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(pDb, strSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(pDb);
    }

    CTempDir m_Dir;
    std::string m_strDatabase;
    std::string m_strLocation;
};

// The hour of the synthetic day stamp is cleared, and the tests use the result as the bounds of
// their queries.
DeviceStamp Date(int nDay)
{
    DeviceStamp stamp = synth::DayStamp(nDay);
    stamp.Hour = 0;
    return stamp;
}

TEST_P(HistoryTest, MergingTheSameReadingTwiceAddsNothing)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    const CorrectorImage image = synth::Image("00004711", 100); // every ring wrapped
    const HistoryMergeResult first = Merge(*pHistory, image);
    // With a 64-slot daily ring and a 128-slot event ring the count is 1 + 64 + 4 + 128 = 197.
    EXPECT_EQ(first.nNew, 1 + kDailySlots + 4 + kEventSlots); // the reading, 64 days, 4 months, 128 events
    EXPECT_EQ(first.nConflicts, 0);
    const HistoryMergeResult again = Merge(*pHistory, image);
    EXPECT_EQ(again.nNew, 0);
    // Every record offered a second time matched the stored one byte for byte, so all 197 count as
    // same.
    EXPECT_EQ(again.nSame, first.nNew);
    EXPECT_EQ(again.nConflicts, 0);

    // A later reading adds only what is new: one day, three events, the reading.
    const HistoryMergeResult next = Merge(*pHistory, synth::Image("00004711", 101));
    EXPECT_EQ(next.nNew, 1 + 1 + 3);
    EXPECT_EQ(next.nConflicts, 0);

    std::vector<ArchiveRecord> days;
    std::string strError;
    ASSERT_TRUE(pHistory->QueryArchive("00004711", HistoryKind::Daily, Date(0), Date(200), days, strError));
    // The day-100 image holds days 36..99, which is 64 days, and the day-101 image adds day 100,
    // giving 65.
    ASSERT_EQ(days.size(), 65u);
    const CorrectorImage later = synth::Image("00004711", 101);
    // Day 100 sits in slot 100 % 64 = 36 of the later image; memcmp checks that the stored record
    // is bitwise that slot.
    EXPECT_EQ(0, std::memcmp(&days.back(), &later.m_Daily[100 % kDailySlots], sizeof(ArchiveRecord)));
    std::vector<HistoryReadingRow> readings;
    // Default DeviceDateTime up to 31.12.99 23:59:59 spans the whole range a device stamp can
    // hold.
    ASSERT_TRUE(pHistory->QueryReadings("00004711", DeviceDateTime{}, DeviceDateTime{{31, 12, 99, 23}, 59, 59},
                                        readings, strError));
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[1].Current.V, 50000 + 101);
    EXPECT_EQ(readings[1].strNode, "Узел");
    std::vector<std::string> serials;
    ASSERT_TRUE(pHistory->FindSerials("Узел", "Прибор", serials, strError));
    EXPECT_EQ(serials, std::vector<std::string>{"00004711"});
}

TEST_P(HistoryTest, ARecordUnderATakenKeyIsKeptAsAConflictAndTheFirstStays)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    const CorrectorImage image = synth::Image("00000042", 30);
    Merge(*pHistory, image);

    // The clock was set back: day 10 comes again with other volumes, and the ring now
    // also holds day 11 twice.
    CorrectorImage later = image;
    // This changes the volume of day 10, which is already stored, so the key is taken with
    // different bytes.
    later.m_Daily[10].V += 5;
    // Slot 29 is overwritten with a second day-11 record whose value differs from the stored day
    // 11, making the second conflict.
    later.m_Daily[29] = synth::DailyRecord(synth::DayStamp(11), 777);
    // Moving the clock minute makes this a reading not stored yet, so it alone counts as new.
    later.m_Tech.Clock.Minute = 31;
    const HistoryMergeResult result = Merge(*pHistory, later);
    EXPECT_EQ(result.nConflicts, 2);
    EXPECT_EQ(result.nNew, 1); // the reading itself
    // Offered again: counted as conflicting again, kept aside only once.
    EXPECT_EQ(Merge(*pHistory, later).nConflicts, 2);

    std::string strError;
    std::vector<ArchiveRecord> days;
    ASSERT_TRUE(pHistory->QueryArchive("00000042", HistoryKind::Daily, Date(10), Date(11), days, strError));
    ASSERT_EQ(days.size(), 2u);
    // The first stored values stay; the offered ones go only to the conflict list.
    EXPECT_EQ(days[0].V, image.m_Daily[10].V);
    EXPECT_EQ(days[1].V, image.m_Daily[11].V);
    std::vector<HistoryConflict> conflicts;
    ASSERT_TRUE(pHistory->QueryConflicts("00000042", conflicts, strError));
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].Kind, HistoryKind::Daily);
    EXPECT_EQ(conflicts[0].nKey, 20240111100000);
    // A conflict keeps the raw 32 bytes of both records: strKept is what was stored first,
    // strOffered is what came later.
    EXPECT_EQ(conflicts[0].strKept, std::string(reinterpret_cast<const char*>(&image.m_Daily[10]), 32));
    EXPECT_EQ(conflicts[0].strOffered, std::string(reinterpret_cast<const char*>(&later.m_Daily[10]), 32));
}

TEST_P(HistoryTest, ReadingsOverMonthsKeepMoreThanTheRingsHold)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    // A reading every 50 days for 300 days: the daily ring (64) never loses a day between
    // two readings, the history holds them all.
    for (int nDays = 50; nDays <= 300; nDays += 50)
        Merge(*pHistory, synth::Image("00000007", nDays));
    std::string strError;
    std::vector<ArchiveRecord> days;
    ASSERT_TRUE(pHistory->QueryArchive("00000007", HistoryKind::Daily, Date(0), Date(299), days, strError));
    ASSERT_EQ(days.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(days[static_cast<size_t>(i)].V, synth::DailyRecord(synth::DayStamp(i), i).V) << i;
    std::vector<EventRecord> events;
    ASSERT_TRUE(pHistory->QueryEvents("00000007", DeviceDateTime{}, DeviceDateTime{{31, 12, 99, 23}, 59, 59}, events,
                                      strError));
    // 128 per reading, the rings of two readings 50 days apart do not meet.
    EXPECT_EQ(events.size(), 6u * kEventSlots);
    std::vector<ArchiveRecord> months;
    ASSERT_TRUE(pHistory->QueryArchive("00000007", HistoryKind::Monthly, Date(0), Date(299), months, strError));
    EXPECT_EQ(months.size(), 10u); // January to October 2024

    // The page over the whole period: 300 rows and the totals of all of them.
    std::string strBody;
    CorrectorImage last = synth::Image("00000007", 300);
    // Builds the page from the tech block of the last image and the 300 records from the history.
    // It is not built from any image ring, which holds only 64 days.
    ASSERT_TRUE(BuildArchiveReportBody(last.m_Tech, rtDaily, Date(0), Date(299), days, false, strBody));
    size_t nRows = 0;
    // Each day row carries its date followed by "/2024 : ", so counting the occurrences counts the
    // rows; the search resumes one past each hit.
    for (size_t n = strBody.find("/2024 : "); n != std::string::npos; n = strBody.find("/2024 : ", n + 1))
        ++nRows;
    EXPECT_EQ(nRows, 300u);
}

// A page from the history over a period inside the rings is the page from the image.
TEST_P(HistoryTest, PagesFromTheHistoryEqualPagesFromTheImage)
{
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    // Merging day 40 first leaves the history holding days older than the day-120 image's ring, so
    // the page ranges below must filter them out.
    Merge(*pHistory, synth::Image("00001234", 40));
    const CorrectorImage image = synth::Image("00001234", 120);
    Merge(*pHistory, image);
    const std::string strSerial = "00001234";
    std::string strError;

    struct Case
    {
        int nType;
        DeviceStamp from, to;
        bool bService;
    };
    const Case cases[] = {
        {rtDaily, Date(120 - 64), Date(119), false},
        {rtDaily, Date(70), Date(90), true},
        {rtMonthly, Date(0), Date(119), false},
    };
    for (const Case& c : cases)
    {
        std::string strFromImage, strFromHistory;
        ASSERT_TRUE(BuildArchiveReportBody(image, c.nType, c.from, c.to, c.bService, strFromImage));
        std::vector<ArchiveRecord> records;
        const HistoryKind kind = c.nType == rtDaily ? HistoryKind::Daily : HistoryKind::Monthly;
        ASSERT_TRUE(pHistory->QueryArchive(strSerial, kind, c.from, c.to, records, strError)) << strError;
        // The records go through KeepFirstOfEachDate before the page is built, and the page is
        // compared with the one built from the image.
        KeepFirstOfEachDate(records, c.nType);
        ASSERT_TRUE(BuildArchiveReportBody(image.m_Tech, c.nType, c.from, c.to, records, c.bService, strFromHistory));
        EXPECT_EQ(ComposeReportPage(strFromHistory, c.bService, "60"),
                  ComposeReportPage(strFromImage, c.bService, "60"))
            << c.nType;
        EXPECT_EQ(ArchiveRecordsCsv(records),
                  c.nType == rtDaily ? DailyCsv(image, c.from, c.to) : MonthlyCsv(image, c.from, c.to));
    }

    std::vector<EventRecord> events;
    // Bounding the query by the image's own event extents makes the stored set equal the event
    // ring it is compared with.
    ASSERT_TRUE(pHistory->QueryEvents(strSerial, image.m_Extents[rtEvents].First, image.m_Extents[rtEvents].Last,
                                      events, strError));
    std::string strFromImage, strFromHistory;
    ASSERT_TRUE(BuildArchiveReportBody(image, rtEvents, Date(0), Date(0), false, strFromImage));
    ASSERT_TRUE(BuildEventsReportBody(image.m_Tech, events, strFromHistory));
    EXPECT_EQ(strFromHistory, strFromImage);
    EXPECT_EQ(EventRecordsCsv(events), EventsCsv(image));
}

TEST_P(HistoryTest, ANewerSchemaIsRefused)
{
    // Opening first creates the schema, so history_meta exists before its version is raised.
    ASSERT_TRUE(Open());
    SetSchemaVersion(kHistorySchemaVersion + 1);
    std::string strError;
    EXPECT_FALSE(OpenHistory(m_strLocation, strError));
    // The refusal must say in its message that a newer version made the history.
    EXPECT_NE(strError.find("более новой версией"), std::string::npos) << strError;
    // The refused history is left as it was: an older program does not touch it.
    EXPECT_FALSE(OpenHistory(m_strLocation, strError));
}

// Two collectors at once, overlapping readings of the same correctors and of their own:
// every record is there once, nothing is counted new twice.
TEST_P(HistoryTest, TwoWritersAtOnceLoseAndDuplicateNothing)
{
    ASSERT_TRUE(Open());
    std::vector<CorrectorImage> shared, own[2];
    // Shared images at days 30, 64, 98, 132, 166 and 200 make six readings of 00000100.
    for (int nDays = 30; nDays <= 200; nDays += 34)
        shared.push_back(synth::Image("00000100", nDays));
    for (int w = 0; w < 2; ++w)
        for (int nDays = 20; nDays <= 200; nDays += 60)
            own[w].push_back(synth::Image("0000020" + std::to_string(w), nDays));
    std::atomic<int> nNewShared{0}, nNewFirstPass{0};
    std::atomic<bool> bFailed{false};
    auto writer = [&](int w) {
        std::string strError;
        auto pHistory = OpenHistory(m_strLocation, strError);
        if (!pHistory)
        {
            bFailed = true;
            return;
        }
        for (size_t i = 0; i < shared.size(); ++i)
        {
            HistoryMergeResult one, two;
            // Each step merges one shared reading and one own reading. i % 4 makes the own
            // readings at days 20 and 80 come twice, and the second time they must merge as
            // nothing new. A failure or any conflict marks the run failed.
            if (!pHistory->Merge(ReadingFromImage(shared[i], "", ""), one, strError) ||
                !pHistory->Merge(ReadingFromImage(own[w][i % own[w].size()], "", ""), two, strError) ||
                one.nConflicts + two.nConflicts != 0)
                bFailed = true;
            // Only shared merges are summed, so across both writers each shared record counts new
            // once, whichever thread stored it.
            nNewFirstPass += one.nNew;
        }
        // Each thread's first pass already merged every shared image, so this pass must find
        // nothing new, whatever the other thread is doing.
        for (const CorrectorImage& image : shared)
        {
            HistoryMergeResult result;
            if (!pHistory->Merge(ReadingFromImage(image, "", ""), result, strError))
                bFailed = true;
            nNewShared += result.nNew;
        }
    };
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    ASSERT_FALSE(bFailed);
    EXPECT_EQ(nNewShared, 0); // both had merged every shared reading before

    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    std::string strError;
    // Every day of 0..199 is in some reading of each corrector: all there, once, in order.
    for (const char* pszSerial : {"00000100", "00000200", "00000201"})
    {
        std::vector<ArchiveRecord> days;
        ASSERT_TRUE(pHistory->QueryArchive(pszSerial, HistoryKind::Daily, Date(0), Date(300), days, strError));
        // The windows chain without gaps. Shared covers 0..29, 0..63, 34..97, 68..131, 102..165
        // and 136..199. Own covers 0..19, 16..79, 76..139 and 136..199. Each corrector therefore
        // has exactly 200 days.
        ASSERT_EQ(days.size(), 200u) << pszSerial;
        for (int i = 0; i < 200; ++i)
        {
            const DeviceStamp want = synth::DayStamp(i);
            ASSERT_EQ(0, std::memcmp(&days[static_cast<size_t>(i)].Stamp, &want, sizeof(DeviceStamp)))
                << pszSerial << " day " << i;
        }
        std::vector<HistoryConflict> conflicts;
        ASSERT_TRUE(pHistory->QueryConflicts(pszSerial, conflicts, strError));
        EXPECT_TRUE(conflicts.empty());
    }
    // What the two counted new of the shared corrector is what the history holds of it.
    const DeviceDateTime always{}, never{{31, 12, 99, 23}, 59, 59};
    std::vector<ArchiveRecord> days, months;
    std::vector<EventRecord> events;
    std::vector<HistoryReadingRow> readings;
    ASSERT_TRUE(pHistory->QueryArchive("00000100", HistoryKind::Daily, Date(0), Date(300), days, strError));
    ASSERT_TRUE(pHistory->QueryArchive("00000100", HistoryKind::Monthly, Date(0), Date(300), months, strError));
    ASSERT_TRUE(pHistory->QueryEvents("00000100", always, never, events, strError));
    ASSERT_TRUE(pHistory->QueryReadings("00000100", always, never, readings, strError));
    EXPECT_EQ(readings.size(), shared.size());
    // The new counts of both writers' first passes must add up to every stored row of the shared
    // corrector.
    EXPECT_EQ(static_cast<size_t>(nNewFirstPass), days.size() + months.size() + events.size() + readings.size());
}
// Collectors that start at once on a history nobody has made yet: each opens it, none is
// told the file is locked.
TEST_P(HistoryTest, CollectorsOpeningANewHistoryAtOnceAllGetIt)
{
    // SQLite repeats the race ten times as often; each PostgreSQL round costs a new database.
    const int nRounds = GetParam() == Backend::Sqlite ? 40 : 4;
    for (int nRound = 0; nRound < nRounds; ++nRound)
    {
        CTempDir dir;
        // A new temporary directory each round means the file does not exist yet. For PostgreSQL
        // the location is replaced by a new database named after the test's database and the
        // round.
        std::string strLocation = dir.Path() + "/history.sqlite";
        if (GetParam() == Backend::Postgres)
            strLocation = SharedPgCluster().CreateDatabase(m_strDatabase + "r" + std::to_string(nRound));
        std::atomic<int> nOpened{0};
        std::string strErrors[3];
        std::vector<std::thread> openers;
        for (int i = 0; i < 3; ++i)
            openers.emplace_back([&, i] {
                // Each thread writes only its own error slot; the opened history is released at
                // once, since only the opening is tested.
                if (OpenHistory(strLocation, strErrors[i]))
                    ++nOpened;
            });
        for (std::thread& opener : openers)
            opener.join();
        ASSERT_EQ(nOpened, 3) << "round " << nRound << ": " << strErrors[0] << strErrors[1] << strErrors[2];
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

TEST(HistoryOpen, RefusesWhatIsNotAHistory)
{
    CTempDir dir;
    const std::string strText = dir.Path() + "/notes.txt";
    std::ofstream(strText) << "not a database at all, just some text long enough to fill a header\n";
    const std::string strForeign = dir.Path() + "/other.sqlite";
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open(strForeign.c_str(), &pDb), SQLITE_OK);
    sqlite3_exec(pDb, "CREATE TABLE accounts(id INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(pDb);
    // The four locations are a text file, a SQLite database without the history's tables, a path
    // under directories that do not exist, and an empty location. Each must fail and explain why.
    for (const std::string& strLocation : {strText, strForeign, dir.Path() + "/missing/dir/h.sqlite", std::string()})
    {
        std::string strError;
        EXPECT_FALSE(OpenHistory(strLocation, strError)) << strLocation;
        EXPECT_FALSE(strError.empty()) << strLocation;
    }
}

TEST(HistoryOpen, APasswordInTheUrlIsNeverShown)
{
    std::string strError;
    // The socket directory does not exist and connect_timeout is 2, so the connection fails
    // quickly. Its message must show the user with the password masked as "***".
    EXPECT_FALSE(OpenHistory("postgresql://collector:s3cret@/nodb?host=/nonexistent&connect_timeout=2", strError));
    EXPECT_EQ(strError.find("s3cret"), std::string::npos) << strError;
    EXPECT_NE(strError.find("collector:***@"), std::string::npos) << strError;
}

} // namespace
