#include "history/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <ctime>

#include "history/HistoryTexts.h"
#include "platform/FormatText.h"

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
            m_Insert.Prepare(m_pDb, "INSERT INTO records(serial, kind, key, seq, ord, data, node, device, stored_at) "
                                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)") &&
            m_Conflict.Prepare(m_pDb, "INSERT OR IGNORE INTO conflicts(serial, kind, key, seq, kept, offered, "
                                      "stored_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"))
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
        sqlite3_stmt* pStmt = m_Load.Reset();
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
        if (!stmt.Prepare(m_pDb, "SELECT kind, key, kept, offered FROM conflicts WHERE serial = ?1 ORDER BY id"))
            return Done(SQLITE_ERROR, strError);
        sqlite3_stmt* pStmt = stmt.Reset();
        BindText(pStmt, 1, strSerial);
        int nRc;
        while ((nRc = sqlite3_step(pStmt)) == SQLITE_ROW)
            conflicts.push_back(HistoryConflict{static_cast<HistoryKind>(sqlite3_column_int(pStmt, 0)),
                                                sqlite3_column_int64(pStmt, 1), ColumnBytes(pStmt, 2),
                                                ColumnBytes(pStmt, 3)});
        return Done(nRc, strError);
    }

    bool FindSerials(const std::string& strNode, const std::string& strDevice, std::vector<std::string>& serials,
                     std::string& strError) override
    {
        return Strings("SELECT serial FROM records WHERE kind = 3 AND node = ?1 AND device = ?2 "
                       "GROUP BY serial ORDER BY max(key) DESC",
                       &strNode, &strDevice, serials, strError);
    }

    bool ListSerials(std::vector<std::string>& serials, std::string& strError) override
    {
        return Strings("SELECT DISTINCT serial FROM records ORDER BY serial", nullptr, nullptr, serials, strError);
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
    CStatement m_Insert;
    CStatement m_Conflict;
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

} // namespace

std::unique_ptr<IHistoryStore> OpenSqliteStore(const std::string& strPath, std::string& strError)
{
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
    std::string strWhy;
    int nVersion = -1;
    bool bForeign = false;
    // Two collectors opening a new file at once: the one that reads first and then wants to
    // write is told "busy" at once rather than made to wait, so that the two cannot wait on
    // each other. It lets go and starts over until the same minute is up.
    const time_t nGiveUp = std::time(nullptr) + 60;
    for (;;)
    {
        if (pStore->Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", strWhy) &&
            pStore->Exec("BEGIN IMMEDIATE", strWhy) && ReadSchemaVersion(pDb, nVersion, bForeign, strWhy))
            break;
        if ((sqlite3_extended_errcode(pDb) & 0xFF) != SQLITE_BUSY || std::time(nullptr) >= nGiveUp)
        {
            strError = FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str());
            return nullptr;
        }
        if (!sqlite3_get_autocommit(pDb))
            pStore->Exec("ROLLBACK", strWhy);
        sqlite3_sleep(20);
    }
    if (bForeign || nVersion == 0)
    {
        strError = FormatText(hist::kNotHistory, strPath.c_str(), hist::kNoHistoryTables);
        return nullptr;
    }
    if (nVersion > kHistorySchemaVersion)
    {
        strError = FormatText(hist::kNewerSchema, strPath.c_str(), nVersion, kHistorySchemaVersion);
        return nullptr;
    }
    if (nVersion < 0)
    {
        const std::string strCreate = std::string(kSchema) + "INSERT INTO history_meta VALUES('schema', '" +
                                      std::to_string(kHistorySchemaVersion) + "');";
        if (!pStore->Exec(strCreate.c_str(), strWhy))
        {
            strError = FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str());
            return nullptr;
        }
    }
    if (!pStore->Exec("COMMIT", strWhy) || !pStore->Prepare(strWhy))
    {
        strError = FormatText(hist::kOpenFailed, strPath.c_str(), strWhy.c_str());
        return nullptr;
    }
    return pStore;
}
