// Opening a history changes nothing it refuses and nothing it only reads: the schema is
// known before a byte is written, reports open it read-only (also as a user who may only
// read it), a history of today's schema is brought forward keeping every row, and no
// location ever shows its password.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/history/HistoryBackends.h"
#include "tests/support/SyntheticImages.h"

namespace {

std::string FileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Names(const std::string& strDir)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(strDir.c_str()))
    {
        while (const dirent* p = readdir(pDir))
            names.emplace_back(p->d_name);
        closedir(pDir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Sql(const std::string& strPath, const std::string& strSql)
{
    sqlite3* pDb = nullptr;
    bool bOk = sqlite3_open(strPath.c_str(), &pDb) == SQLITE_OK &&
               sqlite3_exec(pDb, strSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(pDb);
    return bOk;
}

TEST(HistoryOpen, WhatIsRefusedOrOnlyReadIsLeftByteForByte)
{
    CTempDir dir;
    const std::string strForeign = dir.Path() + "/other.sqlite";
    const std::string strNewer = dir.Path() + "/newer.sqlite";
    ASSERT_TRUE(Sql(strForeign, "CREATE TABLE accounts(id INTEGER); INSERT INTO accounts VALUES(1)"));
    ASSERT_TRUE(Sql(strNewer, "CREATE TABLE history_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                              "INSERT INTO history_meta VALUES('schema', '99')"));
    const std::string strText = dir.Path() + "/notes.txt";
    std::ofstream(strText) << "not a database at all, just some text long enough to fill a header\n";
    const std::vector<std::string> before = Names(dir.Path());
    for (const std::string& strPath : {strForeign, strNewer, strText})
        for (HistoryAccess access : {HistoryAccess::Write, HistoryAccess::Read})
        {
            const std::string strBytes = FileBytes(strPath);
            std::string strError;
            EXPECT_FALSE(OpenHistory(strPath, strError, access)) << strPath;
            EXPECT_NE(strError.find(strPath), std::string::npos) << strError;
            EXPECT_EQ(FileBytes(strPath), strBytes) << strPath;
        }
    EXPECT_EQ(Names(dir.Path()), before); // no journal, log or index beside them either

    // A history that is not there is not made by a reader.
    std::string strError;
    EXPECT_FALSE(OpenHistory(dir.Path() + "/typo.sqlite", strError, HistoryAccess::Read));
    EXPECT_NE(strError.find("typo.sqlite"), std::string::npos) << strError;
    EXPECT_EQ(Names(dir.Path()), before);
    // Nor one that is empty.
    std::ofstream(dir.Path() + "/empty.sqlite").close();
    EXPECT_FALSE(OpenHistory(dir.Path() + "/empty.sqlite", strError, HistoryAccess::Read));
    EXPECT_EQ(FileBytes(dir.Path() + "/empty.sqlite"), "");
}

TEST(HistoryOpen, OnlyPathsAndServerUrlsAreLocations)
{
    CTempDir dir;
    char szWas[4096];
    ASSERT_TRUE(getcwd(szWas, sizeof szWas));
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    for (const char* pszLocation : {"file:hist?mode=memory", "FILE:hist.sqlite", "file:///tmp/x.sqlite",
                                    "http://host/h", "mysql://u@h/db", "host=h dbname=kh password=s3cret"})
    {
        std::string strError;
        EXPECT_FALSE(OpenHistory(pszLocation, strError)) << pszLocation;
        EXPECT_EQ(strError.find("s3cret"), std::string::npos) << strError;
    }
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(chdir(szWas), 0);
}

// One function masks every form libpq takes a password in; whatever prints a location
// prints what it returns.
TEST(HistoryOpen, NoFormOfPasswordIsShown)
{
    const struct
    {
        const char* pszLocation;
        const char* pszShown;
    } cases[] = {
        {"postgresql://collector:s3cret@host/kh", "postgresql://collector:***@host/kh"},
        {"POSTGRESQL://collector:s3cret@host/kh", "POSTGRESQL://collector:***@host/kh"},
        {"Postgres://collector:s3/c?r@t@host:5432/kh", "Postgres://collector:***@host:5432/kh"},
        {"postgresql://collector@host/kh?password=s3cret", "postgresql://collector@host/kh?password=***"},
        {"postgresql://host/kh?sslmode=require&PASSWORD=s3cret&user=a@b",
         "postgresql://host/kh?sslmode=require&PASSWORD=***&user=a@b"},
        {"postgresql:///kh?host=/run/pg&password=s3cret", "postgresql:///kh?host=/run/pg&password=***"},
        {"host=h dbname=kh password=s3cret user=c", "host=h dbname=kh password=*** user=c"},
        {"host=h Password = 's3 cret' user=c", "host=h Password=*** user=c"},
        {"postgresql://collector@host/kh", "postgresql://collector@host/kh"},
        {"/srv/kvelmar/history.sqlite", "/srv/kvelmar/history.sqlite"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ShownHistoryLocation(c.pszLocation), c.pszShown);
        std::string strError;
        if (std::string(c.pszLocation).find("s3") == std::string::npos)
            continue;
        // The error of a location that cannot be opened holds no password either.
        const std::string strLocation =
            std::string(c.pszLocation) + (std::string(c.pszLocation).find('?') == std::string::npos
                                              ? "?connect_timeout=1&host=/nonexistent"
                                              : "&connect_timeout=1&host=/nonexistent");
        EXPECT_FALSE(OpenHistory(strLocation, strError));
        EXPECT_EQ(strError.find("s3"), std::string::npos) << strError;
    }
}

// The history as the service leaves it (WAL beside it), read by a user who may read the
// file and its folder and nothing else.
TEST(HistoryOpen, AReaderWhoMayOnlyReadGetsItsReport)
{
    CTempDir dir;
    const std::string strPath = dir.Path() + "/history.sqlite";
    {
        std::string strError;
        auto pHistory = OpenHistory(strPath, strError);
        ASSERT_TRUE(pHistory) << strError;
        HistoryMergeResult result;
        ASSERT_TRUE(pHistory->Merge(ReadingFromImage(synth::Image("00000901", 40), "Узел", "Прибор"), result, strError))
            << strError;
    }
    const std::string strBytes = FileBytes(strPath);
    auto readOnly = [&]() -> int {
        std::string strError;
        auto pHistory = OpenHistory(strPath, strError, HistoryAccess::Read);
        if (!pHistory)
            return 10;
        std::vector<ArchiveRecord> days;
        if (!pHistory->QueryArchive("00000901", HistoryKind::Daily, DeviceStamp{1, 1, 0, 0}, DeviceStamp{31, 12, 99, 0},
                                    days, strError) ||
            days.size() != 40)
            return 11;
        // Opened for reading, it cannot be written through either.
        HistoryMergeResult result;
        if (pHistory->Merge(ReadingFromImage(synth::Image("00000901", 41), "Узел", "Прибор"), result, strError))
            return 12;
        return 0;
    };
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(strPath.c_str(), 0444), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // Root may write anything: the reader is "nobody" then.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(20);
        _exit(readOnly());
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    chmod(dir.Path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(FileBytes(strPath), strBytes);
}

// A history the program wrote before runs were kept: opened for writing it is brought
// to the new schema in one go, every row where it was.
TEST(HistoryOpen, ATodaysHistoryIsBroughtForwardKeepingEveryRow)
{
    CTempDir dir;
    const std::string strPath = dir.Path() + "/history.sqlite";
    const std::string strOld = FileBytes(std::string(KVELMAR_SOURCE_DIR) + "/tests/history/data/history-v1.sqlite");
    ASSERT_FALSE(strOld.empty());
    std::ofstream(strPath, std::ios::binary) << strOld;
    std::string strError;
    std::vector<std::string> serials;
    std::vector<ArchiveRecord> before, after;
    const DeviceStamp first{1, 1, 0, 0}, last{31, 12, 99, 0};
    {
        // Read as it is: nothing brought forward by a reader.
        auto pReader = OpenHistory(strPath, strError, HistoryAccess::Read);
        ASSERT_TRUE(pReader) << strError;
        ASSERT_TRUE(pReader->ListSerials(serials, strError));
        ASSERT_EQ(serials.size(), 1u);
        ASSERT_TRUE(pReader->QueryArchive(serials[0], HistoryKind::Daily, first, last, before, strError));
        std::vector<HistoryRun> runs;
        EXPECT_TRUE(pReader->QueryRuns(0, false, runs, strError)) << strError;
    }
    EXPECT_EQ(FileBytes(strPath), strOld);
    {
        auto pHistory = OpenHistory(strPath, strError);
        ASSERT_TRUE(pHistory) << strError;
        ASSERT_TRUE(pHistory->QueryArchive(serials[0], HistoryKind::Daily, first, last, after, strError));
        HistoryRun run;
        run.strSerial = serials[0];
        EXPECT_TRUE(pHistory->RecordRun(run, strError)) << strError;
    }
    ASSERT_EQ(before.size(), 64u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(0, std::memcmp(after.data(), before.data(), after.size() * sizeof(ArchiveRecord)));
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open(strPath.c_str(), &pDb), SQLITE_OK);
    sqlite3_stmt* pStmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(pDb,
                                 "SELECT (SELECT value FROM history_meta WHERE name = 'schema'), "
                                 "(SELECT count(*) FROM records), (SELECT count(*) FROM runs)",
                                 -1, &pStmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pStmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(pStmt, 0), kHistorySchemaVersion);
    EXPECT_EQ(sqlite3_column_int(pStmt, 1), 1 + 64 + 14 + 128);
    EXPECT_EQ(sqlite3_column_int(pStmt, 2), 1);
    sqlite3_finalize(pStmt);
    sqlite3_close(pDb);
}

// A row whose bytes are not a record fails the query with its key: a page that silently
// leaves out a day is a wrong page.
TEST(HistoryOpen, ADamagedRowIsNamedNotDropped)
{
    CTempDir dir;
    const std::string strPath = dir.Path() + "/history.sqlite";
    std::string strError;
    {
        auto pHistory = OpenHistory(strPath, strError);
        ASSERT_TRUE(pHistory) << strError;
        HistoryMergeResult result;
        ASSERT_TRUE(pHistory->Merge(ReadingFromImage(synth::Image("00000903", 20), "", ""), result, strError));
    }
    ASSERT_TRUE(Sql(strPath, "UPDATE records SET data = x'0102' WHERE kind = 0 AND key = 20240105100000"));
    auto pHistory = OpenHistory(strPath, strError, HistoryAccess::Read);
    ASSERT_TRUE(pHistory) << strError;
    std::vector<ArchiveRecord> days;
    EXPECT_FALSE(pHistory->QueryArchive("00000903", HistoryKind::Daily, DeviceStamp{1, 1, 24, 0},
                                        DeviceStamp{31, 1, 24, 0}, days, strError));
    EXPECT_NE(strError.find("20240105100000"), std::string::npos) << strError;
    EXPECT_TRUE(days.empty());
}

class OpenBackendTest : public HistoryBackendTest
{
};

// The server: a reader creates nothing in an empty database, and cannot write; a
// database of schema 1 is brought forward keeping its rows.
TEST_P(OpenBackendTest, AReaderWritesNothingAndAnOlderSchemaIsBroughtForward)
{
    std::string strError;
    if (GetParam() == Backend::Postgres)
    {
        EXPECT_FALSE(OpenHistory(m_strLocation, strError, HistoryAccess::Read));
        EXPECT_NE(strError.find("нет таблиц истории"), std::string::npos) << strError;
        // Still empty: opening it for writing now finds no tables and makes them.
        ASSERT_TRUE(SharedPgCluster().Psql(
            m_strDatabase, "CREATE TABLE history_meta(name text PRIMARY KEY, value text NOT NULL);"
                           "CREATE TABLE records(serial text NOT NULL, kind smallint NOT NULL, key bigint NOT NULL,"
                           " seq bigint NOT NULL, ord integer NOT NULL, data bytea NOT NULL, node text, device text,"
                           " stored_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY(serial, kind, key, seq));"
                           "CREATE TABLE conflicts(id bigserial PRIMARY KEY, serial text NOT NULL,"
                           " kind smallint NOT NULL, key bigint NOT NULL, seq bigint NOT NULL, kept bytea NOT NULL,"
                           " offered bytea NOT NULL, stored_at timestamptz NOT NULL DEFAULT now(),"
                           " UNIQUE(serial, kind, key, seq, offered));"
                           "INSERT INTO history_meta VALUES('schema', '1');"
                           "INSERT INTO records(serial, kind, key, seq, ord, data) VALUES('00000077', 0,"
                           " 20240101100000, 0, 0, decode(repeat('00', 32), 'hex'))"));
    }
    else
    {
        std::ofstream(m_strLocation, std::ios::binary)
            << FileBytes(std::string(KVELMAR_SOURCE_DIR) + "/tests/history/data/history-v1.sqlite");
    }
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    std::vector<std::string> serials;
    ASSERT_TRUE(pHistory->ListSerials(serials, strError));
    ASSERT_EQ(serials.size(), 1u);
    auto pReader = Open(HistoryAccess::Read);
    ASSERT_TRUE(pReader);
    HistoryMergeResult result;
    EXPECT_FALSE(pReader->Merge(ReadingFromImage(synth::Image("00000078", 5), "", ""), result, strError));
    HistoryRun run;
    EXPECT_FALSE(pReader->RecordRun(run, strError));
    ASSERT_TRUE(pHistory->RecordRun(run, strError)) << strError;
    std::vector<HistoryRun> runs;
    ASSERT_TRUE(pReader->QueryRuns(0, false, runs, strError)) << strError;
    EXPECT_EQ(runs.size(), 1u);
}

// The list of serials: kept by every merge, made from the records when a history of
// schema 2 is opened for writing, and read from the records by a reader of an older one.
TEST_P(OpenBackendTest, TheSerialsAreListedFromAnOlderHistoryAndKeptByEveryMerge)
{
    std::string strError;
    auto serialsOf = [&](IHistory& history) {
        std::vector<std::string> serials;
        EXPECT_TRUE(history.ListSerials(serials, strError)) << strError;
        return serials;
    };
    auto merge = [&](IHistory& history, const char* pszSerial) {
        HistoryMergeResult result;
        EXPECT_TRUE(history.Merge(ReadingFromImage(synth::Image(pszSerial, 3), "", ""), result, strError)) << strError;
    };
    {
        auto pHistory = Open();
        ASSERT_TRUE(pHistory);
        merge(*pHistory, "00000102");
        merge(*pHistory, "00000101");
    }
    // Schema 2 is today's without the list.
    const std::string strOlder = "DROP TABLE serials; UPDATE history_meta SET value = '2' WHERE name = 'schema'";
    if (GetParam() == Backend::Postgres)
        ASSERT_TRUE(SharedPgCluster().Psql(m_strDatabase, strOlder));
    else
        ASSERT_TRUE(Sql(m_strLocation, strOlder));
    const std::vector<std::string> two = {"00000101", "00000102"};
    {
        auto pReader = Open(HistoryAccess::Read);
        ASSERT_TRUE(pReader);
        EXPECT_EQ(serialsOf(*pReader), two);
    }
    auto pHistory = Open();
    ASSERT_TRUE(pHistory);
    EXPECT_EQ(serialsOf(*pHistory), two);
    merge(*pHistory, "00000103");
    merge(*pHistory, "00000101"); // listed already: not twice
    const std::vector<std::string> three = {"00000101", "00000102", "00000103"};
    EXPECT_EQ(serialsOf(*pHistory), three);
    auto pReader = Open(HistoryAccess::Read);
    ASSERT_TRUE(pReader);
    EXPECT_EQ(serialsOf(*pReader), three);
}

// A reader's snapshot sees nothing a writer merges after its first query, and all of it
// once ended.
TEST_P(OpenBackendTest, ASnapshotSeesNoMergeMadeWhileItLasts)
{
    std::string strError;
    auto pWriter = Open();
    ASSERT_TRUE(pWriter);
    HistoryMergeResult result;
    ASSERT_TRUE(pWriter->Merge(ReadingFromImage(synth::Image("00000201", 3), "", ""), result, strError)) << strError;
    auto pReader = Open(HistoryAccess::Read);
    ASSERT_TRUE(pReader);
    std::vector<std::string> serials;
    std::vector<ArchiveRecord> days;
    const DeviceStamp first{1, 1, 0, 0}, last{31, 12, 99, 0};
    ASSERT_TRUE(pReader->BeginSnapshot(strError)) << strError;
    ASSERT_TRUE(pReader->ListSerials(serials, strError)) << strError;
    EXPECT_EQ(serials, std::vector<std::string>{"00000201"});
    ASSERT_TRUE(pWriter->Merge(ReadingFromImage(synth::Image("00000202", 3), "", ""), result, strError)) << strError;
    ASSERT_TRUE(pReader->ListSerials(serials, strError)) << strError;
    EXPECT_EQ(serials, std::vector<std::string>{"00000201"});
    ASSERT_TRUE(pReader->QueryArchive("00000202", HistoryKind::Daily, first, last, days, strError)) << strError;
    EXPECT_TRUE(days.empty());
    pReader->EndSnapshot();
    ASSERT_TRUE(pReader->ListSerials(serials, strError)) << strError;
    EXPECT_EQ(serials, (std::vector<std::string>{"00000201", "00000202"}));
    ASSERT_TRUE(pReader->QueryArchive("00000202", HistoryKind::Daily, first, last, days, strError)) << strError;
    EXPECT_EQ(days.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Backends, OpenBackendTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
