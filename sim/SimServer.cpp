/*
 * Runs the simulator's single-threaded event loop. Start installs signal handlers and opens the
 * pty, TCP, UDP, control and range sockets, returning the lines to print; Run then loops until
 * quit or a signal. Each pass advances every corrector model by real elapsed time times the time
 * scale, injects line noise, does time-driven work on stream links (silence-ended frames, modem
 * ticks, paced output), finds the earliest deadline and polls every descriptor until then, at most
 * 100 ms. Readiness dispatches to the accept, read and control handlers; a link's Corrector()
 * index, -1 for the main one, chooses whose responder answers.
 */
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

// Self-pipe for signals: the handler only writes one byte to the write end, and Run polls the read
// end as fds[0], so a signal ends the loop at the next poll.
int g_aSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    // The result is ignored: when the nonblocking pipe is full, a wake-up byte is already waiting.
    const ssize_t n = ::write(g_aSignalPipe[1], &c, 1);
    (void)n;
}

void SetNonBlocking(int nFd)
{
    ::fcntl(nFd, F_SETFL, ::fcntl(nFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(nFd, F_SETFD, FD_CLOEXEC);
}

constexpr int64_t kMaxWaitUs = 100000; // the clock moves at least ten times a second

} // namespace

// m_Control is given m_Runtime, the state Run reads each pass (time scale, noise period, quit
// flag); the time scale starts from the command line.
CSimServer::CSimServer(const SimOptions& options, CCorrectorModel& model, CFaultPlan& faults, CRtuResponder& responder,
                       CSimLog& log)
    : m_Options(options), m_Model(model), m_Faults(faults), m_Responder(responder), m_Log(log),
      m_Control(model, faults, m_Runtime)
{
    m_Runtime.dTimeScale = options.dTimeScale;
}

CSimServer::~CSimServer()
{
    // The links are destroyed first, before the raw descriptors below are closed.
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

// Builds one independent corrector per port: its own model, a fault plan filled from the --fault
// texts (refusals ignored, as parsing already checked them), latency, refusal mode, responder and
// control, all sharing m_Runtime. Seeds run base+1..base+count, so --seed 7 with 5000-5002 gives
// 8, 9 and 10.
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
        // The first port that cannot be bound ends the call; sockets already opened stay in
        // m_Range for the destructor to close.
        if ((corrector.nFd = OpenSocket(SOCK_STREAM, m_Options.strBind, m_Options.nTcpFirst + i, nBound, strError)) < 0)
            return false;
    }
    return true;
}

CRtuResponder& CSimServer::ResponderOf(const CStreamLink& link)
{
    return link.Corrector() < 0 ? m_Responder : *m_Range[static_cast<size_t>(link.Corrector())].pResponder;
}

int64_t CSimServer::CharUs() const
{
    // Ten bit times per character in microseconds: at 9600 baud, 10000000 / 9600 = 1041 µs.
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
    // 9600 baud gives 1041 * 7 / 2 = 3643 µs, under the floor, while 1000 baud gives 35000 µs, so
    // only slow lines exceed 30 ms.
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
        // The modem model always gets a baud rate, 9600 when --baud is absent or 0.
        modem.nBaud = m_Options.nBaud > 0 ? m_Options.nBaud : 9600;
        pModem = std::make_unique<CModemModel>(modem);
    }
    // Inserted at the front, so the pty link comes before any TCP link.
    m_Links.insert(m_Links.begin(), std::make_unique<CStreamLink>(nMaster, "pty", false, std::move(pModem)));
    return true;
}

// Port 0 lets the system choose; nBoundPort is read back with getsockname, so Start prints the
// real port. On failure it returns -1 with strError and closes any socket it made.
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
    // The pipe must exist before the handlers are installed, since OnSignal writes to it.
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
    // A write to a vanished peer then fails with EPIPE instead of killing the process.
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
    // nTcpFirst stays -1 without --tcp-range, and a range starts at 1 or above, so > 0 means one
    // was asked for.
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
    // A fixed seed, so the noise bytes follow the same sequence on every run.
    CSimRandom noise(0x5eed);
    std::vector<pollfd> fds;
    while (!m_Runtime.bQuit)
    {
        int64_t nNowUs = MonotonicUs();
        // At a time scale of 86400, a 0.1 s pass moves the corrector 8640 s.
        const double dElapsed = static_cast<double>(nNowUs - nLastUs) / 1e6 * m_Runtime.dTimeScale;
        m_Model.Advance(dElapsed);
        for (RangeCorrector& corrector : m_Range)
            corrector.pModel->Advance(dElapsed);
        nLastUs = nNowUs;

        // A noisy line: a stray byte on every stream line (behind a modem, only while
        // connected) at every period, between frames or inside one.
        const int64_t nNoiseUs = static_cast<int64_t>(m_Runtime.nNoiseMs) * 1000;
        // The schedule resets when noise is off, on first use, or when a shorter period leaves the
        // pending time too far off, such as a change from 1000 ms to 100 ms.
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
            // The index advances only when the link stays, since erase shifts the next link into
            // slot i.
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
            // A failed Flush closes the link; otherwise bDrop hands it to DropLine, which may set
            // bClose.
            if (!link.Flush(nNowUs, bDrop))
                bClose = true;
            else if (bDrop)
                DropLine(link, nNowUs, bClose);
            // Only TCP links are removed; the pty link stays even when its peer closes.
            if (bClose && link.IsTcp())
            {
                m_Links.erase(m_Links.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
        FlushUdp(nNowUs);

        // Each link's output, silence and modem deadlines, pending UDP datagrams and the next
        // noise byte can bring the wake-up earlier; a zero means no deadline.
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
        // An fd of -1 makes poll skip the slot, so indices 0..4 stay fixed for signal, stdin, TCP,
        // UDP and control even when one is unused.
        fds.push_back({m_bStdinOpen ? 0 : -1, POLLIN, 0});
        fds.push_back({m_nTcpFd, POLLIN, 0});
        fds.push_back({m_nUdpFd, POLLIN, 0});
        fds.push_back({m_nControlFd, POLLIN, 0});
        // Links, control clients and range listeners follow in that order; each base maps a slot
        // back to its vector.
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
        // Rounded up to whole milliseconds so poll does not wake just before a deadline and spin.
        const int nReady = ::poll(fds.data(), fds.size(), static_cast<int>((nWaitUs + 999) / 1000));
        if (nReady < 0 && errno != EINTR)
            break;
        // A timeout or EINTR goes round again, which also advances the clock.
        if (nReady <= 0)
            continue;
        if (fds[0].revents)
            break; // SIGTERM, SIGINT or SIGHUP
        // Re-read because poll may have slept.
        nNowUs = MonotonicUs();
        if (fds[1].revents)
            ReadStdin();
        if (fds[2].revents)
            AcceptTcp(m_nTcpFd, -1);
        // A slot's distance from nRangeBase is the range corrector's index, passed on to
        // AcceptTcp.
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
            // Hangups and errors also reach ReadStream, so it can find the peer gone.
            if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            bool bGone = false;
            ReadStream(*m_Links[k - nLinkBase], nNowUs, bGone);
            // A gone pty peer keeps its link; only TCP links are erased.
            if (bGone && m_Links[k - nLinkBase]->IsTcp())
                m_Links.erase(m_Links.begin() + static_cast<std::ptrdiff_t>(k - nLinkBase));
        }
        for (size_t k = nRangeBase; k-- > nControlBase;)
        {
            // Any event, hangup included, is handed to ReadControl.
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
