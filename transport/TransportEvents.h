#pragma once
// The sink of the program as the channels see it: texts go in as UTF-8 and reach the
// sink in code page 1251. A missing sink is allowed (nothing is reported then).

#include <cstddef>
#include <cstdint>
#include <string>

class ITransportSink;

// Codes of OnEvent: 0 and 7 report progress, 1-5 a broken connection.
enum TransportEventCode : int32_t
{
    evProgress = 0,      // shown to the user for a moment
    evCarrierLost = 1,   // the modem pair lost the carrier
    evPeerClosed = 2,    // the device side closed the TCP connection
    evLineGone = 3,      // the serial device went away (unplugged adapter, closed pty)
    evNetworkError = 4,  // the socket failed (reset, unreachable)
    evQuietProgress = 7, // progress without a pause
};

class CTransportEvents
{
public:
    void SetSink(ITransportSink* pSink) { m_pSink = pSink; }

    void Sent(const uint8_t* pBytes, size_t nCount) const;
    void Received(const uint8_t* pBytes, size_t nCount) const;
    void Event(const std::string& strText, int32_t nCode, bool bModemConnected) const;

private:
    ITransportSink* m_pSink = nullptr;
};
