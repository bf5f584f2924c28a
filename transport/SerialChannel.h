/*
 * Holds the open line and a flag that records that the line has reported it is gone.
 */
#pragma once
// Kind 0: a direct serial line (or a pty, or a USB adapter) to the corrector.

#include "transport/Channel.h"
#include "transport/SerialLine.h"

class CSerialChannel : public CChannel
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
    int WireTimeMs(double dChars) const override;
    int ReplyMarginMs() const override;

private:
    void LineGone(const std::string& strText);

    CSerialLine m_Line;
    // Set by LineGone; only Open clears it, and while it is set CanExchange fails with the
    // port-gone text naming the line's path.
    bool m_bGone = false;
};
