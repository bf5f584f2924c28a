#include "transport/RtuExchange.h"

#include <algorithm>
#include <cstring>

#include "platform/FormatText.h"
#include "transport/Channel.h"
#include "transport/RtuFrame.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

namespace {

std::string FaultText(RtuFault fault, int nAddress)
{
    switch (fault)
    {
    case RtuFault::Crc:
        return ttext::kCrcError;
    case RtuFault::Noise:
        return ttext::kNoise;
    case RtuFault::ForeignAddress:
        return FormatText(ttext::kForeignAddress, nAddress);
    case RtuFault::WrongFunction:
        return ttext::kWrongFunction;
    case RtuFault::Mismatch:
        return ttext::kMismatch;
    case RtuFault::WrongCount:
        return ttext::kWrongCount;
    case RtuFault::Partial:
    case RtuFault::None:
        break;
    }
    return {};
}

// Only keeps the arithmetic in range; no real line waits an hour for a reply.
constexpr int64_t kMaxGivenToutMs = 3600 * 1000;
// How long past the pause a line may go on sending before the attempt is given up
// without sending, in reply time-outs.
constexpr int64_t kSettleLimit = 4;

// How long the line must stay quiet after a reply before it is taken. On a serial line
// one and a half characters: a frame sent right behind it starts within one, and longer
// than that a gap ends a frame anyway (a later frame still arrives before the next
// request's reply can, and spoils that one instead). On a socket a short time that
// covers a gateway sending a reply twice.
constexpr double kQuietChars = 1.5;
constexpr int64_t kMinQuietUs = 1000;
constexpr int64_t kSocketQuietUs = 20000;
// The least a line is drained after a doubtful reply.
constexpr int64_t kMinDoubtQuietMs = 50;

std::chrono::microseconds QuietAfterReply(const CChannel& channel)
{
    // The wire time of a thousand times the characters, in ms, is theirs in us.
    const int64_t nWireUs = channel.WireTimeMs(kQuietChars * 1000.0);
    return std::chrono::microseconds(nWireUs > 0 ? std::max(nWireUs, kMinQuietUs) : kSocketQuietUs);
}

// A modem's result line ("NO CARRIER" after a hang-up): capitals, spaces, CR and LF.
bool IsModemText(const std::vector<uint8_t>& bytes)
{
    return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) {
        return b == '\r' || b == '\n' || b == ' ' || (b >= 'A' && b <= 'Z');
    });
}

// Extra bytes that may still grow into whole replies to other reads: they start with
// our address and the function asked, and no more came than a frame holds.
bool MayBeOtherReplies(const CRtuFrame& frame)
{
    const std::vector<uint8_t>& extra = frame.Extra();
    return frame.ExtraCount() == extra.size() && extra.size() < kMaxRtuFrame && extra.size() >= 1 &&
           extra[0] == frame.Reply()[0] && (extra.size() < 2 || extra[1] == frame.Reply()[1]);
}

// A corrector that answers "busy" (exception 6) is asked again like one that did not answer.
constexpr uint8_t kExceptionBusy = 6;

int ShownMs(int64_t nMs)
{
    return static_cast<int>(std::min<int64_t>(nMs, INT32_MAX));
}

// What a wait that ended neither with data nor with its time up makes of the exchange.
int32_t EndedWait(IoStatus status, std::string& strError)
{
    switch (status)
    {
    case IoStatus::Aborted:
        strError = ttext::kStopped;
        return trAborted;
    case IoStatus::Broken:
        return trBroken;
    case IoStatus::Ok:
    case IoStatus::Timeout:
    case IoStatus::Failed:
        break;
    }
    return trFailed;
}

} // namespace

int64_t CRtuExchange::ReplyTimeoutMs(const CChannel& channel, size_t nRequestLength, size_t nReplyLength,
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
        return std::min<int64_t>(nHardwareToutMs, kMaxGivenToutMs) + channel.WireTimeMs(dChars);
    return static_cast<int64_t>(channel.WireTimeMs(dChars + 3.5)) + channel.ReplyMarginMs();
}

IoStatus CRtuExchange::AwaitQuiet(CRtuFrame& frame, TransportClock::time_point deadline, bool& bBroken,
                                  std::string& strError)
{
    bBroken = false;
    const auto quiet = QuietAfterReply(m_Channel);
    // Copies of the reply may go on for a while, but not past the attempt's own time.
    const auto limit = std::max(deadline, TransportClock::now()) + quiet;
    auto quietUntil = TransportClock::now() + quiet;
    for (;;)
    {
        uint8_t buffer[kMaxRtuFrame];
        size_t nReceived = 0;
        const IoStatus status =
            m_Channel.Receive(buffer, sizeof buffer, nReceived, std::min(quietUntil, limit), strError);
        // A connection that closes right behind a whole reply has still delivered it; the
        // break is the next request's to report.
        if (status == IoStatus::Timeout || status == IoStatus::Broken)
        {
            bBroken = status == IoStatus::Broken;
            return IoStatus::Ok;
        }
        if (status != IoStatus::Ok)
            return status;
        frame.Feed(buffer, nReceived);
        // A modem's own words may still end in a hang-up, and a late copy of an earlier
        // read's reply is told apart once whole; anything else settles it.
        if (frame.ExtraDiffers() && !IsModemText(frame.Extra()) && !MayBeOtherReplies(frame))
            return IoStatus::Ok;
        quietUntil = TransportClock::now() + quiet;
        if (quietUntil > limit && !frame.ExtraAreCopies())
            return IoStatus::Ok;
    }
}

int32_t CRtuExchange::TakeReply(const uint8_t* pReply, size_t nLength, const TransportExchangeParams& params,
                                std::string& strError)
{
    if (nLength > static_cast<size_t>(params.nReplyCapacity))
    {
        strError = FormatText(ttext::kReplyTooLong, static_cast<int>(nLength), params.nReplyCapacity);
        return trFailed;
    }
    std::memcpy(params.pReply, pReply, nLength);
    *params.pnReplyLen = static_cast<int32_t>(nLength);
    strError.clear();
    return trOk;
}

IoStatus CRtuExchange::Settle(int64_t nPauseMs, int64_t nQuietMs, std::string& strError)
{
    // A reply that missed its attempt may still be on the way. It must not be taken for
    // the answer to the next request, so after the pause the line has to stay quiet for a
    // whole reply time-out; whatever comes meanwhile is read and dropped. A line that
    // never goes quiet (a flood) gives up after a bounded time.
    const auto pauseEnd = TransportClock::now() + std::chrono::milliseconds(std::max<int64_t>(nPauseMs, 0));
    const auto limit = pauseEnd + std::chrono::milliseconds(kSettleLimit * nQuietMs);
    auto quietUntil = pauseEnd + std::chrono::milliseconds(nQuietMs);
    size_t nShown = 0;
    for (;;)
    {
        uint8_t buffer[512];
        size_t nReceived = 0;
        const IoStatus status =
            m_Channel.Receive(buffer, sizeof buffer, nReceived, std::min(quietUntil, limit), strError);
        if (status == IoStatus::Timeout)
            return quietUntil <= limit ? IoStatus::Ok : IoStatus::Timeout;
        if (status != IoStatus::Ok)
            return status;
        if (nShown < kMaxRtuShown)
        {
            const size_t nShow = std::min(nReceived, kMaxRtuShown - nShown);
            m_Events.Received(buffer, nShow);
            nShown += nShow;
        }
        quietUntil = std::max(quietUntil, TransportClock::now() + std::chrono::milliseconds(nQuietMs));
    }
}

int32_t CRtuExchange::Run(const TransportExchangeParams& params, int nHardwareToutMs, std::string& strError)
{
    if (!params.pRequest || params.nRequestLen < 1 || !params.pReply || params.nReplyCapacity < 1 || !params.pnReplyLen)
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
        strError =
            FormatText(ttext::kReplyTooLong, static_cast<int>(frame.ExpectedReplyLength()), params.nReplyCapacity);
        return trBadParams;
    }

    const std::vector<uint8_t>& request = frame.Request();
    const int64_t nTimeoutMs = ReplyTimeoutMs(m_Channel, request.size(), frame.ExpectedReplyLength(), nHardwareToutMs);
    // The texts name the timeout as the user set it, or as computed.
    const int nShownMs = nHardwareToutMs > 0 ? nHardwareToutMs : ShownMs(nTimeoutMs);
    const int nAttempts = std::max(1, params.nAttempts);
    // Why the last attempt failed; a reply that timed out half-way names the attempts itself.
    std::string strLastFailure;
    bool bLastNamesAttempts = false;
    // After a doubtful reply the line only has to go quiet for a while longer than a
    // reply took, not for a whole time-out: a frame that still comes later answers
    // another request and the framing skips it for its length (the request layer never
    // asks two requests in a row for replies of the same length).
    bool bDoubt = false;
    int64_t nDoubtQuietMs = nTimeoutMs;
    for (int nAttempt = 1; nAttempt <= nAttempts; ++nAttempt)
    {
        // Before the first attempt a plain flush drops stray bytes; after an attempt that
        // failed (here or in the call before) the line must go quiet first.
        if (nAttempt > 1 || params.nSettleFirst != 0 || m_Channel.Unsettled() || !m_Channel.FlushInput())
        {
            const IoStatus settled = bDoubt ? Settle(0, nDoubtQuietMs, strError)
                                            : Settle(nAttempt > 1 ? params.nPauseMs : 0, nTimeoutMs, strError);
            bDoubt = false;
            if (settled == IoStatus::Timeout)
            {
                m_Channel.SetUnsettled(true);
                strLastFailure = ttext::kLineNotQuiet;
                bLastNamesAttempts = false;
                continue;
            }
            if (settled != IoStatus::Ok)
                return EndedWait(settled, strError);
            m_Channel.SetUnsettled(false);
        }
        frame.ResetReply();
        // From here until a good reply, an answer may be under way.
        m_Channel.SetUnsettled(true);
        IoStatus status = m_Channel.Send(request.data(), request.size(), strError);
        if (status != IoStatus::Ok)
            return EndedWait(status, strError);
        m_Events.Sent(request.data(), request.size());
        // Address 0 is a broadcast: every device acts on it and none answers.
        if (params.nAddress == 0)
        {
            m_Channel.SetUnsettled(false);
            return trOk;
        }

        const auto sentAt = TransportClock::now();
        const auto deadline = sentAt + std::chrono::milliseconds(nTimeoutMs);
        RtuState state = RtuState::NeedMore;
        for (;;)
        {
            uint8_t buffer[kMaxRtuFrame];
            size_t nReceived = 0;
            // The deadline holds however much keeps arriving: a wait past it times out.
            status = m_Channel.Receive(buffer, sizeof buffer, nReceived, deadline, strError);
            if (status != IoStatus::Ok)
                break;
            state = frame.Feed(buffer, nReceived);
            if (state != RtuState::NeedMore)
                break;
        }
        bool bBroken = false;
        const auto replyAt = TransportClock::now();
        if (status == IoStatus::Ok && state == RtuState::Complete)
            status = AwaitQuiet(frame, deadline, bBroken, strError);
        m_Events.Received(frame.Received().data(), frame.Received().size());
        if (status == IoStatus::Ok && state == RtuState::Complete)
        {
            // The connection ended right behind the reply (a modem saying so first):
            // the reply stands, the break is the next request's to report.
            const bool bHungUp = bBroken && (frame.ExtraCount() == 0 || IsModemText(frame.Extra()));
            if (frame.ExtraCount() > 0 && !frame.ExtraAreCopies() && !frame.ExtraAreOtherReplies() && !bHungUp)
            {
                // One request, one reply: a second frame of this length or stray bytes
                // right behind it leave open which request it answers. The line settles
                // for twice the time this reply took, the request goes again.
                strLastFailure = ttext::kDoubtfulReply;
                bLastNamesAttempts = false;
                bDoubt = true;
                const int64_t nTookMs = std::chrono::duration_cast<std::chrono::milliseconds>(replyAt - sentAt).count();
                nDoubtQuietMs = std::min(nTimeoutMs, std::max<int64_t>(2 * nTookMs, kMinDoubtQuietMs));
                continue;
            }
            const uint8_t* pReply = frame.Reply();
            if ((pReply[1] & 0x80) != 0 && frame.ReplyLength() >= 3 && pReply[2] == kExceptionBusy &&
                nAttempt < nAttempts)
            {
                strLastFailure = ttext::kDeviceBusy;
                bLastNamesAttempts = false;
                continue;
            }
            // After a repeated request the reply to an earlier attempt may still come:
            // the next request waits for a quiet line first.
            m_Channel.SetUnsettled(nAttempt > 1);
            return TakeReply(frame.Reply(), frame.ReplyLength(), params, strError);
        }
        if (status == IoStatus::Ok && state == RtuState::Damaged)
        {
            strLastFailure = FaultText(RtuFault::Crc, params.nAddress);
            bLastNamesAttempts = false;
            continue;
        }
        if ((status == IoStatus::Timeout || status == IoStatus::Broken) && frame.Fault() == RtuFault::WrongCount)
        {
            // Only a sound frame of another length came: handed on whole, so the program
            // names both counts (or, having widened the read, asks again as it was).
            const std::vector<uint8_t>& wrong = frame.WrongCountFrame();
            return TakeReply(wrong.data(), wrong.size(), params, strError);
        }
        if (status != IoStatus::Timeout)
            return EndedWait(status, strError);
        const RtuFault fault = frame.Fault();
        bLastNamesAttempts = fault == RtuFault::Partial;
        if (fault == RtuFault::Partial)
            strLastFailure =
                FormatText(ttext::kPartialReply, static_cast<int>(frame.PartialLength()),
                           static_cast<int>(frame.ExpectedReplyLength()), nShownMs, nAttempts, AttemptsWord(nAttempts));
        else
            strLastFailure = FaultText(fault, params.nAddress);
    }
    if (strLastFailure.empty())
    {
        strError = FormatText(ttext::kNoReply, nShownMs, nAttempts, AttemptsWord(nAttempts));
        return trTimeout;
    }
    if (!bLastNamesAttempts)
        strLastFailure += FormatText(ttext::kAttemptsSuffix, nAttempts, AttemptsWord(nAttempts));
    strError = strLastFailure;
    return trFailed;
}
