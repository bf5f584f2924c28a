/*
 * Passes transfers and events on to the sink when one is set: empty transfers are dropped, texts
 * are converted to code page 1251, and the modem flag becomes 1 or 0.
 */
#include "transport/TransportEvents.h"

#include "platform/Cp1251.h"
#include "platform/Transport.h"

void CTransportEvents::Sent(const uint8_t* pBytes, size_t nCount) const
{
    if (m_pSink && nCount > 0)
        m_pSink->OnSend(pBytes, static_cast<int32_t>(nCount));
}

void CTransportEvents::Received(const uint8_t* pBytes, size_t nCount) const
{
    if (m_pSink && nCount > 0)
        m_pSink->OnReceive(pBytes, static_cast<int32_t>(nCount));
}

void CTransportEvents::Event(const std::string& strText, int32_t nCode, bool bModemConnected) const
{
    if (m_pSink)
        m_pSink->OnEvent(Utf8ToCp1251(strText).c_str(), nCode, bModemConnected ? 1 : 0);
}
