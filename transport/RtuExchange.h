#pragma once
// One request and its reply over any channel: the attempts, the pause between them,
// the read timeout, and the checks that keep a damaged or foreign frame from ever
// being returned as the device's answer.

#include <string>

#include "link/Transport.h"

class CAbortSignal;
class CChannel;
class CTransportEvents;

class CRtuExchange
{
public:
    CRtuExchange(CChannel& channel, const CAbortSignal& abort, const CTransportEvents& events)
        : m_Channel(channel), m_Abort(abort), m_Events(events) {}

    // nHardwareToutMs: the read timeout of the open parameters (0: computed).
    // Returns a TransportResult; strError (UTF-8) says what went wrong.
    int32_t Run(const TransportExchangeParams& params, int nHardwareToutMs, std::string& strError);

    // The time allowed for a reply, from the moment the request is handed to the driver.
    static int ReplyTimeoutMs(const CChannel& channel, size_t nRequestLength, size_t nReplyLength,
                              int nHardwareToutMs);

private:
    CChannel& m_Channel;
    const CAbortSignal& m_Abort;
    const CTransportEvents& m_Events;
};
