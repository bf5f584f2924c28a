#pragma once
// Kind 5: RTU frames over a TCP connection to the device's address and port (a
// serial-to-Ethernet converter or the corrector's own interface).

#include "transport/SocketChannel.h"

class CTcpChannel : public CSocketChannel
{
public:
    using CSocketChannel::CSocketChannel;

protected:
    bool Connect(const TransportOpenParams& params, std::string& strError) override;
    bool ZeroReadIsClose() const override { return true; }
};
