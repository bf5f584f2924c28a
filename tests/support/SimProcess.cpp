/*
 * Spawns the simulator with its standard input and output on two pipes and reads its start lines
 * until READY, keeping the pty path and ports they name. ReadLine keeps raw bytes from the child's
 * output in m_strBuffer and hands out one line per call, so bytes read past one line wait for the
 * next call. Start and Command both read through ReadLine. Stop closes the input pipe, ends and
 * reaps the child, then closes the output pipe. Start calls Stop first, so one object can be
 * started again.
 */
#include "tests/support/SimProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/WaitFor.h"

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

// Steady clock, so deadlines are not moved by changes to the wall clock.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CSimProcess::~CSimProcess()
{
    Stop();
}

std::string CSimProcess::BinaryPath()
{
    return std::string(KVELMAR_BIN_DIR) + "/corrector-sim";
}

bool CSimProcess::Start(const std::vector<std::string>& args, int nTimeoutMs)
{
    // Stop first: a child from an earlier Start is ended and its pipes closed before the fields
    // are reset.
    Stop();
    m_strError.clear();
    m_StartLines.clear();
    m_strBuffer.clear();
    m_strPtyPath.clear();
    m_nTcpPort = m_nUdpPort = m_nControlPort = -1;

    int aIn[2], aOut[2];
    // O_CLOEXEC keeps these ends out of other spawned programs; dup2 onto 0 and 1 makes copies
    // without that flag, so the child still keeps them.
    if (::pipe2(aIn, O_CLOEXEC) != 0)
    {
        m_strError = "pipe failed";
        return false;
    }
    if (::pipe2(aOut, O_CLOEXEC) != 0)
    {
        ::close(aIn[0]);
        ::close(aIn[1]);
        m_strError = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end of aIn becomes the child's stdin and the write end of aOut its stdout.
    posix_spawn_file_actions_adddup2(&actions, aIn[0], 0);
    posix_spawn_file_actions_adddup2(&actions, aOut[1], 1);
    const std::string strBinary = BinaryPath();
    std::vector<char*> argv;
    // The pointers into strBinary and args stay valid through posix_spawn, since both outlive the
    // call.
    argv.push_back(const_cast<char*>(strBinary.c_str()));
    // Should this process die without Stop, the closed pipe ends the simulator too.
    static char s_szExitOnEof[] = "--exit-on-eof";
    argv.push_back(s_szExitOnEof);
    for (const std::string& strArg : args)
        argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    pid_t nPid = -1;
    // posix_spawn returns an error number instead of setting errno, hence strerror(nRc) below.
    const int nRc = posix_spawn(&nPid, strBinary.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent then closes the ends the child uses; otherwise reads would never see EOF when the
    // child exits, and closing m_nToChild would not give the child EOF on stdin.
    posix_spawn_file_actions_destroy(&actions);
    ::close(aIn[0]);
    ::close(aOut[1]);
    if (nRc != 0)
    {
        ::close(aIn[1]);
        ::close(aOut[0]);
        m_strError = "cannot start " + strBinary + ": " + std::strerror(nRc);
        return false;
    }
    m_nPid = nPid;
    m_nToChild = aIn[1];
    m_nFromChild = aOut[0];

    // One deadline covers all start lines, not each line: with the default 30000 ms, the whole
    // handshake must finish within 30 s.
    const int64_t nDeadline = NowMs() + nTimeoutMs;
    std::string strLine;
    while (true)
    {
        const int64_t nLeft = nDeadline - NowMs();
        if (nLeft <= 0 || !ReadLine(strLine, static_cast<int>(nLeft)))
        {
            m_strError = "corrector-sim did not get ready (" + strBinary + ")";
            Stop();
            return false;
        }
        // READY itself is not kept in m_StartLines.
        if (strLine == "READY")
            return true;
        m_StartLines.push_back(strLine);
        std::istringstream in(strLine);
        std::string strKind, strFirst;
        int nPort = -1;
        in >> strKind >> strFirst >> nPort;
        if (strKind == "PTY")
            m_strPtyPath = strFirst;
        else if (strKind == "TCP")
            m_nTcpPort = nPort;
        else if (strKind == "UDP")
            m_nUdpPort = nPort;
        else if (strKind == "CONTROL")
            m_nControlPort = nPort;
    }
}

// A complete line already buffered is returned even after the pipe has closed. The '\n' is
// dropped, and a last fragment without one is never returned.
bool CSimProcess::ReadLine(std::string& strLine, int nTimeoutMs)
{
    const int64_t nDeadline = NowMs() + nTimeoutMs;
    while (true)
    {
        const size_t nEol = m_strBuffer.find('\n');
        if (nEol != std::string::npos)
        {
            strLine = m_strBuffer.substr(0, nEol);
            m_strBuffer.erase(0, nEol + 1);
            return true;
        }
        if (m_nFromChild < 0)
            return false;
        const int64_t nLeft = nDeadline - NowMs();
        if (nLeft <= 0)
            return false;
        pollfd pfd{m_nFromChild, POLLIN, 0};
        // poll waits only for the time still left; after EINTR the loop recomputes nLeft against
        // the same deadline.
        const int nReady = ::poll(&pfd, 1, static_cast<int>(nLeft));
        if (nReady < 0 && errno == EINTR)
            continue;
        // Zero means the wait timed out.
        if (nReady <= 0)
            return false;
        char buf[512];
        const ssize_t n = ::read(m_nFromChild, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the simulator has gone
        m_strBuffer.append(buf, static_cast<size_t>(n));
    }
}

// The loop handles partial writes. Empty if there is no child or a write fails.
std::string CSimProcess::Command(const std::string& strLine, int nTimeoutMs)
{
    if (m_nToChild < 0)
        return {};
    const std::string strOut = strLine + "\n";
    size_t nDone = 0;
    while (nDone < strOut.size())
    {
        const ssize_t n = ::write(m_nToChild, strOut.data() + nDone, strOut.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        nDone += static_cast<size_t>(n);
    }
    std::string strAnswer;
    return ReadLine(strAnswer, nTimeoutMs) ? strAnswer : std::string();
}

void CSimProcess::Stop()
{
    // Closing stdin first lets a simulator started with --exit-on-eof end by itself.
    if (m_nToChild >= 0)
        ::close(m_nToChild);
    m_nToChild = -1;
    if (m_nPid > 0)
    {
        ::kill(m_nPid, SIGTERM);
        bool bReaped = false;
        // Polls waitpid without blocking for up to 5 s. bReaped stays true once set, because a
        // later waitpid on the reaped pid no longer returns it and WaitFor checks the condition
        // once more at the end. ECHILD counts as reaped.
        WaitFor(
            [&] {
                const pid_t n = ::waitpid(m_nPid, nullptr, WNOHANG);
                return bReaped = bReaped || n == m_nPid || (n < 0 && errno == ECHILD);
            },
            std::chrono::seconds(5));
        if (!bReaped)
        {
            ::kill(m_nPid, SIGKILL);
            // After SIGKILL a blocking waitpid reaps the child, retried only on EINTR.
            while (::waitpid(m_nPid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }
        m_nPid = -1;
    }
    // The output pipe is closed last, after the child is gone; all fields end at -1, so calling
    // Stop again does nothing.
    if (m_nFromChild >= 0)
        ::close(m_nFromChild);
    m_nFromChild = -1;
}
