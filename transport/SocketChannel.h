#pragma once
// What the UDP and TCP channels share: the device's IPv4 endpoint, a connected socket,
// RTU frames sent and received as they are. Each kind connects in its own way.

#include <netinet/in.h>

#include "transport/Channel.h"
#include "transport/UniqueFd.h"

class CSocketChannel : public CChannel
{
public:
    using CChannel::CChannel;

    bool Open(const TransportOpenParams& params, std::string& strError) override;
    bool Close(std::string& strError) override;
    bool CanExchange(std::string& strError) const override;
    bool FlushInput() override;
    IoStatus Send(const uint8_t* pBytes, size_t nCount, std::string& strError) override;
    IoStatus Receive(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived, TransportClock::time_point deadline,
                     std::string& strError) override;
    int WireTimeMs(double) const override { return 0; }
    // A network round trip, including slow mobile links.
    int ReplyMarginMs() const override { return 1500; }

    // Strict dotted IPv4 ("192.168.0.10") and a port 1-65535.
    static bool ParseEndpoint(const char* pszAddress, int nPort, sockaddr_in& endpoint, std::string& strError);

protected:
    // Creates and connects m_Socket to m_Endpoint.
    virtual bool Connect(const TransportOpenParams& params, std::string& strError) = 0;
    // A zero-length receive: the end of a TCP stream, an empty datagram on UDP.
    virtual bool ZeroReadIsClose() const = 0;

    IoStatus Broken(int32_t nCode, std::string strText, std::string& strError);

    CUniqueFd m_Socket;
    sockaddr_in m_Endpoint{};
    std::string m_strEndpoint; // "address:port" for the texts
    bool m_bBroken = false;
};
