#include "sim/SimServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/FileUtil.h"
#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/RtuResponder.h"
#include "sim/SimLog.h"
#include "sim/SimRandom.h"

namespace {

int g_aSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    const ssize_t n = ::write(g_aSignalPipe[1], &c, 1);
    (void)n;
}

void SetNonBlocking(int nFd)
{
    ::fcntl(nFd, F_SETFL, ::fcntl(nFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(nFd, F_SETFD, FD_CLOEXEC);
}

constexpr size_t kMaxControlClients = 8;
constexpr size_t kMaxTcpClients = 16;
constexpr size_t kMaxControlLine = 1024;
constexpr int64_t kMaxWaitUs = 100000; // the clock moves at least ten times a second

} // namespace

CSimServer::CSimServer(const SimOptions& options, CCorrectorModel& model, CFaultPlan& faults, CRtuResponder& responder,
                       CSimLog& log)
    : m_Options(options), m_Model(model), m_Faults(faults), m_Responder(responder), m_Log(log),
      m_Control(model, faults, m_Runtime)
{
    m_Runtime.dTimeScale = options.dTimeScale;
}

CSimServer::~CSimServer()
{
    m_Links.clear();
    for (int nFd : {m_nPtySlaveFd, m_nTcpFd, m_nUdpFd, m_nControlFd})
        if (nFd >= 0)
            ::close(nFd);
    for (const ControlClient& client : m_Controls)
        ::close(client.nFd);
    for (const RangeCorrector& corrector : m_Range)
        if (corrector.nFd >= 0)
            ::close(corrector.nFd);
}

bool CSimServer::OpenRange(std::string& strError)
{
    const int nCount = m_Options.nTcpLast - m_Options.nTcpFirst + 1;
    m_Range.resize(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
    {
        RangeCorrector& corrector = m_Range[static_cast<size_t>(i)];
        CorrectorConfig config = m_Options.corrector;
        config.nSeed += static_cast<uint64_t>(i) + 1; // the main corrector has the seed itself
        corrector.pModel = std::make_unique<CCorrectorModel>(config);
        corrector.pFaults = std::make_unique<CFaultPlan>();
        std::string strIgnored;
        for (const std::string& strSpec : m_Options.faults)
            corrector.pFaults->Add(strSpec, strIgnored);
        corrector.pFaults->SetLatencyMs(m_Options.nLatencyMs);
        corrector.pFaults->SetRunRefusal(m_Options.runRefusal);
        corrector.pResponder = std::make_unique<CRtuResponder>(*corrector.pModel, *corrector.pFaults, config.nSeed);
        corrector.pControl = std::make_unique<CSimControl>(*corrector.pModel, *corrector.pFaults, m_Runtime);
        int nBound = 0;
        if ((corrector.nFd = OpenSocket(SOCK_STREAM, m_Options.strBind, m_Options.nTcpFirst + i, nBound, strError)) < 0)
            return false;
    }
    return true;
}

CRtuResponder& CSimServer::ResponderOf(const CStreamLink& link)
{
    return link.Corrector() < 0 ? m_Responder : *m_Range[static_cast<size_t>(link.Corrector())].pResponder;
}

std::string CSimServer::Execute(const std::string& strLine, bool bTrusted)
{
    std::string strAnswer = m_Control.Execute(strLine, bTrusted);
    if (m_Range.empty())
        return strAnswer;
    // Every corrector of the range hears the command too (but for a dump, which would
    // write one file over and over); the first refusal is the answer, and the request
    // counts are added up.
    const size_t nStart = strLine.find_first_not_of(" \t");
    const std::string strCmd = nStart == std::string::npos ? std::string() : strLine.substr(nStart);
    if (strCmd.rfind("dump", 0) == 0)
        return strAnswer;
    const bool bCount = strCmd.rfind("requests", 0) == 0;
    uint64_t nTotal = bCount ? m_Model.Requests() : 0;
    for (RangeCorrector& corrector : m_Range)
    {
        const std::string strOne = corrector.pControl->Execute(strLine, bTrusted);
        if (strOne.rfind("ERR", 0) == 0 && strAnswer.rfind("ERR", 0) != 0)
            strAnswer = strOne;
        nTotal += bCount ? corrector.pModel->Requests() : 0;
    }
    if (bCount && strAnswer.rfind("OK", 0) == 0)
        strAnswer = "OK " + std::to_string(nTotal);
    return strAnswer;
}

int64_t CSimServer::CharUs() const
{
    return m_Options.nBaud > 0 ? 10000000LL / m_Options.nBaud : 0;
}

int64_t CSimServer::SilenceGapUs(const CStreamLink& link) const
{
    // On a line a request ends with a silence of 3.5 characters; a loaded machine can
    // pause a writer longer than that, so never less than 30 ms. TCP has no such
    // timing at all (a request can be split and held back by the stack's own
    // delays), so there a request is given up only after half a second.
    if (link.IsTcp())
        return 500000;
    return std::max<int64_t>(30000, CharUs() * 7 / 2);
}

bool CSimServer::OpenPty(std::string& strPath, std::string& strError)
{
    const int nMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (nMaster < 0 || ::grantpt(nMaster) != 0 || ::unlockpt(nMaster) != 0)
    {
        strError = std::string("cannot create a pseudo-terminal: ") + SystemErrorText(errno);
        if (nMaster >= 0)
            ::close(nMaster);
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(nMaster, name, sizeof(name)) != 0)
    {
        strError = "cannot name the pseudo-terminal";
        ::close(nMaster);
        return false;
    }
    strPath = name;
    // Our own handle on the slave keeps the pair alive between clients and puts the
    // line into raw mode before anybody opens it.
    m_nPtySlaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nPtySlaveFd >= 0)
    {
        termios tio{};
        if (::tcgetattr(m_nPtySlaveFd, &tio) == 0)
        {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_nPtySlaveFd, TCSANOW, &tio);
        }
    }
    SetNonBlocking(nMaster);
    std::unique_ptr<CModemModel> pModem;
    if (m_Options.bModem)
    {
        ModemOptions modem = m_Options.modem;
        modem.nBaud = m_Options.nBaud > 0 ? m_Options.nBaud : 9600;
        pModem = std::make_unique<CModemModel>(modem);
    }
    m_Links.insert(m_Links.begin(), std::make_unique<CStreamLink>(nMaster, "pty", false, std::move(pModem)));
    return true;
}

int CSimServer::OpenSocket(int nType, const std::string& strBind, int nPort, int& nBoundPort, std::string& strError)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    if (::inet_pton(AF_INET, strBind.c_str(), &addr.sin_addr) != 1)
    {
        strError = "bad bind address " + strBind;
        return -1;
    }
    const int nFd = ::socket(AF_INET, nType | SOCK_CLOEXEC, 0);
    if (nFd < 0)
    {
        strError = std::string("socket: ") + SystemErrorText(errno);
        return -1;
    }
    const int nOne = 1;
    ::setsockopt(nFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));
    if (::bind(nFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        (nType == SOCK_STREAM && ::listen(nFd, 8) != 0))
    {
        strError = "cannot listen on " + strBind + ":" + std::to_string(nPort) + ": " + SystemErrorText(errno);
        ::close(nFd);
        return -1;
    }
    socklen_t nLen = sizeof(addr);
    ::getsockname(nFd, reinterpret_cast<sockaddr*>(&addr), &nLen);
    nBoundPort = ntohs(addr.sin_port);
    SetNonBlocking(nFd);
    return nFd;
}

bool CSimServer::Start(std::vector<std::string>& lines, std::string& strError)
{
    if (::pipe2(g_aSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        strError = "pipe failed";
        return false;
    }
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (m_Options.bPty)
    {
        std::string strPath;
        if (!OpenPty(strPath, strError))
            return false;
        lines.push_back("PTY " + strPath);
    }
    int nPort = 0;
    if (m_Options.nTcpPort >= 0)
    {
        if ((m_nTcpFd = OpenSocket(SOCK_STREAM, m_Options.strBind, m_Options.nTcpPort, nPort, strError)) < 0)
            return false;
        lines.push_back("TCP " + m_Options.strBind + " " + std::to_string(nPort));
    }
    if (m_Options.nUdpPort >= 0)
    {
        if ((m_nUdpFd = OpenSocket(SOCK_DGRAM, m_Options.strBind, m_Options.nUdpPort, nPort, strError)) < 0)
            return false;
        lines.push_back("UDP " + m_Options.strBind + " " + std::to_string(nPort));
    }
    if (m_Options.nControlPort >= 0)
    {
        if ((m_nControlFd =
                 OpenSocket(SOCK_STREAM, m_Options.strControlBind, m_Options.nControlPort, nPort, strError)) < 0)
            return false;
        lines.push_back("CONTROL " + m_Options.strControlBind + " " + std::to_string(nPort));
    }
    if (m_Options.nTcpFirst > 0)
    {
        if (!OpenRange(strError))
            return false;
        lines.push_back("TCP-RANGE " + m_Options.strBind + " " + std::to_string(m_Options.nTcpFirst) + " " +
                        std::to_string(m_Options.nTcpLast));
    }
    return true;
}

void CSimServer::Run()
{
    int64_t nLastUs = MonotonicUs();
    int64_t nNextNoiseUs = 0;
    CSimRandom noise(0x5eed);
    std::vector<pollfd> fds;
    while (!m_Runtime.bQuit)
    {
        int64_t nNowUs = MonotonicUs();
        const double dElapsed = static_cast<double>(nNowUs - nLastUs) / 1e6 * m_Runtime.dTimeScale;
        m_Model.Advance(dElapsed);
        for (RangeCorrector& corrector : m_Range)
            corrector.pModel->Advance(dElapsed);
        nLastUs = nNowUs;

        // A noisy line: a stray byte on every stream line (behind a modem, only while
        // connected) at every period, between frames or inside one.
        const int64_t nNoiseUs = static_cast<int64_t>(m_Runtime.nNoiseMs) * 1000;
        if (nNoiseUs <= 0)
            nNextNoiseUs = 0;
        else if (nNextNoiseUs == 0 || nNextNoiseUs > nNowUs + nNoiseUs)
            nNextNoiseUs = nNowUs + nNoiseUs;
        else if (nNowUs >= nNextNoiseUs)
        {
            for (const auto& pLink : m_Links)
            {
                if (pLink->Modem() && !pLink->Modem()->Online())
                    continue;
                const auto nByte = static_cast<uint8_t>(noise.Next());
                pLink->Queue(nNowUs, &nByte, 1);
            }
            nNextNoiseUs = nNowUs + nNoiseUs;
        }

        // Work that comes with time: silences that end requests, modem results, output.
        for (size_t i = 0; i < m_Links.size();)
        {
            CStreamLink& link = *m_Links[i];
            RtuFrame frame;
            if (link.Frames().TakeOnSilence(nNowUs, SilenceGapUs(link), frame))
                HandleStreamFrame(link, frame, nNowUs);
            if (CModemModel* pModem = link.Modem())
            {
                std::string strOut;
                pModem->Tick(nNowUs, strOut);
                link.Queue(nNowUs, strOut);
            }
            bool bDrop = false, bClose = false;
            if (!link.Flush(nNowUs, bDrop))
                bClose = true;
            else if (bDrop)
                DropLine(link, nNowUs, bClose);
            if (bClose && link.IsTcp())
            {
                m_Links.erase(m_Links.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
        FlushUdp(nNowUs);

        int64_t nWakeUs = nNowUs + kMaxWaitUs;
        for (const auto& pLink : m_Links)
        {
            for (int64_t t : {pLink->NextDue(), pLink->Frames().SilenceDeadline(SilenceGapUs(*pLink)),
                              pLink->Modem() ? pLink->Modem()->NextDeadline() : 0})
                if (t > 0)
                    nWakeUs = std::min(nWakeUs, t);
        }
        for (const Datagram& d : m_UdpOut)
            nWakeUs = std::min(nWakeUs, d.nDueUs);
        if (nNextNoiseUs > 0)
            nWakeUs = std::min(nWakeUs, nNextNoiseUs);

        fds.clear();
        fds.push_back({g_aSignalPipe[0], POLLIN, 0});
        fds.push_back({m_bStdinOpen ? 0 : -1, POLLIN, 0});
        fds.push_back({m_nTcpFd, POLLIN, 0});
        fds.push_back({m_nUdpFd, POLLIN, 0});
        fds.push_back({m_nControlFd, POLLIN, 0});
        const size_t nLinkBase = fds.size();
        for (const auto& pLink : m_Links)
            fds.push_back({pLink->Fd(), static_cast<short>(POLLIN | (pLink->Blocked() ? POLLOUT : 0)), 0});
        const size_t nControlBase = fds.size();
        for (const ControlClient& client : m_Controls)
            fds.push_back({client.nFd, POLLIN, 0});
        const size_t nRangeBase = fds.size();
        for (const RangeCorrector& corrector : m_Range)
            fds.push_back({corrector.nFd, POLLIN, 0});

        const int64_t nWaitUs = std::max<int64_t>(0, nWakeUs - MonotonicUs());
        const int nReady = ::poll(fds.data(), fds.size(), static_cast<int>((nWaitUs + 999) / 1000));
        if (nReady < 0 && errno != EINTR)
            break;
        if (nReady <= 0)
            continue;
        if (fds[0].revents)
            break; // SIGTERM, SIGINT or SIGHUP
        nNowUs = MonotonicUs();
        if (fds[1].revents)
            ReadStdin();
        if (fds[2].revents)
            AcceptTcp(m_nTcpFd, -1);
        for (size_t k = nRangeBase; k < fds.size(); ++k)
            if (fds[k].revents)
                AcceptTcp(fds[k].fd, static_cast<int>(k - nRangeBase));
        if (fds[3].revents)
            ReadUdp(nNowUs);
        if (fds[4].revents)
            AcceptControl();
        // Links and control clients may be removed below: walk from the back.
        for (size_t k = nControlBase; k-- > nLinkBase;)
        {
            if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            bool bGone = false;
            ReadStream(*m_Links[k - nLinkBase], nNowUs, bGone);
            if (bGone && m_Links[k - nLinkBase]->IsTcp())
                m_Links.erase(m_Links.begin() + static_cast<std::ptrdiff_t>(k - nLinkBase));
        }
        for (size_t k = nRangeBase; k-- > nControlBase;)
        {
            if (fds[k].revents == 0)
                continue;
            bool bGone = false;
            ReadControl(m_Controls[k - nControlBase], bGone);
            if (bGone)
            {
                ::close(m_Controls[k - nControlBase].nFd);
                m_Controls.erase(m_Controls.begin() + static_cast<std::ptrdiff_t>(k - nControlBase));
            }
        }
    }
}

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
        pModem->Feed(buf, static_cast<size_t>(n), nNowUs, strOut, data);
        link.Queue(nNowUs, strOut);
    }
    else
    {
        data.assign(buf, buf + n);
    }
    // Bytes that came before a silence end their frame, however late we notice it.
    RtuFrame frame;
    if (!data.empty() && link.Frames().TakeOnSilence(nNowUs, SilenceGapUs(link), frame))
        HandleStreamFrame(link, frame, nNowUs);
    link.Frames().Feed(data.data(), data.size(), nNowUs);
    while (link.Frames().TakeFrame(frame))
        HandleStreamFrame(link, frame, nNowUs);
}

void CSimServer::HandleStreamFrame(CStreamLink& link, const RtuFrame& frame, int64_t nNowUs)
{
    const SimReply reply = ResponderOf(link).Handle(frame.bytes.data(), frame.bytes.size());
    LogRequest(link.Name(), frame.bytes.data(), frame.bytes.size(), reply);
    if (reply.bDiscardInput)
        link.Frames().Clear();
    ScheduleReply(link, frame, reply, nNowUs);
}

void CSimServer::ScheduleReply(CStreamLink& link, const RtuFrame& frame, const SimReply& reply, int64_t nNowUs)
{
    if (!reply.bAnswer)
        return;
    // Behind a modem only a standing connection carries the reply.
    if (link.Modem() && !link.Modem()->Online())
        return;
    const int64_t nCharUs = CharUs();
    int64_t nStartUs = nNowUs;
    if (nCharUs > 0)
    {
        // The request is on the line for a character time per byte; the reply starts
        // 3.5 characters after its end.
        const int64_t nEndUs =
            std::max(frame.nLastUs, frame.nFirstUs + nCharUs * static_cast<int64_t>(frame.bytes.size()));
        nStartUs = std::max(nStartUs, nEndUs + nCharUs * 7 / 2);
    }
    nStartUs = std::max(nStartUs + static_cast<int64_t>(reply.nDelayMs) * 1000, link.LineFreeUs());
    const int64_t nStepUs = std::max<int64_t>(nCharUs, reply.nGapMs >= 0 ? reply.nGapMs * 1000LL : 0);
    const bool bBytewise = nCharUs > 0 || reply.nGapMs >= 0;
    // A duplicated reply: the reply itself (noise before it left out) once more.
    std::vector<uint8_t> bytes = reply.frame;
    size_t nFirstCount = bytes.size();
    if (reply.nCopyGapMs >= 0 && reply.nCopyFrom < reply.frame.size())
        bytes.insert(bytes.end(), reply.frame.begin() + static_cast<std::ptrdiff_t>(reply.nCopyFrom),
                     reply.frame.end());
    const int64_t nCopyGapUs = std::max(reply.nCopyGapMs, 0) * 1000LL;
    const size_t nCount = bytes.size();
    if (!bBytewise)
    {
        link.Queue(nStartUs, bytes.data(), nFirstCount, reply.bDropAfter && nFirstCount == nCount);
        if (nFirstCount < nCount)
            link.Queue(nStartUs + nCopyGapUs, bytes.data() + nFirstCount, nCount - nFirstCount, reply.bDropAfter);
        link.SetLineFreeUs(nStartUs + (nFirstCount < nCount ? nCopyGapUs : 0));
        return;
    }
    int64_t nDueUs = nStartUs;
    for (size_t i = 0; i < nCount; ++i)
    {
        if (i == nFirstCount)
            nDueUs += nCopyGapUs;
        link.Queue(nDueUs, &bytes[i], 1, reply.bDropAfter && i + 1 == nCount);
        nDueUs += nStepUs;
    }
    link.SetLineFreeUs(nDueUs);
}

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
        link.DiscardOutput();
        link.Frames().Clear();
        link.Queue(nNowUs, strOut);
        m_Log.Line("pty carrier dropped");
        return;
    }
    m_Log.Line("pty: a plain line has nothing to drop");
}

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

void CSimServer::FlushUdp(int64_t nNowUs)
{
    // Sent in due order; datagrams due at the same time keep their queue order.
    std::stable_sort(m_UdpOut.begin(), m_UdpOut.end(),
                     [](const Datagram& a, const Datagram& b) { return a.nDueUs < b.nDueUs; });
    size_t nSent = 0;
    while (nSent < m_UdpOut.size() && m_UdpOut[nSent].nDueUs <= nNowUs)
    {
        const Datagram& d = m_UdpOut[nSent++];
        ::sendto(m_nUdpFd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.peer),
                 sizeof(d.peer));
    }
    m_UdpOut.erase(m_UdpOut.begin(), m_UdpOut.begin() + static_cast<std::ptrdiff_t>(nSent));
}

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
    const int nOne = 1;
    ::setsockopt(nFd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
    m_Links.push_back(std::make_unique<CStreamLink>(nFd, "tcp#" + std::to_string(++m_nTcpSerial), true, nullptr));
    m_Links.back()->SetCorrector(nCorrector);
    m_Log.Line(m_Links.back()->Name() + " connected");
}

void CSimServer::AcceptControl()
{
    const int nFd = ::accept4(m_nControlFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (nFd < 0)
        return;
    if (m_Controls.size() >= kMaxControlClients)
    {
        ::close(nFd);
        return;
    }
    m_Controls.push_back({nFd, {}});
}

void CSimServer::ReadControl(ControlClient& client, bool& bGone)
{
    char buf[512];
    const ssize_t n = ::read(client.nFd, buf, sizeof(buf));
    if (n <= 0)
    {
        bGone = !(n < 0 && (errno == EAGAIN || errno == EINTR));
        return;
    }
    client.strInput.append(buf, static_cast<size_t>(n));
    size_t nEol = 0;
    while ((nEol = client.strInput.find('\n')) != std::string::npos)
    {
        const std::string strAnswer = Execute(client.strInput.substr(0, nEol), false) + "\n";
        client.strInput.erase(0, nEol + 1);
        // Answers are short; a client that does not read them is dropped.
        if (::send(client.nFd, strAnswer.data(), strAnswer.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(strAnswer.size()))
        {
            bGone = true;
            return;
        }
    }
    if (client.strInput.size() > kMaxControlLine)
        bGone = true;
}

void CSimServer::ReadStdin()
{
    char buf[512];
    const ssize_t n = ::read(0, buf, sizeof(buf));
    if (n <= 0)
    {
        if (!(n < 0 && (errno == EAGAIN || errno == EINTR)))
        {
            // End of input: keep serving, unless whoever started us wants us gone with it.
            m_bStdinOpen = false;
            m_Runtime.bQuit = m_Options.bExitOnEof;
        }
        return;
    }
    m_strStdin.append(buf, static_cast<size_t>(n));
    size_t nEol = 0;
    while ((nEol = m_strStdin.find('\n')) != std::string::npos)
    {
        const std::string strLine = m_strStdin.substr(0, nEol);
        m_strStdin.erase(0, nEol + 1);
        if (strLine.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::printf("%s\n", Execute(strLine, true).c_str());
        std::fflush(stdout);
    }
    if (m_strStdin.size() > kMaxControlLine)
        m_strStdin.clear();
}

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
