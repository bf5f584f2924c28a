/*
 * A PostgreSQL back end for the history store, built on libpq. OpenPgStore checks the location,
 * connects, and in one transaction either creates or upgrades the schema, or, for a reader, only
 * notes the version it finds; it then hands back a CPgStore that owns the connection. CPgStore
 * turns each store call into a text-parameter query and wraps every PGresult in CResult, so the
 * result is cleared on every return path. Begin opens a write transaction that holds a per-serial
 * advisory lock, BeginRead opens a snapshot, and Commit or Rollback ends either one. m_nVersion
 * lets a reader of an older schema skip tables that schema lacks.
 */
#include "history/postgres/PgStore.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryTexts.h"
#include "platform/FormatText.h"

namespace {

// Nothing here is ever deleted: records and conflicts are only added.
constexpr const char* kSchema = R"(
CREATE TABLE history_meta(name text PRIMARY KEY, value text NOT NULL);
CREATE TABLE records(
  serial text NOT NULL, kind smallint NOT NULL, key bigint NOT NULL, seq bigint NOT NULL,
  ord integer NOT NULL, data bytea NOT NULL, node text, device text,
  stored_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY(serial, kind, key, seq));
CREATE INDEX records_place ON records(node, device) WHERE kind = 3;
CREATE TABLE conflicts(
  id bigserial PRIMARY KEY, serial text NOT NULL, kind smallint NOT NULL, key bigint NOT NULL,
  seq bigint NOT NULL, kept bytea NOT NULL, offered bytea NOT NULL,
  stored_at timestamptz NOT NULL DEFAULT now(),
  UNIQUE(serial, kind, key, seq, offered));
)";

// What schema 2 added to schema 1: records kept apart as undatable, and the outcome of
// every device of every run.
constexpr const char* kSchema2 = R"(
CREATE TABLE rejected(
  id bigserial PRIMARY KEY, serial text NOT NULL, kind smallint NOT NULL, data bytea NOT NULL,
  node text, device text, stored_at timestamptz NOT NULL DEFAULT now(), UNIQUE(serial, kind, data));
CREATE TABLE runs(
  id bigserial PRIMARY KEY, started bigint NOT NULL, node text NOT NULL, device text NOT NULL,
  serial text NOT NULL, channel text NOT NULL, ok boolean NOT NULL, reason text NOT NULL,
  records_new integer NOT NULL, misplaced integer NOT NULL, rejected integer NOT NULL,
  conflicts integer NOT NULL, requests integer NOT NULL, seconds double precision NOT NULL,
  clock_offset bigint);
CREATE INDEX runs_started ON runs(started);
UPDATE history_meta SET value = '2' WHERE name = 'schema';
)";

// What schema 3 added: the serials that have records, kept by the merge that stores a
// serial's first record, so that listing the devices reads no record.
constexpr const char* kSchema3 = R"(
CREATE TABLE serials(serial text PRIMARY KEY);
INSERT INTO serials SELECT DISTINCT serial FROM records;
UPDATE history_meta SET value = '3' WHERE name = 'schema';
)";

// The server's notices go to the program's log as one line each, never raw.
void OnNotice(void*, const char* pszMessage)
{
    // A null message becomes empty text. Trailing newlines and spaces are cut and inner newlines
    // turned into spaces, so "a\nb\n" is logged as "a b".
    std::string strText = pszMessage ? pszMessage : "";
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == ' '))
        strText.pop_back();
    for (char& ch : strText)
        if (ch == '\n')
            ch = ' ';
    HistoryLog(FormatText(hist::kServerNotice, strText.c_str()));
}

// The advisory lock class of this program: schema creation, then one per serial.
constexpr const char* kLockClass = "19275";

// Writes each byte as two lowercase digits, high nibble first, so byte 0xA5 becomes "a5" and the
// text is twice the input length. The server's decode(..., 'hex') turns it back into bytes, which
// lets bytes travel as text parameters.
std::string Hex(const std::string& strBytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string strHex;
    strHex.reserve(strBytes.size() * 2);
    for (unsigned char c : strBytes)
    {
        strHex += kDigits[c >> 4];
        strHex += kDigits[c & 15];
    }
    return strHex;
}

// Turns bytea text output back into raw bytes. If PQunescapeBytea fails it yields null, and the
// result is then an empty string.
std::string Unescaped(const char* pszText)
{
    size_t nLength = 0;
    unsigned char* p = PQunescapeBytea(reinterpret_cast<const unsigned char*>(pszText), &nLength);
    std::string strBytes = p ? std::string(reinterpret_cast<const char*>(p), nLength) : std::string();
    PQfreemem(p);
    return strBytes;
}

// Owns one PGresult and clears it on destruction. It cannot be copied, so no result is cleared
// twice. A null pointer is allowed: PQclear ignores null and Ok() reports false for it.
class CResult
{
public:
    explicit CResult(PGresult* p) : m_p(p) {}
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;
    ~CResult() { PQclear(m_p); }
    PGresult* operator->() const { return m_p; }
    PGresult* get() const { return m_p; }
    bool Ok() const
    {
        const ExecStatusType status = PQresultStatus(m_p);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

private:
    PGresult* m_p;
};

// libpq messages end in a newline; it is trimmed so the text can be embedded in a longer message.
std::string ErrorOf(PGconn* pConn)
{
    std::string strText = PQerrorMessage(pConn);
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == ' '))
        strText.pop_back();
    return strText;
}

// Owns the connection and closes it with PQfinish on destruction; it cannot be copied, so only one
// owner ever closes it.
class CPgStore : public IHistoryStore
{
public:
    // Prepare runs at once, so the notice handler and session settings are in place before
    // OpenPgStore's first query.
    CPgStore(PGconn* pConn, std::string strUrl, bool bReadOnly)
        : m_pConn(pConn), m_strUrl(std::move(strUrl)), m_bReadOnly(bReadOnly)
    {
        Prepare();
    }
    CPgStore(const CPgStore&) = delete;
    CPgStore& operator=(const CPgStore&) = delete;
    ~CPgStore() override { PQfinish(m_pConn); }

    // For statements without parameters. PQexec accepts several statements separated by semicolons
    // and stops at the first error, which is how a whole schema script runs in one call.
    bool Exec(const char* pszSql, std::string& strError)
    {
        CResult res(PQexec(m_pConn, pszSql));
        if (res.Ok())
            return true;
        strError = ErrorOf(m_pConn);
        return false;
    }

    // Text parameters, text results; null when it failed (strError says why).
    PGresult* Query(const char* pszSql, std::initializer_list<const std::string*> params, std::string& strError)
    {
        std::vector<const char*> values;
        for (const std::string* p : params)
            values.push_back(p->c_str());
        PGresult* pRes =
            PQexecParams(m_pConn, pszSql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(pRes);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return pRes;
        strError = ErrorOf(m_pConn);
        PQclear(pRes);
        return nullptr;
    }

    // The session as this program wants it, on every new connection.
    void Prepare()
    {
        PQsetNoticeProcessor(m_pConn, OnNotice, nullptr);
        std::string strIgnored;
        Exec(m_bReadOnly ? "SET client_min_messages = warning; SET default_transaction_read_only = on"
                         : "SET client_min_messages = warning",
             strIgnored);
    }

    // When it reconnects, PQreset reuses the same parameters. The new session has lost the earlier
    // settings, so Prepare runs again; the error text is stripped of secrets from the location.
    bool EnsureOpen(std::string& strError) override
    {
        // A connection the server has closed since (an idle session ended, a restart)
        // says so once its input is read; only then is it opened again.
        if (PQstatus(m_pConn) == CONNECTION_OK && PQconsumeInput(m_pConn) == 1 && PQstatus(m_pConn) == CONNECTION_OK)
            return true;
        PQreset(m_pConn);
        if (PQstatus(m_pConn) != CONNECTION_OK)
        {
            strError = WithoutSecrets(ErrorOf(m_pConn), m_strUrl);
            return false;
        }
        Prepare();
        return true;
    }

    bool ConnectionLost() const override { return PQstatus(m_pConn) != CONNECTION_OK; }

    // The lock key pairs kLockClass with hashtext(serial). Serials whose hashes are equal also
    // take turns. The lock is transaction-scoped and is released by COMMIT or ROLLBACK.
    bool Begin(const std::string& strSerial, std::string& strError) override
    {
        // Merges of one corrector take turns, so none reads rows another is about to add.
        // The transaction and its lock go in one round trip: a merge waits on the network
        // often enough as it is.
        const char* values[] = {kLockClass, strSerial.c_str()};
        if (PQenterPipelineMode(m_pConn) != 1)
        {
            strError = ErrorOf(m_pConn);
            return false;
        }
        const bool bSent = PQsendQueryParams(m_pConn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                           PQsendQueryParams(m_pConn, "SELECT pg_advisory_xact_lock($1::int4, hashtext($2))", 2,
                                             nullptr, values, nullptr, nullptr, 0) == 1 &&
                           PQpipelineSync(m_pConn) == 1;
        // bOk falls at the first error only, so strError keeps the first message rather than a
        // later "aborted".
        bool bOk = bSent;
        bool bSynced = false;
        if (!bSent)
            strError = ErrorOf(m_pConn);
        // Each query's results end with a null, the sync comes last; a query after a
        // failed one is reported aborted. A connection that is gone gives nulls for ever:
        // no more than the two expected are taken.
        for (int nEnds = 0; bSent && !bSynced;)
        {
            PGresult* pRes = PQgetResult(m_pConn);
            if (!pRes)
            {
                // Two queries give two null ends before the sync. A third null, or a dropped
                // connection, ends the loop with bSynced still false.
                if (++nEnds > 2 || PQstatus(m_pConn) != CONNECTION_OK)
                    break;
                continue;
            }
            const ExecStatusType status = PQresultStatus(pRes);
            PQclear(pRes);
            bSynced = status == PGRES_PIPELINE_SYNC;
            // A query after a failed BEGIN comes back as aborted; bOk is already false then, so
            // the earlier message stands.
            if (!bSynced && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && bOk)
            {
                strError = ErrorOf(m_pConn);
                bOk = false;
            }
        }
        // Leaving pipeline mode is needed before ordinary calls such as Commit's PQexec can run.
        // It fails while results are still unread, for example after the loop broke early.
        if (PQexitPipelineMode(m_pConn) != 1 && bOk)
        {
            strError = ErrorOf(m_pConn);
            bOk = false;
        }
        // The loop ended without a sync, which means the connection was lost or more nulls came
        // than expected.
        if (!bSynced && bOk)
        {
            strError = ErrorOf(m_pConn);
            bOk = false;
        }
        return bOk;
    }
    // Takes one snapshot for several loads and no advisory lock, so readers never wait on a merge.
    bool BeginRead(std::string& strError) override
    {
        return Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", strError);
    }
    bool Commit(std::string& strError) override { return Exec("COMMIT", strError); }
    // ROLLBACK is sent only when the connection is up and a transaction is open; its error is
    // ignored because this runs on paths that are already failing.
    void Rollback() override
    {
        std::string strIgnored;
        if (PQstatus(m_pConn) == CONNECTION_OK && PQtransactionStatus(m_pConn) != PQTRANS_IDLE)
            Exec("ROLLBACK", strIgnored);
    }

    // The key range is inclusive at both ends. rows is cleared first, so it is empty on failure.
    // libpq gives "" for a NULL column, so rows stored without a place come back with empty node
    // and device.
    bool Load(const std::string& strSerial, HistoryKind kind, int64_t nKeyFrom, int64_t nKeyTo,
              std::vector<StoredRecord>& rows, std::string& strError) override
    {
        rows.clear();
        const std::string strKind = std::to_string(static_cast<int>(kind));
        const std::string strFrom = std::to_string(nKeyFrom), strTo = std::to_string(nKeyTo);
        CResult res(Query("SELECT key, seq, ord, data, node, device FROM records "
                          "WHERE serial = $1 AND kind = $2 AND key BETWEEN $3 AND $4 ORDER BY key, ord, seq",
                          {&strSerial, &strKind, &strFrom, &strTo}, strError));
        if (!res.get())
            return false;
        const int nRows = PQntuples(res.get());
        rows.reserve(static_cast<size_t>(nRows));
        for (int i = 0; i < nRows; ++i)
            rows.push_back(StoredRecord{std::strtoll(PQgetvalue(res.get(), i, 0), nullptr, 10),
                                        std::strtoll(PQgetvalue(res.get(), i, 1), nullptr, 10),
                                        std::strtoll(PQgetvalue(res.get(), i, 2), nullptr, 10),
                                        Unescaped(PQgetvalue(res.get(), i, 3)), PQgetvalue(res.get(), i, 4),
                                        PQgetvalue(res.get(), i, 5)});
        return true;
    }

    // All rows of one kind in one statement: a round trip per row would cost more than
    // the whole merge may take.
    bool Insert(const std::string& strSerial, HistoryKind kind, const std::vector<StoredRecord>& rows,
                std::string& strError) override
    {
        if (rows.empty())
            return true;
        std::string strKeys = "{", strSeqs = "{", strOrders = "{", strData = "{";
        for (const StoredRecord& row : rows)
        {
            // The separator appears only once the first element follows the opening "{".
            const char* pszSep = strKeys.size() > 1 ? "," : "";
            strKeys += pszSep + std::to_string(row.nKey);
            strSeqs += pszSep + std::to_string(row.nSeq);
            strOrders += pszSep + std::to_string(row.nOrder);
            strData += pszSep + Hex(row.strBytes);
        }
        strKeys += '}';
        strSeqs += '}';
        strOrders += '}';
        strData += '}';
        const std::string strKind = std::to_string(static_cast<int>(kind));
        const bool bReading = kind == HistoryKind::Readings;
        // Readings come one per merge: their place goes as plain parameters.
        const std::string strNode = bReading ? rows.front().strNode : std::string();
        const std::string strDevice = bReading ? rows.front().strDevice : std::string();
        const std::string strPlace = bReading ? "1" : "0";
        // The serial goes into the list in the same statement, so in the same transaction.
        CResult res(
            Query("WITH listed AS (INSERT INTO serials(serial) VALUES($1) ON CONFLICT DO NOTHING) "
                  "INSERT INTO records(serial, kind, key, seq, ord, data, node, device) "
                  "SELECT $1, $2, k, s, o, decode(d, 'hex'), "
                  "CASE WHEN $7 = '1' THEN $8 END, CASE WHEN $7 = '1' THEN $9 END "
                  "FROM unnest($3::int8[], $4::int8[], $5::int4[], $6::text[]) AS t(k, s, o, d)",
                  {&strSerial, &strKind, &strKeys, &strSeqs, &strOrders, &strData, &strPlace, &strNode, &strDevice},
                  strError));
        return res.get() != nullptr;
    }

    // Sends one statement per conflict. The unique constraint on serial, kind, key, seq and
    // offered stores an identical conflict only once. The first failure returns false, and earlier
    // inserts are left to the caller's transaction.
    bool InsertConflicts(const std::string& strSerial, HistoryKind kind, const std::vector<StoredConflict>& conflicts,
                         std::string& strError) override
    {
        const std::string strKind = std::to_string(static_cast<int>(kind));
        for (const StoredConflict& c : conflicts)
        {
            const std::string strKey = std::to_string(c.nKey), strSeq = std::to_string(c.nSeq);
            const std::string strKept = Hex(c.strKept), strOffered = Hex(c.strOffered);
            CResult res(Query("INSERT INTO conflicts(serial, kind, key, seq, kept, offered) "
                              "VALUES($1, $2, $3, $4, decode($5, 'hex'), decode($6, 'hex')) ON CONFLICT DO NOTHING",
                              {&strSerial, &strKind, &strKey, &strSeq, &strKept, &strOffered}, strError));
            if (!res.get())
                return false;
        }
        return true;
    }

    bool LoadConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                       std::string& strError) override
    {
        conflicts.clear();
        // An empty serial selects the conflicts of every serial.
        CResult res(Query("SELECT serial, kind, key, kept, offered FROM conflicts "
                          "WHERE $1 = '' OR serial = $1 ORDER BY id",
                          {&strSerial}, strError));
        if (!res.get())
            return false;
        for (int i = 0; i < PQntuples(res.get()); ++i)
            conflicts.push_back(HistoryConflict{
                PQgetvalue(res.get(), i, 0), static_cast<HistoryKind>(std::atoi(PQgetvalue(res.get(), i, 1))),
                std::strtoll(PQgetvalue(res.get(), i, 2), nullptr, 10), Unescaped(PQgetvalue(res.get(), i, 3)),
                Unescaped(PQgetvalue(res.get(), i, 4))});
        return true;
    }

    // Has no version check: a writer has always upgraded the schema in OpenPgStore, so the
    // rejected table exists.
    bool InsertRejected(const std::vector<HistoryRejected>& rejected, std::string& strError) override
    {
        for (const HistoryRejected& r : rejected)
        {
            const std::string strKind = std::to_string(static_cast<int>(r.Kind)), strData = Hex(r.strBytes);
            CResult res(Query("INSERT INTO rejected(serial, kind, data, node, device) "
                              "VALUES($1, $2, decode($3, 'hex'), $4, $5) ON CONFLICT DO NOTHING",
                              {&r.strSerial, &strKind, &strData, &r.strNode, &r.strDevice}, strError));
            if (!res.get())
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
        // stored_at comes back as whole seconds since the epoch.
        CResult res(Query("SELECT serial, kind, data, node, device, extract(epoch FROM stored_at)::bigint "
                          "FROM rejected WHERE $1 = '' OR serial = $1 ORDER BY id",
                          {&strSerial}, strError));
        if (!res.get())
            return false;
        for (int i = 0; i < PQntuples(res.get()); ++i)
            rejected.push_back(HistoryRejected{
                PQgetvalue(res.get(), i, 0), static_cast<HistoryKind>(std::atoi(PQgetvalue(res.get(), i, 1))),
                Unescaped(PQgetvalue(res.get(), i, 2)), PQgetvalue(res.get(), i, 3), PQgetvalue(res.get(), i, 4),
                std::strtoll(PQgetvalue(res.get(), i, 5), nullptr, 10)});
        return true;
    }

    // Yields at most one place: the one on the row with the highest key whose node or device is
    // non-empty. Rows where both are NULL fail the test and are skipped; with no match the list
    // stays empty.
    bool LoadLastPlace(const std::string& strSerial, std::vector<StoredPlace>& places, std::string& strError) override
    {
        places.clear();
        CResult res(Query("SELECT node, device, key FROM records WHERE serial = $1 AND kind = 3 "
                          "AND (node <> '' OR device <> '') ORDER BY key DESC LIMIT 1",
                          {&strSerial}, strError));
        if (!res.get())
            return false;
        for (int i = 0; i < PQntuples(res.get()); ++i)
            places.push_back(StoredPlace{PQgetvalue(res.get(), i, 0), PQgetvalue(res.get(), i, 1),
                                         std::strtoll(PQgetvalue(res.get(), i, 2), nullptr, 10)});
        return true;
    }

    // Runs its own transaction, so either every run is stored or none is. An empty list just
    // commits an empty transaction.
    bool InsertRuns(const std::vector<HistoryRun>& runs, std::string& strError) override
    {
        if (!Exec("BEGIN", strError))
        {
            Rollback();
            return false;
        }
        for (const HistoryRun& run : runs)
            if (!InsertRun(run, strError))
            {
                Rollback();
                return false;
            }
        if (Exec("COMMIT", strError))
            return true;
        Rollback();
        return false;
    }

    // An absent clock offset goes as "", which nullif turns into NULL. std::to_string writes the
    // seconds with six decimals, so 1.5 becomes "1.500000".
    bool InsertRun(const HistoryRun& run, std::string& strError)
    {
        const std::string strStarted = std::to_string(run.nStarted), strOk = run.bOk ? "true" : "false";
        const std::string strNew = std::to_string(run.nNew), strMisplaced = std::to_string(run.nMisplaced);
        const std::string strRejected = std::to_string(run.nRejected), strConflicts = std::to_string(run.nConflicts);
        const std::string strRequests = std::to_string(run.nRequests), strSeconds = std::to_string(run.dSeconds);
        const std::string strOffset = run.bClockOffset ? std::to_string(run.nClockOffset) : std::string();
        CResult res(
            Query("INSERT INTO runs(started, node, device, serial, channel, ok, reason, records_new, misplaced, "
                  "rejected, conflicts, requests, seconds, clock_offset) "
                  "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, nullif($14, '')::bigint)",
                  {&strStarted, &run.strNode, &run.strDevice, &run.strSerial, &run.strChannel, &strOk, &run.strReason,
                   &strNew, &strMisplaced, &strRejected, &strConflicts, &strRequests, &strSeconds, &strOffset},
                  strError));
        return res.get() != nullptr;
    }

    // nSince is inclusive; with bFailedOnly, $2 is "1" and only rows with ok false remain. An
    // older schema opened for reading has no runs table, so the list is empty.
    bool LoadRuns(int64_t nSince, bool bFailedOnly, std::vector<HistoryRun>& runs, std::string& strError) override
    {
        runs.clear();
        if (m_nVersion < 2)
            return true;
        const std::string strSince = std::to_string(nSince), strFailed = bFailedOnly ? "1" : "0";
        CResult res(Query("SELECT started, node, device, serial, channel, ok, reason, records_new, misplaced, "
                          "rejected, conflicts, requests, seconds, clock_offset FROM runs "
                          "WHERE started >= $1 AND ($2 = '0' OR NOT ok) ORDER BY started, id",
                          {&strSince, &strFailed}, strError));
        if (!res.get())
            return false;
        for (int i = 0; i < PQntuples(res.get()); ++i)
        {
            auto number = [&](int n) { return std::strtoll(PQgetvalue(res.get(), i, n), nullptr, 10); };
            HistoryRun run;
            run.nStarted = number(0);
            run.strNode = PQgetvalue(res.get(), i, 1);
            run.strDevice = PQgetvalue(res.get(), i, 2);
            run.strSerial = PQgetvalue(res.get(), i, 3);
            run.strChannel = PQgetvalue(res.get(), i, 4);
            // Postgres sends booleans as text "t" or "f".
            run.bOk = PQgetvalue(res.get(), i, 5)[0] == 't';
            run.strReason = PQgetvalue(res.get(), i, 6);
            run.nNew = static_cast<int>(number(7));
            run.nMisplaced = static_cast<int>(number(8));
            run.nRejected = static_cast<int>(number(9));
            run.nConflicts = static_cast<int>(number(10));
            run.nRequests = static_cast<int>(number(11));
            run.dSeconds = std::strtod(PQgetvalue(res.get(), i, 12), nullptr);
            // A NULL offset reads as "", which strtoll turns into 0; bClockOffset says whether
            // that 0 is real.
            run.bClockOffset = PQgetisnull(res.get(), i, 13) == 0;
            run.nClockOffset = number(13);
            runs.push_back(std::move(run));
        }
        return true;
    }

    // Only OpenPgStore changes this, and only for a reader, setting it to the version it found. A
    // writer keeps the current version because it has just upgraded.
    int m_nVersion = kHistorySchemaVersion;

    bool FindSerials(const std::string& strNode, const std::string& strDevice, std::vector<std::string>& serials,
                     std::string& strError) override
    {
        // Lists the serials seen at that node and device, newest stored first, with ties broken by
        // the highest key.
        return Strings(Query("SELECT serial FROM records WHERE kind = 3 AND node = $1 AND device = $2 "
                             "GROUP BY serial ORDER BY max(stored_at) DESC, max(key) DESC",
                             {&strNode, &strDevice}, strError),
                       serials);
    }

    bool ListSerials(std::vector<std::string>& serials, std::string& strError) override
    {
        // An older history opened for reading has no list: its records are scanned.
        return Strings(Query(m_nVersion >= 3 ? "SELECT serial FROM serials ORDER BY serial"
                                             : "SELECT DISTINCT serial FROM records ORDER BY serial",
                             {}, strError),
                       serials);
    }

private:
    // Takes ownership of pRes even when it is null. out is cleared first, and a null result
    // returns false; strError was already set by Query.
    static bool Strings(PGresult* pRes, std::vector<std::string>& out)
    {
        CResult res(pRes);
        out.clear();
        if (!pRes)
            return false;
        for (int i = 0; i < PQntuples(pRes); ++i)
            out.emplace_back(PQgetvalue(pRes, i, 0));
        return true;
    }

    PGconn* m_pConn;
    std::string m_strUrl;
    bool m_bReadOnly;
};

} // namespace

std::unique_ptr<IHistoryStore> OpenPgStore(const std::string& strUrl, bool bReadOnly, std::string& strError)
{
    // Every message uses this shown form of the location instead of strUrl.
    const std::string strShown = ShownHistoryLocation(strUrl);
    // A location libpq cannot parse is not given to it to connect: its message would
    // quote the part it stumbled on, a password as well.
    char* pszParseError = nullptr;
    // Only checks that the location parses. The options are freed at once, and the pointer is then
    // used only to test whether it was null.
    PQconninfoOption* pOptions = PQconninfoParse(strUrl.c_str(), &pszParseError);
    PQconninfoFree(pOptions);
    PQfreemem(pszParseError);
    if (!pOptions)
    {
        strError = FormatText(hist::kOpenFailed, strShown.c_str(), hist::kBadServerUrl);
        return nullptr;
    }
    PGconn* pConn = PQconnectdb(strUrl.c_str());
    if (!pConn || PQstatus(pConn) != CONNECTION_OK)
    {
        // libpq may repeat parts of the location in its message.
        const std::string strWhy = WithoutSecrets(pConn ? ErrorOf(pConn) : "libpq", strUrl);
        strError = FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str());
        PQfinish(pConn);
        return nullptr;
    }
    auto pStore = std::make_unique<CPgStore>(pConn, strUrl, bReadOnly);
    std::string strWhy;
    // Rolls back, which also releases the advisory lock, then returns null as the store.
    auto failed = [&](const std::string& strText) {
        pStore->Rollback();
        strError = strText;
        return nullptr;
    };
    // Two collectors starting on an empty database: one creates the tables, the other
    // waits for it and finds them. A reader takes no lock and creates nothing.
    const std::string strClass = kLockClass;
    // Writers serialise on kLockClass with key 0 until COMMIT, so only the first one creates the
    // tables.
    if (!pStore->Exec("BEGIN", strWhy) ||
        (!bReadOnly && !CResult(pStore->Query("SELECT pg_advisory_xact_lock($1::int4, 0)", {&strClass}, strWhy)).get()))
        return failed(FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str()));
    // to_regclass gives NULL for a table that does not exist, so the query never fails on an empty
    // database.
    CResult meta(pStore->Query("SELECT to_regclass('history_meta') IS NOT NULL", {}, strWhy));
    if (!meta.get())
        return failed(FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str()));
    const bool bMeta = PQgetvalue(meta.get(), 0, 0)[0] == 't';
    // -1 means no meta table, that is an empty database. 0 means a meta table with no schema row,
    // or a value atoi cannot read.
    int nVersion = -1;
    if (bMeta)
    {
        CResult version(pStore->Query("SELECT value FROM history_meta WHERE name = 'schema'", {}, strWhy));
        if (!version.get())
            return failed(FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str()));
        nVersion = PQntuples(version.get()) > 0 ? std::atoi(PQgetvalue(version.get(), 0, 0)) : 0;
    }
    if (nVersion == 0)
        return failed(FormatText(hist::kNotHistory, strShown.c_str(), hist::kNoHistoryTables));
    // A newer schema is refused to readers and writers alike.
    if (nVersion > kHistorySchemaVersion)
        return failed(FormatText(hist::kNewerSchema, strShown.c_str(), nVersion, kHistorySchemaVersion));
    // A reader of an empty database fails here and creates nothing.
    if (nVersion < 0 && bReadOnly)
        return failed(FormatText(hist::kNotHistory, strShown.c_str(), hist::kEmptyHistory));
    std::string strChange;
    if (bReadOnly)
        pStore->m_nVersion = nVersion;
    else if (nVersion < 0)
        strChange = std::string(kSchema) + "INSERT INTO history_meta VALUES('schema', '1');" + kSchema2 + kSchema3;
    else if (nVersion == 1)
        strChange = std::string(kSchema2) + kSchema3; // every row stays as it is
    else if (nVersion == 2)
        strChange = kSchema3;
    // The whole script runs inside this transaction, so a failure leaves the database as it was.
    if (!strChange.empty() && !pStore->Exec(strChange.c_str(), strWhy))
        return failed(FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str()));
    if (!pStore->Exec("COMMIT", strWhy))
        return failed(FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str()));
    return pStore;
}
