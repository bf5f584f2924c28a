/*
 * Holds what the UDP and TCP channels share. Open parses the endpoint, drops any old socket and
 * leaves the connecting to the subclass's Connect. Send and Receive loop over nonblocking calls
 * and wait through m_Abort whenever the socket is not ready. ZeroReadIsClose, given by the
 * subclass, decides whether an empty read ends the connection and whether ECONNREFUSED is passed
 * over. Hard failures go through Broken; CanExchange then refuses every exchange until the next
 * Open clears m_bBroken.
 */
#include "transport/SocketChannel.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

bool CSocketChannel::ParseEndpoint(const char* pszAddress, int nPort, sockaddr_in& endpoint, std::string& strError)
{
    // A null address becomes empty, so it fails below and the text shows an empty address.
    const std::string strAddress = pszAddress ? pszAddress : "";
    endpoint = sockaddr_in{};
    endpoint.sin_family = AF_INET;
    // inet_pton takes only the four-number dotted form: no host names (no lookups),
    // no octal or short forms that inet_addr would guess at.
    if (strAddress.empty() || ::inet_pton(AF_INET, strAddress.c_str(), &endpoint.sin_addr) != 1)
    {
        strError = FormatText(ttext::kBadIp, strAddress.c_str());
        return false;
    }
    // Checked after the address, so a call with both wrong reports only the address.
    if (nPort < 1 || nPort > 65535)
    {
        strError = FormatText(ttext::kBadPort, nPort);
        return false;
    }
    // Network byte order: port 502 (0x01F6) is stored as the bytes 01 F6.
    endpoint.sin_port = htons(static_cast<uint16_t>(nPort));
    return true;
}

bool CSocketChannel::Open(const TransportOpenParams& params, std::string& strError)
{
    // Any earlier socket is closed first, so a failed reopen leaves the channel closed.
    Close(strError);
    if (!ParseEndpoint(params.pszInitOrIp, params.nPort, m_Endpoint, strError))
        return false;
    m_strEndpoint = std::string(params.pszInitOrIp) + ":" + std::to_string(params.nPort);
    m_bBroken = false;
    if (!Connect(params, strError))
    {
        // Closes a half-made socket, such as a TCP connect that timed out, so CanExchange reports
        // the channel as not open.
        m_Socket.Reset();
        return false;
    }
    return true;
}

bool CSocketChannel::Close(std::string&)
{
    m_Socket.Reset();
    return true;
}

bool CSocketChannel::CanExchange(std::string& strError) const
{
    if (!m_Socket.IsValid())
    {
        strError = ttext::kNotOpen;
        return false;
    }
    if (m_bBroken)
    {
        strError = FormatText(ttext::kConnectionLost, m_strEndpoint.c_str());
        return false;
    }
    return true;
}

bool CSocketChannel::FlushInput()
{
    uint8_t buffer[512];
    size_t nDropped = 0;
    ssize_t n = 0;
    // MSG_DONTWAIT keeps the drain from blocking: EAGAIN, any error or a zero read ends it with
    // true.
    while ((n = ::recv(m_Socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
    {
        nDropped += static_cast<size_t>(n);
        if (nDropped >= kMaxFlushBytes)
            return false; // a peer that never stops sending: the exchange settles it
    }
    return true;
}

IoStatus CSocketChannel::Broken(int32_t nCode, std::string strText, std::string& strError)
{
    m_bBroken = true;
    strError = std::move(strText);
    m_Events.Event(strError, nCode, false);
    return IoStatus::Broken;
}

IoStatus CSocketChannel::Send(const uint8_t* pBytes, size_t nCount, std::string& strError)
{
    // One deadline for the whole frame, not one per chunk.
    const auto deadline = TransportClock::now() + std::chrono::seconds(5);
    size_t nDone = 0;
    while (nDone < nCount)
    {
        // MSG_NOSIGNAL turns a write to a closed TCP peer into EPIPE instead of SIGPIPE; a partial
        // send just advances nDone.
        const ssize_t n = ::send(m_Socket.Get(), pBytes + nDone, nCount - nDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            nDone += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const WaitResult wait = m_Abort.Wait(m_Socket.Get(), POLLOUT, deadline);
            if (wait == WaitResult::Aborted)
                return IoStatus::Aborted;
            if (wait == WaitResult::Timeout)
            {
                // Not marked broken: a slow transfer leaves the channel usable for the next
                // exchange.
                strError = FormatText(ttext::kNetError, m_strEndpoint.c_str(), "тайм-аут передачи");
                return IoStatus::Timeout;
            }
            continue;
        }
        // Saved because formatting the text can change errno.
        const int nErrno = errno;
        // A refused datagram (ICMP port unreachable from an earlier one) is not a broken
        // connection: the device may come up; the next reply decides.
        if (nErrno == ECONNREFUSED && !ZeroReadIsClose())
            continue;
        return Broken(evNetworkError,
                      FormatText(ttext::kNetBroken, m_strEndpoint.c_str(), SystemErrorText(nErrno).c_str()), strError);
    }
    return IoStatus::Ok;
}

IoStatus CSocketChannel::Receive(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived,
                                 TransportClock::time_point deadline, std::string& strError)
{
    nReceived = 0;
    for (;;)
    {
        switch (m_Abort.Wait(m_Socket.Get(), POLLIN, deadline))
        {
        case WaitResult::Aborted:
            return IoStatus::Aborted;
        case WaitResult::Timeout:
            return IoStatus::Timeout;
        case WaitResult::Failed:
            strError = FormatText(ttext::kNetError, m_strEndpoint.c_str(), SystemErrorText(errno).c_str());
            return IoStatus::Failed;
        case WaitResult::Ready:
            break;
        }
        // A connected UDP socket takes datagrams only from the device's address and port.
        const ssize_t n = ::recv(m_Socket.Get(), pBuffer, nCapacity, MSG_DONTWAIT);
        // One recv per call: on TCP a frame may arrive in pieces, so the caller has to call again
        // for the rest.
        if (n > 0)
        {
            nReceived = static_cast<size_t>(n);
            return IoStatus::Ok;
        }
        if (n == 0)
        {
            // A TCP end of stream breaks the channel; an empty UDP datagram is skipped and the
            // wait goes on toward the same deadline.
            if (ZeroReadIsClose())
                return Broken(evPeerClosed, FormatText(ttext::kPeerClosed, m_strEndpoint.c_str()), strError);
            continue;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        if (errno == ECONNREFUSED && !ZeroReadIsClose())
            continue; // nobody listens there yet: the deadline will tell
        return Broken(evNetworkError,
                      FormatText(ttext::kNetBroken, m_strEndpoint.c_str(), SystemErrorText(errno).c_str()), strError);
    }
}
