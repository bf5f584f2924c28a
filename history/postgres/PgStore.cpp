#include "history/postgres/PgStore.h"

#include <libpq-fe.h>

#include <cstdlib>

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

// The advisory lock class of this program: schema creation, then one per serial.
constexpr const char* kLockClass = "19275";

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

std::string Unescaped(const char* pszText)
{
    size_t nLength = 0;
    unsigned char* p = PQunescapeBytea(reinterpret_cast<const unsigned char*>(pszText), &nLength);
    std::string strBytes = p ? std::string(reinterpret_cast<const char*>(p), nLength) : std::string();
    PQfreemem(p);
    return strBytes;
}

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

std::string ErrorOf(PGconn* pConn)
{
    std::string strText = PQerrorMessage(pConn);
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == ' '))
        strText.pop_back();
    return strText;
}

class CPgStore : public IHistoryStore
{
public:
    explicit CPgStore(PGconn* pConn) : m_pConn(pConn) {}
    CPgStore(const CPgStore&) = delete;
    CPgStore& operator=(const CPgStore&) = delete;
    ~CPgStore() override { PQfinish(m_pConn); }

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

    bool Begin(const std::string& strSerial, std::string& strError) override
    {
        if (!Exec("BEGIN", strError))
            return false;
        // Merges of one corrector take turns, so none reads rows another is about to add.
        const std::string strClass = kLockClass;
        CResult res(Query("SELECT pg_advisory_xact_lock($1::int4, hashtext($2))", {&strClass, &strSerial}, strError));
        return res.get() != nullptr;
    }
    bool Commit(std::string& strError) override { return Exec("COMMIT", strError); }
    void Rollback() override
    {
        std::string strIgnored;
        Exec("ROLLBACK", strIgnored);
    }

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
        CResult res(
            Query("INSERT INTO records(serial, kind, key, seq, ord, data, node, device) "
                  "SELECT $1, $2, k, s, o, decode(d, 'hex'), "
                  "CASE WHEN $7 = '1' THEN $8 END, CASE WHEN $7 = '1' THEN $9 END "
                  "FROM unnest($3::int8[], $4::int8[], $5::int4[], $6::text[]) AS t(k, s, o, d)",
                  {&strSerial, &strKind, &strKeys, &strSeqs, &strOrders, &strData, &strPlace, &strNode, &strDevice},
                  strError));
        return res.get() != nullptr;
    }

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
        CResult res(Query("SELECT kind, key, kept, offered FROM conflicts WHERE serial = $1 ORDER BY id", {&strSerial},
                          strError));
        if (!res.get())
            return false;
        for (int i = 0; i < PQntuples(res.get()); ++i)
            conflicts.push_back(HistoryConflict{static_cast<HistoryKind>(std::atoi(PQgetvalue(res.get(), i, 0))),
                                                std::strtoll(PQgetvalue(res.get(), i, 1), nullptr, 10),
                                                Unescaped(PQgetvalue(res.get(), i, 2)),
                                                Unescaped(PQgetvalue(res.get(), i, 3))});
        return true;
    }

    bool FindSerials(const std::string& strNode, const std::string& strDevice, std::vector<std::string>& serials,
                     std::string& strError) override
    {
        return Strings(Query("SELECT serial FROM records WHERE kind = 3 AND node = $1 AND device = $2 "
                             "GROUP BY serial ORDER BY max(key) DESC",
                             {&strNode, &strDevice}, strError),
                       serials);
    }

    bool ListSerials(std::vector<std::string>& serials, std::string& strError) override
    {
        return Strings(Query("SELECT DISTINCT serial FROM records ORDER BY serial", {}, strError), serials);
    }

private:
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
};

} // namespace

std::string MaskedUrl(const std::string& strUrl)
{
    // postgresql://user:password@host/...: the password lies between the first ':' after
    // the scheme and the '@' of the authority.
    const size_t nScheme = strUrl.find("://");
    if (nScheme == std::string::npos)
        return strUrl;
    const size_t nStart = nScheme + 3;
    const size_t nAt = strUrl.find('@', nStart);
    const size_t nSlash = strUrl.find('/', nStart);
    if (nAt == std::string::npos || (nSlash != std::string::npos && nSlash < nAt))
        return strUrl;
    const size_t nColon = strUrl.find(':', nStart);
    if (nColon == std::string::npos || nColon > nAt)
        return strUrl;
    return strUrl.substr(0, nColon + 1) + "***" + strUrl.substr(nAt);
}

std::unique_ptr<IHistoryStore> OpenPgStore(const std::string& strUrl, std::string& strError)
{
    const std::string strShown = MaskedUrl(strUrl);
    PGconn* pConn = PQconnectdb(strUrl.c_str());
    if (!pConn || PQstatus(pConn) != CONNECTION_OK)
    {
        strError = FormatText(hist::kOpenFailed, strShown.c_str(), pConn ? ErrorOf(pConn).c_str() : "libpq");
        PQfinish(pConn);
        return nullptr;
    }
    auto pStore = std::make_unique<CPgStore>(pConn);
    std::string strWhy;
    // Two collectors starting on an empty database: one creates the tables, the other
    // waits for it and finds them.
    const std::string strClass = kLockClass;
    if (!pStore->Exec("SET client_min_messages = warning; BEGIN", strWhy) ||
        !CResult(pStore->Query("SELECT pg_advisory_xact_lock($1::int4, 0)", {&strClass}, strWhy)).get())
    {
        strError = FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str());
        return nullptr;
    }
    CResult meta(pStore->Query("SELECT to_regclass('history_meta') IS NOT NULL", {}, strWhy));
    if (!meta.get())
    {
        strError = FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str());
        return nullptr;
    }
    const bool bMeta = PQgetvalue(meta.get(), 0, 0)[0] == 't';
    int nVersion = -1;
    if (bMeta)
    {
        CResult version(pStore->Query("SELECT value FROM history_meta WHERE name = 'schema'", {}, strWhy));
        if (!version.get())
        {
            strError = FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str());
            return nullptr;
        }
        nVersion = PQntuples(version.get()) > 0 ? std::atoi(PQgetvalue(version.get(), 0, 0)) : 0;
    }
    if (nVersion == 0)
    {
        strError = FormatText(hist::kNotHistory, strShown.c_str(), hist::kNoHistoryTables);
        return nullptr;
    }
    if (nVersion > kHistorySchemaVersion)
    {
        strError = FormatText(hist::kNewerSchema, strShown.c_str(), nVersion, kHistorySchemaVersion);
        return nullptr;
    }
    if (nVersion < 0)
    {
        const std::string strCreate = std::string(kSchema) + "INSERT INTO history_meta VALUES('schema', '" +
                                      std::to_string(kHistorySchemaVersion) + "');";
        if (!pStore->Exec(strCreate.c_str(), strWhy))
        {
            strError = FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str());
            return nullptr;
        }
    }
    if (!pStore->Exec("COMMIT", strWhy))
    {
        strError = FormatText(hist::kOpenFailed, strShown.c_str(), strWhy.c_str());
        return nullptr;
    }
    return pStore;
}
