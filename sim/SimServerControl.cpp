// The simulator's commands: from the control socket's clients and from standard input,
// heard by every corrector of a range.

#include "sim/SimServer.h"

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/CorrectorModel.h"

namespace {

constexpr size_t kMaxControlClients = 8;
constexpr size_t kMaxControlLine = 1024;

} // namespace

std::string CSimServer::Execute(const std::string& strLine, bool bTrusted)
{
    std::string strAnswer = m_Control.Execute(strLine, bTrusted);
    if (m_Range.empty())
        return strAnswer;
    // Every corrector of the range hears the command too (but for a dump, which would
    // write one file over and over); the first refusal is the answer, and the request
    // counts are added up.
    const size_t nStart = strLine.find_first_not_of(" \t");
    const std::string strCmd = nStart == std::string::npos ? std::string() : strLine.substr(nStart);
    if (strCmd.rfind("dump", 0) == 0)
        return strAnswer;
    const bool bCount = strCmd.rfind("requests", 0) == 0;
    uint64_t nTotal = bCount ? m_Model.Requests() : 0;
    for (RangeCorrector& corrector : m_Range)
    {
        const std::string strOne = corrector.pControl->Execute(strLine, bTrusted);
        if (strOne.rfind("ERR", 0) == 0 && strAnswer.rfind("ERR", 0) != 0)
            strAnswer = strOne;
        nTotal += bCount ? corrector.pModel->Requests() : 0;
    }
    if (bCount && strAnswer.rfind("OK", 0) == 0)
        strAnswer = "OK " + std::to_string(nTotal);
    return strAnswer;
}

void CSimServer::AcceptControl()
{
    const int nFd = ::accept4(m_nControlFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (nFd < 0)
        return;
    if (m_Controls.size() >= kMaxControlClients)
    {
        ::close(nFd);
        return;
    }
    m_Controls.push_back({nFd, {}});
}

void CSimServer::ReadControl(ControlClient& client, bool& bGone)
{
    char buf[512];
    const ssize_t n = ::read(client.nFd, buf, sizeof(buf));
    if (n <= 0)
    {
        bGone = !(n < 0 && (errno == EAGAIN || errno == EINTR));
        return;
    }
    client.strInput.append(buf, static_cast<size_t>(n));
    size_t nEol = 0;
    while ((nEol = client.strInput.find('\n')) != std::string::npos)
    {
        const std::string strAnswer = Execute(client.strInput.substr(0, nEol), false) + "\n";
        client.strInput.erase(0, nEol + 1);
        // Answers are short; a client that does not read them is dropped.
        if (::send(client.nFd, strAnswer.data(), strAnswer.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(strAnswer.size()))
        {
            bGone = true;
            return;
        }
    }
    if (client.strInput.size() > kMaxControlLine)
        bGone = true;
}

void CSimServer::ReadStdin()
{
    char buf[512];
    const ssize_t n = ::read(0, buf, sizeof(buf));
    if (n <= 0)
    {
        if (!(n < 0 && (errno == EAGAIN || errno == EINTR)))
        {
            // End of input: keep serving, unless whoever started us wants us gone with it.
            m_bStdinOpen = false;
            m_Runtime.bQuit = m_Options.bExitOnEof;
        }
        return;
    }
    m_strStdin.append(buf, static_cast<size_t>(n));
    size_t nEol = 0;
    while ((nEol = m_strStdin.find('\n')) != std::string::npos)
    {
        const std::string strLine = m_strStdin.substr(0, nEol);
        m_strStdin.erase(0, nEol + 1);
        if (strLine.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::printf("%s\n", Execute(strLine, true).c_str());
        std::fflush(stdout);
    }
    if (m_strStdin.size() > kMaxControlLine)
        m_strStdin.clear();
}
