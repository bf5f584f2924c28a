// The simulator's lines: stream frames in and their replies out on time, dropped
// lines, UDP datagrams, TCP clients accepted, and the log of each request.

#include "sim/SimServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/RtuResponder.h"
#include "sim/SimLog.h"
#include "sim/SimRandom.h"

namespace {

// Once this many TCP links of one corrector are open, AcceptTcp closes each new connection at
// once; the pty link never counts towards it.
constexpr size_t kMaxTcpClients = 16;

} // namespace

// Reads at most 1024 bytes per call and turns them into frames, handling every frame that
// completes. On end of input or a hard error only a TCP link is reported gone, so the pty link
// stays in the list after a read of zero.
void CSimServer::ReadStream(CStreamLink& link, int64_t nNowUs, bool& bGone)
{
    uint8_t buf[1024];
    const ssize_t n = ::read(link.Fd(), buf, sizeof(buf));
    if (n <= 0)
    {
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        bGone = link.IsTcp();
        return;
    }
    std::vector<uint8_t> data;
    if (CModemModel* pModem = link.Modem())
    {
        std::string strOut;
        // The modem model splits what came in: strOut is its own text and goes out at once, while
        // data holds the bytes that go on to framing.
        pModem->Feed(buf, static_cast<size_t>(n), nNowUs, strOut, data);
        link.Queue(nNowUs, strOut);
    }
    else
    {
        data.assign(buf, buf + n);
    }
    // Bytes that came before a silence end their frame, however late we notice it.
    RtuFrame frame;
    // The silence test runs before the new bytes are fed, so the gap is measured from the previous
    // byte to now. It is skipped when the modem passed nothing through.
    if (!data.empty() && link.Frames().TakeOnSilence(nNowUs, SilenceGapUs(link), frame))
        HandleStreamFrame(link, frame, nNowUs);
    link.Frames().Feed(data.data(), data.size(), nNowUs);
    // One read can complete several frames, and each is answered in turn.
    while (link.Frames().TakeFrame(frame))
        HandleStreamFrame(link, frame, nNowUs);
}

// Answers with the responder of the link's own corrector and logs the exchange. Any discard of
// buffered input happens before the reply is scheduled.
void CSimServer::HandleStreamFrame(CStreamLink& link, const RtuFrame& frame, int64_t nNowUs)
{
    const SimReply reply = ResponderOf(link).Handle(frame.bytes.data(), frame.bytes.size());
    LogRequest(link.Name(), frame.bytes.data(), frame.bytes.size(), reply);
    // Drops whatever the assembler still holds, including bytes of this same read not yet framed.
    if (reply.bDiscardInput)
        link.Frames().Clear();
    ScheduleReply(link, frame, reply, nNowUs);
}

// Works out when each reply byte goes out. Example with nCharUs 1000: an 8-byte request first seen
// at 0 and last at 5000 ends at max(5000, 8000) = 8000, and the reply may start at 11500.
void CSimServer::ScheduleReply(CStreamLink& link, const RtuFrame& frame, const SimReply& reply, int64_t nNowUs)
{
    if (!reply.bAnswer)
        return;
    // Behind a modem only a standing connection carries the reply.
    if (link.Modem() && !link.Modem()->Online())
        return;
    // A character time of 0 means no baud pacing, so the reply starts at nNowUs and goes out as
    // one chunk unless it is dribbled.
    const int64_t nCharUs = CharUs();
    int64_t nStartUs = nNowUs;
    if (nCharUs > 0)
    {
        // The request is on the line for a character time per byte; the reply starts
        // 3.5 characters after its end.
        const int64_t nEndUs =
            std::max(frame.nLastUs, frame.nFirstUs + nCharUs * static_cast<int64_t>(frame.bytes.size()));
        // Multiplying before dividing keeps the half character: 1000 * 7 / 2 = 3500.
        nStartUs = std::max(nStartUs, nEndUs + nCharUs * 7 / 2);
    }
    // The fault's delay is added first. The result is then held back to LineFreeUs, so a reply
    // never overlaps one already scheduled on this line.
    nStartUs = std::max(nStartUs + static_cast<int64_t>(reply.nDelayMs) * 1000, link.LineFreeUs());
    // The per-byte step is the larger of the character time and the fault's gap, and a negative
    // gap means none. For example, nCharUs 1000 and nGapMs 5 give 5000 µs.
    const int64_t nStepUs = std::max<int64_t>(nCharUs, reply.nGapMs >= 0 ? reply.nGapMs * 1000LL : 0);
    const bool bBytewise = nCharUs > 0 || reply.nGapMs >= 0;
    // A duplicated reply: the reply itself (noise before it left out) once more.
    std::vector<uint8_t> bytes = reply.frame;
    size_t nFirstCount = bytes.size();
    // The copy is appended only when its gap is non-negative and nCopyFrom lies inside the frame.
    // nFirstCount keeps the boundary between the reply and its copy.
    if (reply.nCopyGapMs >= 0 && reply.nCopyFrom < reply.frame.size())
        bytes.insert(bytes.end(), reply.frame.begin() + static_cast<std::ptrdiff_t>(reply.nCopyFrom),
                     reply.frame.end());
    const int64_t nCopyGapUs = std::max(reply.nCopyGapMs, 0) * 1000LL;
    const size_t nCount = bytes.size();
    if (!bBytewise)
    {
        // Only the last chunk queued carries the drop mark, so the first chunk carries it only
        // when there is no copy.
        link.Queue(nStartUs, bytes.data(), nFirstCount, reply.bDropAfter && nFirstCount == nCount);
        if (nFirstCount < nCount)
            link.Queue(nStartUs + nCopyGapUs, bytes.data() + nFirstCount, nCount - nFirstCount, reply.bDropAfter);
        // Unpaced output takes no line time, so the line is free from the start time, or from the
        // copy's due time.
        link.SetLineFreeUs(nStartUs + (nFirstCount < nCount ? nCopyGapUs : 0));
        return;
    }
    int64_t nDueUs = nStartUs;
    for (size_t i = 0; i < nCount; ++i)
    {
        // The copy gap is added on top of the normal step before the first copied byte.
        if (i == nFirstCount)
            nDueUs += nCopyGapUs;
        link.Queue(nDueUs, &bytes[i], 1, reply.bDropAfter && i + 1 == nCount);
        nDueUs += nStepUs;
    }
    // nDueUs is now one step past the last byte, which is when the line is free again.
    link.SetLineFreeUs(nDueUs);
}

// Handles a drop-line command. A TCP link is closed, and a modem link loses its carrier together
// with its pending output and partial input. A plain pty only logs the request.
void CSimServer::DropLine(CStreamLink& link, int64_t nNowUs, bool& bClose)
{
    if (link.IsTcp())
    {
        m_Log.Line(link.Name() + " connection dropped");
        bClose = true;
        return;
    }
    if (CModemModel* pModem = link.Modem())
    {
        std::string strOut;
        pModem->DropCarrier(strOut);
        // The queue is cleared before the modem's text is queued, so that text survives while the
        // replies still waiting are lost.
        link.DiscardOutput();
        link.Frames().Clear();
        link.Queue(nNowUs, strOut);
        m_Log.Line("pty carrier dropped");
        return;
    }
    m_Log.Line("pty: a plain line has nothing to drop");
}

// Each datagram is one whole request with no framing, answered by the main responder. There is no
// baud pacing, only the fault's delay. Receive errors and empty datagrams are ignored.
void CSimServer::ReadUdp(int64_t nNowUs)
{
    uint8_t buf[1024];
    sockaddr_in peer{};
    socklen_t nPeerLen = sizeof(peer);
    const ssize_t n = ::recvfrom(m_nUdpFd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&peer), &nPeerLen);
    if (n <= 0)
        return;
    const SimReply reply = m_Responder.Handle(buf, static_cast<size_t>(n));
    LogRequest("udp", buf, static_cast<size_t>(n), reply);
    if (!reply.bAnswer)
        return;
    const int64_t nStartUs = nNowUs + static_cast<int64_t>(reply.nDelayMs) * 1000;
    // A negative gap sends the reply as one datagram, plus the optional copy nCopyGapMs later.
    // Otherwise each byte goes alone: with a 2 ms gap, a 5-byte reply leaves at start, +2000 …
    // +8000 µs.
    if (reply.nGapMs < 0)
    {
        m_UdpOut.push_back({nStartUs, peer, reply.frame});
        if (reply.nCopyGapMs >= 0 && reply.nCopyFrom < reply.frame.size())
            m_UdpOut.push_back({nStartUs + reply.nCopyGapMs * 1000LL, peer,
                                std::vector<uint8_t>(reply.frame.begin() + static_cast<std::ptrdiff_t>(reply.nCopyFrom),
                                                     reply.frame.end())});
        return;
    }
    // Dribbled over UDP: every byte is a datagram of its own.
    for (size_t i = 0; i < reply.frame.size(); ++i)
        m_UdpOut.push_back({nStartUs + static_cast<int64_t>(i) * reply.nGapMs * 1000, peer, {reply.frame[i]}});
}

// Sorts the whole queue on each call, sends every datagram already due, then removes them. The
// result of sendto is not checked, so a failed send is removed too.
void CSimServer::FlushUdp(int64_t nNowUs)
{
    // Sent in due order; datagrams due at the same time keep their queue order.
    std::stable_sort(m_UdpOut.begin(), m_UdpOut.end(),
                     [](const Datagram& a, const Datagram& b) { return a.nDueUs < b.nDueUs; });
    // nSent ends as the length of the due prefix of the sorted queue.
    size_t nSent = 0;
    while (nSent < m_UdpOut.size() && m_UdpOut[nSent].nDueUs <= nNowUs)
    {
        const Datagram& d = m_UdpOut[nSent++];
        ::sendto(m_nUdpFd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.peer),
                 sizeof(d.peer));
    }
    m_UdpOut.erase(m_UdpOut.begin(), m_UdpOut.begin() + static_cast<std::ptrdiff_t>(nSent));
}

// nCorrector says which corrector the accepting listener belongs to. The tcp#N serial counts
// across all correctors and is never reused.
void CSimServer::AcceptTcp(int nListenFd, int nCorrector)
{
    const int nFd = ::accept4(nListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (nFd < 0)
        return;
    // The pty's link is in the list too, when there is one: count only the TCP clients
    // of this corrector.
    if (std::count_if(m_Links.begin(), m_Links.end(), [&](const auto& pLink) {
            return pLink->IsTcp() && pLink->Corrector() == nCorrector;
        }) >= static_cast<std::ptrdiff_t>(kMaxTcpClients))
    {
        ::close(nFd);
        return;
    }
    // TCP_NODELAY lets each small chunk queued byte by byte leave at its own due time, instead of
    // being held and merged with later ones.
    const int nOne = 1;
    ::setsockopt(nFd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
    m_Links.push_back(std::make_unique<CStreamLink>(nFd, "tcp#" + std::to_string(++m_nTcpSerial), true, nullptr));
    m_Links.back()->SetCorrector(nCorrector);
    m_Log.Line(m_Links.back()->Name() + " connected");
}

// Builds one log line from the channel, the request hex, then the reply hex or "no reply", then
// any note. It returns before building anything when the log is off.
void CSimServer::LogRequest(const std::string& strChannel, const uint8_t* pIn, size_t nIn, const SimReply& reply)
{
    if (!m_Log.Enabled())
        return;
    std::string strLine = strChannel + " RX " + HexBytes(pIn, nIn);
    if (reply.bAnswer)
        strLine += " | TX " + HexBytes(reply.frame.data(), reply.frame.size());
    else
        strLine += " | no reply";
    if (!reply.strNote.empty())
        strLine += " | " + reply.strNote;
    m_Log.Line(strLine);
}
