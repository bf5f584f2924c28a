#include "history/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "history/HistoryTexts.h"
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

class CStatement
{
public:
    CStatement() = default;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    ~CStatement() { sqlite3_finalize(m_pStmt); }

    bool Prepare(sqlite3* pDb, const char* pszSql)
    {
        return sqlite3_prepare_v3(pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &m_pStmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* Reset()
    {
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
        return m_pStmt;
    }

private:
    sqlite3_stmt* m_pStmt = nullptr;
};

void BindText(sqlite3_stmt* pStmt, int n, const std::string& strText)
{
    sqlite3_bind_text(pStmt, n, strText.data(), static_cast<int>(strText.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* pStmt, int n, const std::string& strBytes)
{
    sqlite3_bind_blob(pStmt, n, strBytes.data(), static_cast<int>(strBytes.size()), SQLITE_TRANSIENT);
}

std::string ColumnBytes(sqlite3_stmt* pStmt, int n)
{
    const void* p = sqlite3_column_blob(pStmt, n);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(pStmt, n)))
             : std::string();
}

std::string ColumnText(sqlite3_stmt* pStmt, int n)
{
    const unsigned char* p = sqlite3_column_text(pStmt, n);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(pStmt, n)))
             : std::string();
}

class CSqliteStore : public IHistoryStore
{
public:
    explicit CSqliteStore(sqlite3* pDb) : m_pDb(pDb) {}
    CSqliteStore(const CSqliteStore&) = delete;
    CSqliteStore& operator=(const CSqliteStore&) = delete;
    // The connection lingers until the member statements are finalized after it.
    ~CSqliteStore() override { sqlite3_close_v2(m_pDb); }

    bool Prepare(std::string& strError)
    {
        if (m_Load.Prepare(m_pDb, "SELECT key, seq, ord, data, node, device FROM records "
                                  "WHERE serial = ?1 AND kind = ?2 AND key BETWEEN ?3 AND ?4 "
                                  "ORDER BY key, ord, seq") &&
            // Only events have records of one stamp told apart: the others come in the
            // key's order as stored, with no sorting.
            m_LoadByKey.Prepare(m_pDb, "SELECT key, seq, ord, data, node, device FROM records "
                                       "WHERE serial = ?1 AND kind = ?2 AND key BETWEEN ?3 AND ?4 "
                                       "ORDER BY key, seq") &&
            m_Insert.Prepare(m_pDb, "INSERT INTO records(serial, kind, key, seq, ord, data, node, device, stored_at) "
                                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)") &&
            m_Conflict.Prepare(m_pDb, "INSERT OR IGNORE INTO conflicts(serial, kind, key, seq, kept, offered, "
                                      "stored_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)") &&
            (m_nVersion < 3 || m_Serial.Prepare(m_pDb, "INSERT OR IGNORE INTO serials(serial) VALUES(?1)")) &&
            m_Places.Prepare(m_pDb, "SELECT node, device, key FROM records WHERE serial = ?1 AND kind = 3 "
                                    "AND (node <> '' OR device <> '') ORDER BY key DESC LIMIT 1"))
            return true;
        strError = sqlite3_errmsg(m_pDb);
        return false;
    }

    bool Exec(const char* pszSql, std::string& strError)
    {
        char* pszError = nullptr;
        if (sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, &pszError) == SQLITE_OK)
            return true;
        strError = pszError ? pszError : sqlite3_errmsg(m_pDb);
        sqlite3_free(pszError);
        return false;
    }

    bool Begin(const std::string&, std::string& strError) override
    {
        // One writer at a time for the whole file: taken now, not at the first write,
        // so two merges never read the same rows and then both insert.
        return Exec("BEGIN IMMEDIATE", strError);
    }
    bool BeginRead(std::string& strError) override { return Exec("BEGIN", strError); }
    bool Commit(std::string& strError) override { return Exec("COMMIT", strError); }
    void Rollback() override
    {
        std::string strIgnored;
        if (!sqlite3_get_autocommit(m_pDb))
            Exec("ROLLBACK", strIgnored);
    }

    bool Load(const std::string& strSerial, HistoryKind kind, int64_t nKeyFrom, int64_t nKeyTo,
              std::vector<StoredRecord>& rows, std::string& strError) override
    {
        rows.clear();
        sqlite3_stmt* pStmt = kind == HistoryKind::Events ? m_Load.Reset() : m_LoadByKey.Reset();
        BindText(pStmt, 1, strSerial);
        sqlite3_bind_int(pStmt, 2, static_cast<int>(kind));
        sqlite3_bind_int64(pStmt, 3, nKeyFrom);
        sqlite3_bind_int64(pStmt, 4, nKeyTo);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
            rows.push_back(StoredRecord{sqlite3_column_int64(pStmt, 0), sqlite3_column_int64(pStmt, 1),
                                        sqlite3_column_int64(pStmt, 2), ColumnBytes(pStmt, 3), ColumnText(pStmt, 4),
                                        ColumnText(pStmt, 5)});
        return Done(nRc, strError);
    }

    bool Insert(const std::string& strSerial, HistoryKind kind, const std::vector<StoredRecord>& rows,
                std::string& strError) override
    {
        if (rows.empty())
            return true;
        sqlite3_stmt* pSerial = m_Serial.Reset();
        BindText(pSerial, 1, strSerial);
        if (!Done(sqlite3_step(pSerial), strError))
            return false;
        const int64_t nNow = static_cast<int64_t>(std::time(nullptr));
        for (const StoredRecord& row : rows)
        {
            sqlite3_stmt* pStmt = m_Insert.Reset();
            BindText(pStmt, 1, strSerial);
            sqlite3_bind_int(pStmt, 2, static_cast<int>(kind));
            sqlite3_bind_int64(pStmt, 3, row.nKey);
            sqlite3_bind_int64(pStmt, 4, row.nSeq);
            sqlite3_bind_int64(pStmt, 5, row.nOrder);
            BindBlob(pStmt, 6, row.strBytes);
            if (kind == HistoryKind::Readings)
            {
                BindText(pStmt, 7, row.strNode);
                BindText(pStmt, 8, row.strDevice);
            }
            sqlite3_bind_int64(pStmt, 9, nNow);
            if (!Done(sqlite3_step(pStmt), strError))
                return false;
        }
        return true;
    }

    bool InsertConflicts(const std::string& strSerial, HistoryKind kind, const std::vector<StoredConflict>& conflicts,
                         std::string& strError) override
    {
        const int64_t nNow = static_cast<int64_t>(std::time(nullptr));
        for (const StoredConflict& c : conflicts)
        {
            sqlite3_stmt* pStmt = m_Conflict.Reset();
            BindText(pStmt, 1, strSerial);
            sqlite3_bind_int(pStmt, 2, static_cast<int>(kind));
            sqlite3_bind_int64(pStmt, 3, c.nKey);
            sqlite3_bind_int64(pStmt, 4, c.nSeq);
            BindBlob(pStmt, 5, c.strKept);
            BindBlob(pStmt, 6, c.strOffered);
            sqlite3_bind_int64(pStmt, 7, nNow);
            if (!Done(sqlite3_step(pStmt), strError))
                return false;
        }
        return true;
    }

    bool LoadConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                       std::string& strError) override
    {
        conflicts.clear();
        CStatement stmt;
        if (!stmt.Prepare(m_pDb, "SELECT serial, kind, key, kept, offered FROM conflicts "
                                 "WHERE ?1 = '' OR serial = ?1 ORDER BY id"))
            return Done(SQLITE_ERROR, strError);
        sqlite3_stmt* pStmt = stmt.Reset();
        BindText(pStmt, 1, strSerial);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
            conflicts.push_back(
                HistoryConflict{ColumnText(pStmt, 0), static_cast<HistoryKind>(sqlite3_column_int(pStmt, 1)),
                                sqlite3_column_int64(pStmt, 2), ColumnBytes(pStmt, 3), ColumnBytes(pStmt, 4)});
        return Done(nRc, strError);
    }

    bool InsertRejected(const std::vector<HistoryRejected>& rejected, std::string& strError) override
    {
        if (rejected.empty())
            return true;
        CStatement stmt;
        if (!stmt.Prepare(m_pDb, "INSERT OR IGNORE INTO rejected(serial, kind, data, node, device, stored_at) "
                                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6)"))
            return Done(SQLITE_ERROR, strError);
        const int64_t nNow = static_cast<int64_t>(std::time(nullptr));
        for (const HistoryRejected& r : rejected)
        {
            sqlite3_stmt* pStmt = stmt.Reset();
            BindText(pStmt, 1, r.strSerial);
            sqlite3_bind_int(pStmt, 2, static_cast<int>(r.Kind));
            BindBlob(pStmt, 3, r.strBytes);
            BindText(pStmt, 4, r.strNode);
            BindText(pStmt, 5, r.strDevice);
            sqlite3_bind_int64(pStmt, 6, nNow);
            if (!Done(sqlite3_step(pStmt), strError))
                return false;
        }
        return true;
    }

    bool LoadRejected(const std::string& strSerial, std::vector<HistoryRejected>& rejected,
                      std::string& strError) override
    {
        rejected.clear();
        if (m_nVersion < 2)
            return true; // an older history opened for reading has none
        CStatement stmt;
        if (!stmt.Prepare(m_pDb, "SELECT serial, kind, data, node, device, stored_at FROM rejected "
                                 "WHERE ?1 = '' OR serial = ?1 ORDER BY id"))
            return Done(SQLITE_ERROR, strError);
        sqlite3_stmt* pStmt = stmt.Reset();
        BindText(pStmt, 1, strSerial);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
            rejected.push_back(HistoryRejected{
                ColumnText(pStmt, 0), static_cast<HistoryKind>(sqlite3_column_int(pStmt, 1)), ColumnBytes(pStmt, 2),
                ColumnText(pStmt, 3), ColumnText(pStmt, 4), sqlite3_column_int64(pStmt, 5)});
        return Done(nRc, strError);
    }

    bool LoadLastPlace(const std::string& strSerial, std::vector<StoredPlace>& places, std::string& strError) override
    {
        places.clear();
        sqlite3_stmt* pStmt = m_Places.Reset();
        BindText(pStmt, 1, strSerial);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
            places.push_back(StoredPlace{ColumnText(pStmt, 0), ColumnText(pStmt, 1), sqlite3_column_int64(pStmt, 2)});
        return Done(nRc, strError);
    }

    bool InsertRuns(const std::vector<HistoryRun>& runs, std::string& strError) override
    {
        CStatement stmt;
        if (!stmt.Prepare(m_pDb, "INSERT INTO runs(started, node, device, serial, channel, ok, reason, records_new, "
                                 "misplaced, rejected, conflicts, requests, seconds, clock_offset) "
                                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"))
            return Done(SQLITE_ERROR, strError);
        if (!Exec("BEGIN IMMEDIATE", strError))
            return false;
        for (const HistoryRun& run : runs)
            if (!InsertRun(stmt, run, strError))
            {
                Rollback();
                return false;
            }
        if (Exec("COMMIT", strError))
            return true;
        Rollback();
        return false;
    }

    bool InsertRun(CStatement& stmt, const HistoryRun& run, std::string& strError)
    {
        sqlite3_stmt* pStmt = stmt.Reset();
        sqlite3_bind_int64(pStmt, 1, run.nStarted);
        BindText(pStmt, 2, run.strNode);
        BindText(pStmt, 3, run.strDevice);
        BindText(pStmt, 4, run.strSerial);
        BindText(pStmt, 5, run.strChannel);
        sqlite3_bind_int(pStmt, 6, run.bOk ? 1 : 0);
        BindText(pStmt, 7, run.strReason);
        const int counts[] = {run.nNew, run.nMisplaced, run.nRejected, run.nConflicts, run.nRequests};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_int(pStmt, 8 + i, counts[i]);
        sqlite3_bind_double(pStmt, 13, run.dSeconds);
        if (run.bClockOffset)
            sqlite3_bind_int64(pStmt, 14, run.nClockOffset);
        return Done(sqlite3_step(pStmt), strError);
    }

    bool LoadRuns(int64_t nSince, bool bFailedOnly, std::vector<HistoryRun>& runs, std::string& strError) override
    {
        runs.clear();
        if (m_nVersion < 2)
            return true;
        CStatement stmt;
        if (!stmt.Prepare(m_pDb, "SELECT started, node, device, serial, channel, ok, reason, records_new, misplaced, "
                                 "rejected, conflicts, requests, seconds, clock_offset FROM runs "
                                 "WHERE started >= ?1 AND (?2 = 0 OR ok = 0) ORDER BY started, id"))
            return Done(SQLITE_ERROR, strError);
        sqlite3_stmt* pStmt = stmt.Reset();
        sqlite3_bind_int64(pStmt, 1, nSince);
        sqlite3_bind_int(pStmt, 2, bFailedOnly ? 1 : 0);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
        {
            HistoryRun run;
            run.nStarted = sqlite3_column_int64(pStmt, 0);
            run.strNode = ColumnText(pStmt, 1);
            run.strDevice = ColumnText(pStmt, 2);
            run.strSerial = ColumnText(pStmt, 3);
            run.strChannel = ColumnText(pStmt, 4);
            run.bOk = sqlite3_column_int(pStmt, 5) != 0;
            run.strReason = ColumnText(pStmt, 6);
            run.nNew = sqlite3_column_int(pStmt, 7);
            run.nMisplaced = sqlite3_column_int(pStmt, 8);
            run.nRejected = sqlite3_column_int(pStmt, 9);
            run.nConflicts = sqlite3_column_int(pStmt, 10);
            run.nRequests = sqlite3_column_int(pStmt, 11);
            run.dSeconds = sqlite3_column_double(pStmt, 12);
            run.bClockOffset = sqlite3_column_type(pStmt, 13) != SQLITE_NULL;
            run.nClockOffset = sqlite3_column_int64(pStmt, 13);
            runs.push_back(std::move(run));
        }
        return Done(nRc, strError);
    }

    int m_nVersion = kHistorySchemaVersion;

    bool FindSerials(const std::string& strNode, const std::string& strDevice, std::vector<std::string>& serials,
                     std::string& strError) override
    {
        return Strings("SELECT serial FROM records WHERE kind = 3 AND node = ?1 AND device = ?2 "
                       "GROUP BY serial ORDER BY max(stored_at) DESC, max(key) DESC",
                       &strNode, &strDevice, serials, strError);
    }

    bool ListSerials(std::vector<std::string>& serials, std::string& strError) override
    {
        // An older history opened for reading has no list: its records are scanned.
        return Strings(m_nVersion >= 3 ? "SELECT serial FROM serials ORDER BY serial"
                                       : "SELECT DISTINCT serial FROM records ORDER BY serial",
                       nullptr, nullptr, serials, strError);
    }

private:
    bool Done(int nRc, std::string& strError)
    {
        if (nRc == SQLITE_DONE || nRc == SQLITE_OK || nRc == SQLITE_ROW)
            return true;
        strError = sqlite3_errmsg(m_pDb);
        return false;
    }

    bool Strings(const char* pszSql, const std::string* pA, const std::string* pB, std::vector<std::string>& out,
                 std::string& strError)
    {
        out.clear();
        CStatement stmt;
        if (!stmt.Prepare(m_pDb, pszSql))
            return Done(SQLITE_ERROR, strError);
        sqlite3_stmt* pStmt = stmt.Reset();
        if (pA)
            BindText(pStmt, 1, *pA);
        if (pB)
            BindText(pStmt, 2, *pB);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
            out.push_back(ColumnText(pStmt, 0));
        return Done(nRc, strError);
    }

    sqlite3* m_pDb;
    CStatement m_Load;
    CStatement m_LoadByKey;
    CStatement m_Insert;
    CStatement m_Conflict;
    CStatement m_Serial;
    CStatement m_Places;
};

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
