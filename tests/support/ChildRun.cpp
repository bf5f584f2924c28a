/*
 * Runs child programs for end-to-end tests. RunWithin forks, puts the child in its own process
 * group, adds the environment entries and execs it. It then polls waitpid every 50 ms until the
 * child ends or the time runs out.
 */
#include "tests/support/ChildRun.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/WaitFor.h"

bool HaveXvfb()
{
    return access("/usr/bin/xvfb-run", X_OK) == 0 && access("/usr/bin/Xvfb", X_OK) == 0;
}

int RunWithin(const std::vector<std::string>& args, const std::vector<std::string>& env, int nSeconds)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        for (const std::string& str : env)
            putenv(const_cast<char*>(str.c_str()));
        std::vector<char*> argv;
        for (const std::string& str : args)
            argv.push_back(const_cast<char*>(str.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int nStatus = 0;
    bool bEnded = false;
    if (!WaitFor([&] { return bEnded = bEnded || waitpid(pid, &nStatus, WNOHANG) != 0; },
                 std::chrono::seconds(nSeconds), std::chrono::milliseconds(50)))
    {
        // The negative pid sends SIGKILL to the whole group made by setpgid, so programs the child
        // started die too, before the child is reaped.
        kill(-pid, SIGKILL);
        waitpid(pid, &nStatus, 0);
        return -1;
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}
