// A PostgreSQL server that comes and goes under a collector: a session ended by the
// server, a restart, a crash, a lock that times out. Each merge after the fault is
// stored once the server is back, none twice, and a failed start of a transaction
// leaves none open behind it.

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <chrono>
#include <thread>

#include "history/History.h"
#include "tests/support/PgCluster.h"
#include "tests/support/SyntheticImages.h"

namespace {

// Waits until the server has no session left on the database (it ended ours).
bool NoSessionsOn(CPgCluster& cluster, const std::string& strDatabase, std::chrono::seconds wait)
{
    const auto tEnd = std::chrono::steady_clock::now() + wait;
    const std::string strCheck = "DO $$ BEGIN IF (SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                                 strDatabase + "') > 0 THEN RAISE EXCEPTION 'busy'; END IF; END $$";
    while (std::chrono::steady_clock::now() < tEnd)
    {
        if (cluster.Psql("postgres", strCheck))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(HistoryServer, MergesGoOnWhenTheServerComesBack)
{
    CPgCluster cluster;
    if (cluster.Missing())
        GTEST_SKIP() << cluster.Why();
    ASSERT_TRUE(cluster.Running()) << cluster.Why();
    const std::string strUrl = cluster.CreateDatabase("comes_and_goes");
    ASSERT_FALSE(strUrl.empty());
    // A held lock gives up after a moment instead of waiting for ever.
    ASSERT_TRUE(cluster.Psql("postgres", "ALTER DATABASE comes_and_goes SET lock_timeout = '300ms'"));
    std::string strError;
    auto pHistory = OpenHistory(strUrl, strError);
    ASSERT_TRUE(pHistory) << strError;

    std::vector<std::string> notices;
    SetHistoryLog([&](const std::string& strLine) { notices.push_back(strLine); });
    int nDays = 10;
    auto merge = [&](HistoryMergeResult& result) {
        ++nDays;
        return pHistory->Merge(ReadingFromImage(synth::Image("00000042", nDays), "Узел", "Прибор"), result, strError);
    };
    HistoryMergeResult result;
    ASSERT_TRUE(merge(result)) << strError;

    struct Fault
    {
        const char* pszName;
        std::function<bool()> cause;
    };
    const Fault faults[] = {
        // An idle session takes the new setting with a command after the reload has
        // reached it: merges until the server ends the session once it is idle.
        {"idle session ended",
         [&] {
             if (!cluster.Psql("postgres", "ALTER SYSTEM SET idle_session_timeout = '200ms'") ||
                 !cluster.Psql("postgres", "SELECT pg_reload_conf()"))
                 return false;
             bool bEnded = false;
             for (int i = 0; i < 30 && !bEnded; ++i)
             {
                 HistoryMergeResult before;
                 if (!merge(before))
                     return false;
                 bEnded = NoSessionsOn(cluster, "comes_and_goes", std::chrono::seconds(2));
             }
             return bEnded && cluster.Psql("postgres", "ALTER SYSTEM RESET idle_session_timeout") &&
                    cluster.Psql("postgres", "SELECT pg_reload_conf()");
         }},
        {"restart", [&] { return cluster.Stop("fast") && cluster.Start(); }},
        {"crash", [&] { return cluster.Stop("immediate") && cluster.Start(); }},
    };
    for (const Fault& fault : faults)
    {
        SCOPED_TRACE(fault.pszName);
        ASSERT_TRUE(fault.cause());
        ASSERT_TRUE(merge(result)) << strError;
        // One day, three events and the reading: what is new, once.
        EXPECT_EQ(result.nNew, 1 + 1 + 3);
    }

    // Another holds the corrector's lock: the merge fails at its start and leaves no
    // aborted transaction behind; once the lock is free the next one goes through.
    PGconn* pHolder = PQconnectdb(strUrl.c_str());
    ASSERT_EQ(PQstatus(pHolder), CONNECTION_OK);
    PQclear(PQexec(pHolder, "SELECT pg_advisory_lock(19275, hashtext('00000042'))"));
    EXPECT_FALSE(merge(result));
    EXPECT_NE(strError.find("lock"), std::string::npos) << strError;
    PQfinish(pHolder);
    --nDays;
    ASSERT_TRUE(merge(result)) << strError;
    EXPECT_EQ(result.nNew, 1 + 1 + 3);

    std::vector<ArchiveRecord> days;
    ASSERT_TRUE(pHistory->QueryArchive("00000042", HistoryKind::Daily, DeviceStamp{1, 1, 0, 0},
                                       DeviceStamp{31, 12, 99, 0}, days, strError));
    EXPECT_EQ(days.size(), static_cast<size_t>(nDays));
    // What the server said on the way came as the program's own lines, not raw.
    SetHistoryLog(nullptr);
    for (const std::string& strLine : notices)
        EXPECT_EQ(strLine.rfind("история: ", 0), 0u) << strLine;
}

} // namespace
