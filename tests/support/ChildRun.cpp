#include "tests/support/ChildRun.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    int nStatus = 0;
    while (waitpid(pid, &nStatus, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > tEnd)
        {
            kill(-pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}
