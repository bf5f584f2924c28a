#include "transport/RtuExchange.h"

#include <algorithm>
#include <cstring>

#include "transport/Channel.h"
#include "transport/RtuFrame.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

namespace {

std::string FaultText(RtuFault fault, int nAddress)
{
    switch (fault)
    {
    case RtuFault::Crc: return ttext::kCrcError;
    case RtuFault::Noise: return ttext::kNoise;
    case RtuFault::ForeignAddress: return FormatText(ttext::kForeignAddress, nAddress);
    case RtuFault::WrongFunction: return ttext::kWrongFunction;
    case RtuFault::Mismatch: return ttext::kMismatch;
    case RtuFault::None: break;
    }
    return {};
}

} // namespace

int CRtuExchange::ReplyTimeoutMs(const CChannel& channel, size_t nRequestLength, size_t nReplyLength,
                                 int nHardwareToutMs)
{
    // Given:    T = given + wire(request + reply)
    // Computed: T = wire(request + reply + 3.5) + margin
    // wire(n) = n characters x 10 bits / baud (0 on sockets). The given time is what the
    // device may keep silent before its reply; the reply's own time on the line is added
    // so a long reply at a low rate is never cut off. The 3.5 characters are the RTU gap
    // before the device answers; the margin covers its turnaround and the path (100 ms
    // for a direct line, 1500 ms through a modem pair or a network).
    const double dChars = static_cast<double>(nRequestLength + nReplyLength);
    if (nHardwareToutMs > 0)
        return nHardwareToutMs + channel.WireTimeMs(dChars);
    return channel.WireTimeMs(dChars + 3.5) + channel.ReplyMarginMs();
}

int32_t CRtuExchange::Run(const TransportExchangeParams& params, int nHardwareToutMs, std::string& strError)
{
    if (!params.pRequest || params.nRequestLen < 1 || !params.pReply || params.nReplyCapacity < 1 ||
        !params.pnReplyLen)
    {
        strError = ttext::kBadExchangeParams;
        return trBadParams;
    }
    *params.pnReplyLen = 0;
    if (params.nFraming != 0)
    {
        strError = FormatText(ttext::kBadFraming, params.nFraming);
        return trBadParams;
    }
    if (params.nAddress < 0 || params.nAddress > 247)
    {
        strError = FormatText(ttext::kBadAddress, params.nAddress);
        return trBadParams;
    }
    CRtuFrame frame;
    if (!frame.SetRequest(static_cast<uint8_t>(params.nAddress), params.pRequest,
                          static_cast<size_t>(params.nRequestLen)))
    {
        strError = params.nRequestLen < 5 || params.nRequestLen > static_cast<int32_t>(kMaxRtuFrame - 3)
                       ? std::string(ttext::kBadExchangeParams)
                       : FormatText(ttext::kBadFunction, params.pRequest[0]);
        return trBadParams;
    }
    if (frame.ExpectedReplyLength() > static_cast<size_t>(params.nReplyCapacity))
    {
        strError = FormatText(ttext::kReplyTooLong, static_cast<int>(frame.ExpectedReplyLength()),
                              params.nReplyCapacity);
        return trBadParams;
    }

    const std::vector<uint8_t>& request = frame.Request();
    const int nTimeoutMs = ReplyTimeoutMs(m_Channel, request.size(), frame.ExpectedReplyLength(), nHardwareToutMs);
    // The texts name the timeout as the user set it, or as computed.
    const int nShownMs = nHardwareToutMs > 0 ? nHardwareToutMs : nTimeoutMs;
    const int nAttempts = std::max(1, params.nAttempts);
    std::string strLastFailure;
    for (int nAttempt = 1; nAttempt <= nAttempts; ++nAttempt)
    {
        if (nAttempt > 1 && params.nPauseMs > 0 &&
            m_Abort.Sleep(TransportClock::now() + std::chrono::milliseconds(params.nPauseMs)) == WaitResult::Aborted)
        {
            strError = ttext::kStopped;
            return trAborted;
        }
        // A late reply to the previous attempt (or request) must not pass for this one.
        m_Channel.FlushInput();
        frame.ResetReply();
        IoStatus status = m_Channel.Send(request.data(), request.size(), strError);
        if (status == IoStatus::Aborted)
        {
            strError = ttext::kStopped;
            return trAborted;
        }
        if (status != IoStatus::Ok)
            return status == IoStatus::Broken ? trBroken : trFailed;
        m_Events.Sent(request.data(), request.size());
        // Address 0 is a broadcast: every device acts on it and none answers.
        if (params.nAddress == 0)
            return trOk;

        const auto deadline = TransportClock::now() + std::chrono::milliseconds(nTimeoutMs);
        for (;;)
        {
            uint8_t buffer[kMaxRtuFrame];
            size_t nReceived = 0;
            status = m_Channel.Receive(buffer, sizeof buffer, nReceived, deadline, strError);
            RtuState state = RtuState::NeedMore;
            if (status == IoStatus::Ok)
                state = frame.Feed(buffer, nReceived);
            if (state == RtuState::NeedMore && status == IoStatus::Ok)
                continue;
            if (state == RtuState::Complete)
            {
                m_Events.Received(frame.Received().data(), frame.Received().size());
                if (frame.ReplyLength() > static_cast<size_t>(params.nReplyCapacity))
                {
                    strError = FormatText(ttext::kReplyTooLong, static_cast<int>(frame.ReplyLength()),
                                          params.nReplyCapacity);
                    return trFailed;
                }
                std::memcpy(params.pReply, frame.Reply(), frame.ReplyLength());
                *params.pnReplyLen = static_cast<int32_t>(frame.ReplyLength());
                strError.clear();
                return trOk;
            }
            m_Events.Received(frame.Received().data(), frame.Received().size());
            if (status == IoStatus::Aborted)
            {
                strError = ttext::kStopped;
                return trAborted;
            }
            if (status != IoStatus::Timeout && status != IoStatus::Ok)
                return status == IoStatus::Broken ? trBroken : trFailed;
            break; // timeout, or a frame that is not the reply
        }
        if (status == IoStatus::Ok) // the attempt ended on a frame that is not the reply
            strLastFailure = FaultText(frame.FirstFault(), params.nAddress);
        else if (!frame.Received().empty())
            strLastFailure = FormatText(ttext::kPartialReply, static_cast<int>(frame.Received().size()),
                                        static_cast<int>(frame.ExpectedReplyLength()), nShownMs, nAttempts,
                                        AttemptsWord(nAttempts));
        else
            strLastFailure.clear();
    }
    if (strLastFailure.empty())
    {
        strError = FormatText(ttext::kNoReply, nShownMs, nAttempts, AttemptsWord(nAttempts));
        return trTimeout;
    }
    if (strLastFailure.find("тайм-аут") == std::string::npos)
        strLastFailure += FormatText(ttext::kAttemptsSuffix, nAttempts, AttemptsWord(nAttempts));
    strError = strLastFailure;
    return trFailed;
}
