#pragma once
// Kind 1: a Hayes modem on a serial line dials the corrector's modem; once CONNECT has
// come, RTU frames pass through the modem pair. The connection stands until Close or
// until the carrier is lost.

#include "transport/Channel.h"
#include "transport/HayesModem.h"
#include "transport/SerialLine.h"

class CModemChannel : public CChannel
{
public:
    CModemChannel(const CAbortSignal& abort, CTransportEvents& events);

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
    bool Dial(const std::string& strPhone, const TransportOpenParams& params, std::string& strError);
    IoStatus CarrierLost(std::string& strError);
    IoStatus LineGone(std::string& strError);
    void WatchForNoCarrier(const uint8_t* pBytes, size_t nCount);
    bool CarrierGone() const;

    CSerialLine m_Line;
    CHayesModem m_Modem;
    bool m_bConnected = false;
    bool m_bDcdWatched = false;    // the line showed a carrier at CONNECT, so its loss counts
    std::string m_strTail;         // the last received characters, to spot "NO CARRIER"
    bool m_bNoCarrierSeen = false; // spotted; acted on at the next send or receive
};
