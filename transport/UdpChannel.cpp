/*
 * Opens the UDP kind. Connecting a datagram socket only fixes its peer and sends nothing, so it
 * succeeds whether or not the device is there, and no connect timeout is applied.
 */
#include "transport/UdpChannel.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

bool CUdpChannel::Connect(const TransportOpenParams&, std::string& strError)
{
    m_Socket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_Socket.IsValid() ||
        ::connect(m_Socket.Get(), reinterpret_cast<const sockaddr*>(&m_Endpoint), sizeof m_Endpoint) != 0)
    {
        strError = FormatText(ttext::kConnectFailed, m_strEndpoint.c_str(), SystemErrorText(errno).c_str());
        return false;
    }
    m_Events.Event(FormatText(ttext::kConnected, m_strEndpoint.c_str()), evQuietProgress, false);
    return true;
}
