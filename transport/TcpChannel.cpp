/*
 * Connects the TCP kind without blocking. The connect is started, its completion is awaited
 * through the abort signal within the configured timeout, and the outcome is read from SO_ERROR.
 * Quiet progress events come before and after the attempt.
 */
#include "transport/TcpChannel.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

bool CTcpChannel::Connect(const TransportOpenParams& params, std::string& strError)
{
    m_Events.Event(FormatText(ttext::kConnecting, m_strEndpoint.c_str()), evQuietProgress, false);
    // Nonblocking, so connect returns EINPROGRESS and the wait stays breakable by the abort
    // signal.
    m_Socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_Socket.IsValid())
    {
        strError = FormatText(ttext::kConnectFailed, m_strEndpoint.c_str(), SystemErrorText(errno).c_str());
        return false;
    }
    // Frames are small and each waits for its reply: send them at once.
    const int nOn = 1;
    ::setsockopt(m_Socket.Get(), IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);

    // An immediate success also passes through the wait, which finds a connected socket writable
    // at once.
    if (::connect(m_Socket.Get(), reinterpret_cast<const sockaddr*>(&m_Endpoint), sizeof m_Endpoint) != 0 &&
        errno != EINPROGRESS)
    {
        strError = FormatText(ttext::kConnectFailed, m_strEndpoint.c_str(), SystemErrorText(errno).c_str());
        return false;
    }
    // Zero or negative means the default: nConnectTout 10 waits 10 s, 0 waits 25 s, and the same
    // number goes into the timeout text.
    const int nSeconds = params.nConnectTout > 0 ? params.nConnectTout : 25;
    switch (m_Abort.Wait(m_Socket.Get(), POLLOUT, TransportClock::now() + std::chrono::seconds(nSeconds)))
    {
    case WaitResult::Aborted:
        strError = ttext::kStopped;
        return false;
    case WaitResult::Timeout:
        strError = FormatText(ttext::kConnectTimeout, m_strEndpoint.c_str(), nSeconds);
        return false;
    case WaitResult::Failed:
        strError = FormatText(ttext::kConnectFailed, m_strEndpoint.c_str(), SystemErrorText(errno).c_str());
        return false;
    case WaitResult::Ready:
        break;
    }
    // A refused or unreachable connect also makes the socket writable, so SO_ERROR decides; if
    // getsockopt itself fails, its errno is reported.
    int nError = 0;
    socklen_t nLength = sizeof nError;
    if (::getsockopt(m_Socket.Get(), SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
        nError = errno;
    if (nError != 0)
    {
        strError = FormatText(ttext::kConnectFailed, m_strEndpoint.c_str(), SystemErrorText(nError).c_str());
        return false;
    }
    m_Events.Event(FormatText(ttext::kConnected, m_strEndpoint.c_str()), evQuietProgress, false);
    return true;
}
