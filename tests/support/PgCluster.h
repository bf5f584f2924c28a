#pragma once
// A private PostgreSQL 15 server for the history tests: a cluster made with initdb in a
// temporary directory, listening on a Unix socket there only (no TCP port), stopped and
// removed at the end. As root (CI) the server runs as the "postgres" user, since initdb
// refuses root.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

class CPgCluster
{
public:
    // bDurable: the server syncs its writes as in production (a benchmark); tests run
    // without, for speed.
    explicit CPgCluster(bool bDurable = false);
    ~CPgCluster();
    CPgCluster(const CPgCluster&) = delete;
    CPgCluster& operator=(const CPgCluster&) = delete;

    // False with the reason in Why() when the server binaries are absent or it did not start.
    bool Running() const { return m_bRunning; }
    // True when the server binaries are missing: a test skips then, and only then.
    bool Missing() const { return m_bMissing; }
    const std::string& Why() const { return m_strWhy; }

    // A new empty database on this server; its URL for OpenHistory, empty on failure.
    std::string CreateDatabase(const std::string& strName);
    // Runs one SQL command in the database through psql; true when it succeeded.
    bool Psql(const std::string& strDatabase, const std::string& strSql);
    // pg_ctl stop -m MODE (smart, fast, immediate) and start again, waiting for each.
    bool Stop(const std::string& strMode);
    bool Start();

private:
    int Run(const std::string& strProgram, const std::vector<std::string>& args);

    std::unique_ptr<CTempDir> m_pDir;
    std::string m_strDir;
    std::string m_strBinDir;
    std::string m_strOptions;
    bool m_bRoot = false;
    bool m_bRunning = false;
    bool m_bMissing = false;
    std::string m_strWhy;
};

// One cluster for the whole test program, started on first use.
CPgCluster& SharedPgCluster();
