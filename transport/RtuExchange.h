#pragma once
// One request and its reply over any channel: the attempts, the pause between them,
// the read timeout, and the checks that keep a damaged or foreign frame from ever
// being returned as the device's answer.

#include <cstdint>
#include <string>

#include "platform/Transport.h"
#include "transport/AbortSignal.h"

class CAbortSignal;
class CRtuFrame;
class CChannel;
enum class IoStatus;
class CTransportEvents;

class CRtuExchange
{
public:
    CRtuExchange(CChannel& channel, const CAbortSignal& abort, const CTransportEvents& events)
        : m_Channel(channel), m_Abort(abort), m_Events(events)
    {
    }

    // nHardwareToutMs: the read timeout of the open parameters (0: computed).
    // Returns a TransportResult; strError (UTF-8) says what went wrong.
    int32_t Run(const TransportExchangeParams& params, int nHardwareToutMs, std::string& strError);

    // The time allowed for a reply, from the moment the request is handed to the driver.
    static int64_t ReplyTimeoutMs(const CChannel& channel, size_t nRequestLength, size_t nReplyLength,
                                  int nHardwareToutMs);

private:
    // Reads and drops until the pause has passed and the line has then been quiet for
    // nQuietMs. Timeout: it never went quiet within a bounded time.
    IoStatus Settle(int64_t nPauseMs, int64_t nQuietMs, std::string& strError);
    // After a reply: listens until the line has been quiet for a short time, feeding what
    // comes to the frame (which tells copies of the reply from anything else).
    // bBroken: the connection ended meanwhile.
    IoStatus AwaitQuiet(CRtuFrame& frame, TransportClock::time_point deadline, bool& bBroken, std::string& strError);
    static int32_t TakeReply(const uint8_t* pReply, size_t nLength, const TransportExchangeParams& params,
                             std::string& strError);

    CChannel& m_Channel;
    const CAbortSignal& m_Abort;
    const CTransportEvents& m_Events;
};
