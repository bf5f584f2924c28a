#pragma once
// Kind 4: the remote modem, connected to the serial line for the moment, receives its
// initialisation string and must answer OK. It carries no requests.

#include "transport/Channel.h"
#include "transport/HayesModem.h"
#include "transport/SerialLine.h"

class CRemoteInitChannel : public CChannel
{
public:
    CRemoteInitChannel(const CAbortSignal& abort, CTransportEvents& events);

    bool Open(const TransportOpenParams& params, std::string& strError) override;
    bool Close(std::string& strError) override;
    bool CanExchange(std::string& strError) const override;
    bool FlushInput() override { return true; }
    IoStatus Send(const uint8_t* pBytes, size_t nCount, std::string& strError) override;
    IoStatus Receive(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived, TransportClock::time_point deadline,
                     std::string& strError) override;
    int WireTimeMs(double dChars) const override;
    int ReplyMarginMs() const override { return 0; }

private:
    CSerialLine m_Line;
    CHayesModem m_Modem;
};
