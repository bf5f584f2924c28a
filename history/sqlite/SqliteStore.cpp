#include "history/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "history/HistoryTexts.h"
#include "history/sqlite/SqliteQueries.h"
#include "platform/FormatText.h"
#include "platform/SystemError.h"

namespace {

// Nothing here is ever deleted: records and conflicts are only added.
constexpr const char* kSchema = R"(
CREATE TABLE history_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE records(
  serial TEXT NOT NULL, kind INTEGER NOT NULL, key INTEGER NOT NULL, seq INTEGER NOT NULL,
  ord INTEGER NOT NULL, data BLOB NOT NULL, node TEXT, device TEXT, stored_at INTEGER NOT NULL,
  PRIMARY KEY(serial, kind, key, seq)) WITHOUT ROWID;
CREATE INDEX records_place ON records(node, device) WHERE kind = 3;
CREATE TABLE conflicts(
  id INTEGER PRIMARY KEY, serial TEXT NOT NULL, kind INTEGER NOT NULL, key INTEGER NOT NULL,
  seq INTEGER NOT NULL, kept BLOB NOT NULL, offered BLOB NOT NULL, stored_at INTEGER NOT NULL,
  UNIQUE(serial, kind, key, seq, offered));
)";

// What schema 2 added to schema 1: records kept apart as undatable, and the outcome of
// every device of every run.
constexpr const char* kSchema2 = R"(
CREATE TABLE rejected(
  id INTEGER PRIMARY KEY, serial TEXT NOT NULL, kind INTEGER NOT NULL, data BLOB NOT NULL,
  node TEXT, device TEXT, stored_at INTEGER NOT NULL, UNIQUE(serial, kind, data));
CREATE TABLE runs(
  id INTEGER PRIMARY KEY, started INTEGER NOT NULL, node TEXT NOT NULL, device TEXT NOT NULL,
  serial TEXT NOT NULL, channel TEXT NOT NULL, ok INTEGER NOT NULL, reason TEXT NOT NULL,
  records_new INTEGER NOT NULL, misplaced INTEGER NOT NULL, rejected INTEGER NOT NULL,
  conflicts INTEGER NOT NULL, requests INTEGER NOT NULL, seconds REAL NOT NULL, clock_offset INTEGER);
CREATE INDEX runs_started ON runs(started);
UPDATE history_meta SET value = '2' WHERE name = 'schema';
)";

// What schema 3 added: the serials that have records, kept by the merge that stores a
// serial's first record, so that listing the devices reads no record.
constexpr const char* kSchema3 = R"(
CREATE TABLE serials(serial TEXT PRIMARY KEY) WITHOUT ROWID;
INSERT INTO serials SELECT DISTINCT serial FROM records;
UPDATE history_meta SET value = '3' WHERE name = 'schema';
)";

// -1: no history tables (an empty file); otherwise the schema version kept in it.
bool ReadSchemaVersion(sqlite3* pDb, int& nVersion, bool& bForeign, std::string& strError)
{
    nVersion = -1;
    bForeign = false;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(pDb,
                           "SELECT (SELECT count(*) FROM sqlite_master), "
                           "(SELECT count(*) FROM sqlite_master WHERE name = 'history_meta')",
                           -1, &pStmt, nullptr) != SQLITE_OK ||
        sqlite3_step(pStmt) != SQLITE_ROW)
    {
        strError = sqlite3_errmsg(pDb);
        sqlite3_finalize(pStmt);
        return false;
    }
    const int nObjects = sqlite3_column_int(pStmt, 0);
    const bool bMeta = sqlite3_column_int(pStmt, 1) > 0;
    sqlite3_finalize(pStmt);
    if (!bMeta)
    {
        bForeign = nObjects > 0;
        return true;
    }
    pStmt = nullptr;
    if (sqlite3_prepare_v2(pDb, "SELECT value FROM history_meta WHERE name = 'schema'", -1, &pStmt, nullptr) !=
        SQLITE_OK)
    {
        strError = sqlite3_errmsg(pDb);
        return false;
    }
    nVersion = sqlite3_step(pStmt) == SQLITE_ROW ? sqlite3_column_int(pStmt, 0) : 0;
    sqlite3_finalize(pStmt);
    return true;
}

bool FileExists(const std::string& strPath)
{
    struct stat st
    {
    };
    return stat(strPath.c_str(), &st) == 0;
}

// Reads what the file is without writing a byte of it: no journal mode is set and no
// write lock taken before the schema is known to be one this program may write.
bool CheckSchema(CSqliteStore& store, sqlite3* pDb, const std::string& strPath, int& nVersion, std::string& strError)
{
    bool bForeign = false;
    std::string strWhy;
    if (!store.Exec("BEGIN", strWhy) || !ReadSchemaVersion(pDb, nVersion, bForeign, strWhy))
    {
        store.Rollback();
        strError = strWhy;
        return false;
    }
    store.Rollback();
    if (bForeign || nVersion == 0)
        strError = FormatText(hist::kNotHistory, strPath.c_str(), hist::kNoHistoryTables);
    else if (nVersion > kHistorySchemaVersion)
        strError = FormatText(hist::kNewerSchema, strPath.c_str(), nVersion, kHistorySchemaVersion);
    else
        return true;
    return false;
}

std::unique_ptr<IHistoryStore> OpenForReading(const std::string& strPath, std::string& strError)
{
    if (!FileExists(strPath))
    {
        strError = FormatText(hist::kMissing, strPath.c_str(), SystemErrorText(errno).c_str());
        return nullptr;
    }
    sqlite3* pDb = nullptr;
    const int nRc = sqlite3_open_v2(strPath.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr);
    if (nRc != SQLITE_OK)
    {
        strError = FormatText(hist::kOpenFailed, strPath.c_str(), pDb ? sqlite3_errmsg(pDb) : sqlite3_errstr(nRc));
        sqlite3_close_v2(pDb);
        return nullptr;
    }
    auto pStore = std::make_unique<CSqliteStore>(pDb);
    sqlite3_busy_timeout(pDb, 60000);
    std::string strWhy;
    int nVersion = -1;
    // A reader that stays open (the web server) keeps the pages it read for its next
    // look, up to 64 MB; they stay valid until a writer changes the file.
    if (!pStore->Exec("PRAGMA query_only = 1; PRAGMA cache_size = -65536", strWhy) ||
        !CheckSchema(*pStore, pDb, strPath, nVersion, strWhy))
    {
        strError = strWhy.find(strPath) == std::string::npos
                       ? FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str())
                       : strWhy;
        return nullptr;
    }
    if (nVersion < 0)
    {
        strError = FormatText(hist::kNotHistory, strPath.c_str(), hist::kEmptyHistory);
        return nullptr;
    }
    pStore->m_nVersion = nVersion;
    if (!pStore->Prepare(strWhy))
    {
        strError = FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str());
        return nullptr;
    }
    return pStore;
}

} // namespace

std::unique_ptr<IHistoryStore> OpenSqliteStore(const std::string& strPath, bool bReadOnly, std::string& strError)
{
    if (bReadOnly)
        return OpenForReading(strPath, strError);
    sqlite3* pDb = nullptr;
    // No URI file names: the location is a path and nothing else.
    const int nRc = sqlite3_open_v2(strPath.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (nRc != SQLITE_OK)
    {
        strError = FormatText(hist::kOpenFailed, strPath.c_str(), pDb ? sqlite3_errmsg(pDb) : sqlite3_errstr(nRc));
        sqlite3_close_v2(pDb);
        return nullptr;
    }
    auto pStore = std::make_unique<CSqliteStore>(pDb);
    // Another collector may hold the file for a merge: wait for it rather than fail.
    sqlite3_busy_timeout(pDb, 60000);
    // The write-ahead log and its index stay beside the file when it is closed, so that
    // a reader who may not create files in the folder can still open it.
    int nPersist = 1;
    sqlite3_file_control(pDb, nullptr, SQLITE_FCNTL_PERSIST_WAL, &nPersist);
    std::string strWhy;
    int nVersion = -1;
    bool bForeign = false;
    // Two collectors opening a new file at once: the one that reads first and then wants to
    // write is told "busy" at once rather than made to wait, so that the two cannot wait on
    // each other. It lets go and starts over until the same minute is up.
    const time_t nGiveUp = std::time(nullptr) + 60;
    for (;;)
    {
        strWhy.clear();
        if (CheckSchema(*pStore, pDb, strPath, nVersion, strWhy) &&
            pStore->Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", strWhy) &&
            pStore->Exec("BEGIN IMMEDIATE", strWhy) && ReadSchemaVersion(pDb, nVersion, bForeign, strWhy))
            break;
        if ((sqlite3_extended_errcode(pDb) & 0xFF) != SQLITE_BUSY || std::time(nullptr) >= nGiveUp)
        {
            strError = strWhy.find(strPath) == std::string::npos
                           ? FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str())
                           : strWhy;
            return nullptr;
        }
        pStore->Rollback();
        sqlite3_sleep(20);
    }
    // Made something else in between: still refused.
    if (bForeign || nVersion == 0 || nVersion > kHistorySchemaVersion)
    {
        pStore->Rollback();
        strError = FormatText(hist::kNotHistory, strPath.c_str(), hist::kNoHistoryTables);
        return nullptr;
    }
    std::string strChange;
    if (nVersion < 0)
        strChange = std::string(kSchema) + "INSERT INTO history_meta VALUES('schema', '1');" + kSchema2 + kSchema3;
    else if (nVersion == 1)
        strChange = std::string(kSchema2) + kSchema3; // every row stays as it is
    else if (nVersion == 2)
        strChange = kSchema3;
    if (!strChange.empty() && !pStore->Exec(strChange.c_str(), strWhy))
    {
        pStore->Rollback();
        strError = FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str());
        return nullptr;
    }
    if (!pStore->Exec("COMMIT", strWhy) || !pStore->Prepare(strWhy))
    {
        strError = FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str());
        return nullptr;
    }
    return pStore;
}
