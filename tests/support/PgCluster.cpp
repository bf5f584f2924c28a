/*
 * Runs a throwaway PostgreSQL server for tests. The constructor checks for the binaries, makes a
 * temporary directory, gives it to the postgres user when running as root, runs initdb and starts
 * the server. Start, Stop, Psql and CreateDatabase each go through Run, which forks, execs one
 * server tool and returns its exit status. m_bRunning follows the last successful start or stop,
 * and the destructor stops a running server before m_pDir removes the directory. Constructor and
 * Start failures leave their reason in m_strWhy; only absent binaries set m_bMissing.
 */
#include "tests/support/PgCluster.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
// With listen_addresses empty, the port only names the Unix socket file in the cluster directory.
// Psql and the URL from CreateDatabase must use the same value.
constexpr const char* kPort = "54329";

} // namespace

CPgCluster::CPgCluster(bool bDurable) : m_strBinDir(kBinDir)
{
    if (access((m_strBinDir + "/initdb").c_str(), X_OK) != 0 || access((m_strBinDir + "/pg_ctl").c_str(), X_OK) != 0)
    {
        m_bMissing = true;
        m_strWhy =
            "PostgreSQL 15 server binaries not found in " + m_strBinDir + " (tools/install-deps.sh installs them)";
        return;
    }
    // As root, Run wraps every tool in runuser for the postgres user and changes into the cluster
    // directory first.
    m_bRoot = geteuid() == 0;
    m_pDir = std::make_unique<CTempDir>("kvelmar-pg");
    if (m_pDir->Path().empty())
    {
        m_strWhy = "cannot make a temporary directory";
        return;
    }
    m_strDir = m_pDir->Path();
    if (m_bRoot)
    {
        passwd user{};
        passwd* pUser = nullptr;
        char szBuffer[4096];
        if (getpwnam_r("postgres", &user, szBuffer, sizeof(szBuffer), &pUser) != 0 || !pUser ||
            chown(m_strDir.c_str(), pUser->pw_uid, pUser->pw_gid) != 0)
        {
            m_strWhy = "no postgres user to run the server as";
            return;
        }
    }
    const std::string strData = m_strDir + "/data";
    // Trust authentication lets psql and the history code connect as postgres without a password.
    if (Run("initdb", {"-D", strData, "-U", "postgres", "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"}) != 0)
    {
        m_strWhy = "initdb failed";
        return;
    }
    // Only the socket in our own directory: no TCP port, nothing shared with the machine.
    m_strOptions = "-k " + m_strDir + " -c listen_addresses='' -p " + kPort + (bDurable ? "" : " -c fsync=off");
    // The result is not checked here: a failed start shows as Running() false, with the reason
    // from Start.
    Start();
}

bool CPgCluster::Start()
{
    if (Run("pg_ctl", {"-D", m_strDir + "/data", "-l", m_strDir + "/server.log", "-w", "-t", "120", "-o", m_strOptions,
                       "start"}) != 0)
    {
        m_strWhy = "pg_ctl start failed (see " + m_strDir + "/server.log)";
        return false;
    }
    m_bRunning = true;
    return true;
}

bool CPgCluster::Stop(const std::string& strMode)
{
    if (Run("pg_ctl", {"-D", m_strDir + "/data", "-m", strMode, "-w", "-t", "120", "stop"}) != 0)
        return false;
    m_bRunning = false;
    return true;
}

CPgCluster::~CPgCluster()
{
    if (m_bRunning)
        Run("pg_ctl", {"-D", m_strDir + "/data", "-m", "immediate", "-w", "stop"});
    // The directory goes with m_pDir, once the server has stopped.
}

int CPgCluster::Run(const std::string& strProgram, const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    if (m_bRoot)
        argv = {"runuser", "-u", "postgres", "--"};
    argv.push_back(m_strBinDir + "/" + strProgram);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    // raw points into the strings of argv, so argv must stay unchanged until execvp has run.
    for (std::string& strArg : argv)
        raw.push_back(strArg.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        // The server's chatter stays out of the test's output; pg_ctl has its own log.
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(126);
        if (m_bRoot && chdir(m_strDir.c_str()) != 0)
            _exit(126);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    int nStatus = 0;
    // A wait interrupted by a signal is retried; any other failure returns -1.
    while (waitpid(pid, &nStatus, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

bool CPgCluster::Psql(const std::string& strDatabase, const std::string& strSql)
{
    // ON_ERROR_STOP makes a failing SQL statement give psql a nonzero exit, so the call returns
    // false. A stopped server returns false without running psql.
    return m_bRunning && Run("psql", {"-h", m_strDir, "-p", kPort, "-U", "postgres", "-d", strDatabase, "-v",
                                      "ON_ERROR_STOP=1", "-q", "-c", strSql}) == 0;
}

std::string CPgCluster::CreateDatabase(const std::string& strName)
{
    if (!Psql("postgres", "CREATE DATABASE \"" + strName + "\""))
        return {};
    return "postgresql:///" + strName + "?host=" + m_strDir + "&port=" + kPort + "&user=postgres";
}

CPgCluster& SharedPgCluster()
{
    // Built on first call without durable writes, and destroyed, with its server stopped, at
    // program exit.
    static CPgCluster cluster;
    return cluster;
}
