/*
 * Wraps one SQLite connection as an IHistoryStore. CStatement owns each prepared statement and is
 * reset and rebound on every use, and the Bind and Column helpers pass strings in and out with
 * explicit lengths. CSqliteStore keeps six long-lived statements for the repeated queries and
 * prepares the rarer ones on each call. m_nVersion must hold the file's schema version before
 * Prepare runs: below 3 the serials insert is skipped and ListSerials scans records, and below 2
 * LoadRejected and LoadRuns return nothing. Begin, BeginRead, Commit and Rollback leave
 * transactions to the caller, while InsertRuns opens and commits its own.
 */
#pragma once
// The embedded history's store over one open SQLite connection: its prepared statements
// and every query and insert of IHistoryStore. Opening the file, its schema and its
// versions are SqliteStore.cpp's. Only that file includes this one.

#include <sqlite3.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryStore.h"

// Owns at most one prepared statement and finalizes it on destruction; sqlite3_finalize accepts a
// null handle, so an unprepared or failed statement is also released without error.
class CStatement
{
public:
    CStatement() = default;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    ~CStatement() { sqlite3_finalize(m_pStmt); }

    bool Prepare(sqlite3* pDb, const char* pszSql)
    {
        // The persistent flag tells SQLite the statement will be kept and reused for the
        // connection's life; the SQL must be a single statement, since any tail is not returned.
        return sqlite3_prepare_v3(pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &m_pStmt, nullptr) == SQLITE_OK;
    }
    // Every use starts here: the previous run is ended and all parameters go back to NULL, so a
    // parameter that a caller leaves unbound is stored as NULL rather than as the last call's
    // value.
    sqlite3_stmt* Reset()
    {
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
        return m_pStmt;
    }

private:
    sqlite3_stmt* m_pStmt = nullptr;
};

inline void BindText(sqlite3_stmt* pStmt, int n, const std::string& strText)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may be destroyed before
    // the statement is stepped; the explicit length keeps embedded zero bytes.
    sqlite3_bind_text(pStmt, n, strText.data(), static_cast<int>(strText.size()), SQLITE_TRANSIENT);
}

inline void BindBlob(sqlite3_stmt* pStmt, int n, const std::string& strBytes)
{
    sqlite3_bind_blob(pStmt, n, strBytes.data(), static_cast<int>(strBytes.size()), SQLITE_TRANSIENT);
}

inline std::string ColumnBytes(sqlite3_stmt* pStmt, int n)
{
    // The blob pointer is fetched before its length, the order SQLite requires; a NULL column or a
    // zero-length blob gives a null pointer and so an empty string.
    const void* p = sqlite3_column_blob(pStmt, n);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(pStmt, n)))
             : std::string();
}

inline std::string ColumnText(sqlite3_stmt* pStmt, int n)
{
    // A NULL column becomes an empty string, so callers cannot tell NULL apart from '' in node,
    // device or similar columns.
    const unsigned char* p = sqlite3_column_text(pStmt, n);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(pStmt, n)))
             : std::string();
}

// Owns the connection passed in and closes it when destroyed; copying is forbidden so the
// connection and its statements are released exactly once.
class CSqliteStore : public IHistoryStore
{
public:
    explicit CSqliteStore(sqlite3* pDb) : m_pDb(pDb) {}
    CSqliteStore(const CSqliteStore&) = delete;
    CSqliteStore& operator=(const CSqliteStore&) = delete;
    // The connection lingers until the member statements are finalized after it.
    ~CSqliteStore() override { sqlite3_close_v2(m_pDb); }

    // Prepares all six statements in order and stops at the first failure, whose message is left
    // on the connection and copied into strError.
    bool Prepare(std::string& strError)
    {
        // Events come back sorted by key, then ord, then seq, so records that share one stamp keep
        // their recorded order.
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
        // sqlite3_errmsg reports the most recent failure on this connection, which is the prepare
        // that failed.
        strError = sqlite3_errmsg(m_pDb);
        return false;
    }

    bool Exec(const char* pszSql, std::string& strError)
    {
        char* pszError = nullptr;
        if (sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, &pszError) == SQLITE_OK)
            return true;
        // The message from sqlite3_exec is used when present, otherwise the connection's own;
        // sqlite3_free accepts null, so both branches may free.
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
    // A plain BEGIN takes no lock until the first read, and a consistent snapshot is held from
    // then until Commit or Rollback.
    bool BeginRead(std::string& strError) override { return Exec("BEGIN", strError); }
    bool Commit(std::string& strError) override { return Exec("COMMIT", strError); }
    void Rollback() override
    {
        std::string strIgnored;
        // Rolls back only while a transaction is open, so calling it after a failed BEGIN or a
        // COMMIT does nothing; any error is dropped.
        if (!sqlite3_get_autocommit(m_pDb))
            Exec("ROLLBACK", strIgnored);
    }

    bool Load(const std::string& strSerial, HistoryKind kind, int64_t nKeyFrom, int64_t nKeyTo,
              std::vector<StoredRecord>& rows, std::string& strError) override
    {
        rows.clear();
        // The key range is inclusive at both ends: nKeyFrom = nKeyTo = 100 loads only the rows
        // whose key is 100.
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
        // The loop ends on SQLITE_DONE for success, or on any error code, which Done turns into
        // false with the message.
        return Done(nRc, strError);
    }

    bool Insert(const std::string& strSerial, HistoryKind kind, const std::vector<StoredRecord>& rows,
                std::string& strError) override
    {
        // With no rows the serial is not recorded either, so serials lists only serials that have
        // at least one record.
        if (rows.empty())
            return true;
        // INSERT OR IGNORE makes recording an already listed serial a no-op.
        sqlite3_stmt* pSerial = m_Serial.Reset();
        BindText(pSerial, 1, strSerial);
        if (!Done(sqlite3_step(pSerial), strError))
            return false;
        // Read once, so every row of one call carries the same stored_at.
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
            // For other kinds, parameters 7 and 8 stay NULL after Reset.
            if (kind == HistoryKind::Readings)
            {
                BindText(pStmt, 7, row.strNode);
                BindText(pStmt, 8, row.strDevice);
            }
            sqlite3_bind_int64(pStmt, 9, nNow);
            // A row whose (serial, kind, key, seq) already exists breaks the primary key, and the
            // call stops there with false; rows inserted earlier in the loop stay in the open
            // transaction.
            if (!Done(sqlite3_step(pStmt), strError))
                return false;
        }
        return true;
    }

    bool InsertConflicts(const std::string& strSerial, HistoryKind kind, const std::vector<StoredConflict>& conflicts,
                         std::string& strError) override
    {
        const int64_t nNow = static_cast<int64_t>(std::time(nullptr));
        // An empty vector returns true without touching the file; INSERT OR IGNORE with the
        // table's uniqueness on (serial, kind, key, seq, offered) stores an offer repeated across
        // calls only once.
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
        // An empty strSerial matches every serial; ordering by id returns conflicts in the order
        // they were stored.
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
        // Rows equal in serial, kind and data are ignored, so the same undatable record offered
        // again is kept once.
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

    // The statement has LIMIT 1, so places ends with at most one entry, or none when no kind-3
    // record of the serial names a node or device.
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
        // Opens its own write transaction, so this must not be called while one from Begin is
        // still open, since SQLite refuses a nested BEGIN; all runs are stored or none.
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
        // Bound in this order to parameters 8 to 12, matching records_new, misplaced, rejected,
        // conflicts and requests in the column list.
        const int counts[] = {run.nNew, run.nMisplaced, run.nRejected, run.nConflicts, run.nRequests};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_int(pStmt, 8 + i, counts[i]);
        sqlite3_bind_double(pStmt, 13, run.dSeconds);
        // Without an offset, parameter 14 stays NULL after Reset, which LoadRuns reads back as
        // bClockOffset false.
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
            // The flag is taken from the column's type, because the integer read next is 0 for
            // NULL as well as for a real zero offset.
            run.bClockOffset = sqlite3_column_type(pStmt, 13) != SQLITE_NULL;
            run.nClockOffset = sqlite3_column_int64(pStmt, 13);
            runs.push_back(std::move(run));
        }
        return Done(nRc, strError);
    }

    // Set by the opener to the file's version before Prepare; the default is the newest version,
    // which is what a file created or upgraded for writing holds.
    int m_nVersion = kHistorySchemaVersion;

    bool FindSerials(const std::string& strNode, const std::string& strDevice, std::vector<std::string>& serials,
                     std::string& strError) override
    {
        // Serials whose kind-3 records name this node and device, the most recently stored first,
        // with ties broken by the largest key.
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
        // SQLITE_ROW is also success, so a single step that returns a row counts as done.
        if (nRc == SQLITE_DONE || nRc == SQLITE_OK || nRc == SQLITE_ROW)
            return true;
        strError = sqlite3_errmsg(m_pDb);
        return false;
    }

    // pA and pB, when not null, are bound to ?1 and ?2; ListSerials passes neither, since its
    // queries have no parameters.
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

    // Owned by this object and closed in the destructor.
    sqlite3* m_pDb;
    CStatement m_Load;
    CStatement m_LoadByKey;
    CStatement m_Insert;
    CStatement m_Conflict;
    CStatement m_Serial;
    CStatement m_Places;
};
