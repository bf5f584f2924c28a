/*
 * Gives value-parameterized history tests one location to open on the chosen back end. SetUp runs
 * first and either builds an SQLite path in the test's temporary directory or creates a fresh
 * database on the shared PostgreSQL cluster, skipping the test when that cluster is missing. Open
 * then passes the location to OpenHistory. BackendName turns the parameter into the suffix of each
 * test's name.
 */
#pragma once
// The history tests run on both back ends: an SQLite file in a temporary directory, or a
// new database on the private PostgreSQL server of the test program.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "history/History.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"

enum class Backend
{
    Sqlite,
    Postgres,
};

class HistoryBackendTest : public ::testing::TestWithParam<Backend>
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
            // The counter is static and atomic, so every Postgres test in one process gets its own
            // database name: c1, c2, c3 and so on.
            static std::atomic<int> nDatabases{0};
            m_strDatabase = "c" + std::to_string(++nDatabases);
            m_strLocation = cluster.CreateDatabase(m_strDatabase);
            ASSERT_FALSE(m_strLocation.empty());
        }
        else
        {
            ASSERT_FALSE(m_Dir.Path().empty());
            m_strLocation = m_Dir.Path() + "/history.sqlite";
        }
    }

    std::unique_ptr<IHistory> Open(HistoryAccess access = HistoryAccess::Write)
    {
        std::string strError;
        auto pHistory = OpenHistory(m_strLocation, strError, access);
        // This is EXPECT rather than ASSERT because gtest's fatal assertions need a void function.
        // The test continues and receives a null pointer, with the error message already printed.
        EXPECT_TRUE(pHistory) << strError;
        return pHistory;
    }

    CTempDir m_Dir;
    std::string m_strDatabase;
    std::string m_strLocation;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}
