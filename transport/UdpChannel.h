#pragma once
// Kind 2: RTU frames in UDP datagrams, one frame per datagram, to the device's address
// and port. The socket is connected, so replies from anyone else never reach us.

#include "transport/SocketChannel.h"

class CUdpChannel : public CSocketChannel
{
public:
    using CSocketChannel::CSocketChannel;

protected:
    bool Connect(const TransportOpenParams& params, std::string& strError) override;
    bool ZeroReadIsClose() const override { return false; }
};
