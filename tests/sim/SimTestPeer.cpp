/*
 * Gives the simulator tests a raw peer that writes request frames and reads replies byte by byte
 * over one file descriptor, which may be a TCP socket, a connected UDP socket or a pty. The free
 * functions build read (function 3) and write (function 16) frames, with start and count high byte
 * first, and WithCrc appends the CRC. CTestPeer owns the descriptor, and each open calls Close
 * first, which also drops m_Pending. Every receive starts from m_Pending and reads through
 * ReadSome, which polls once and then reads up to 1024 bytes. ReceiveReply cuts one frame by its
 * length and keeps what follows in m_Pending for the next receive.
 */
#include "tests/sim/SimTestPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Crc16.h"

namespace {

int64_t NowMs()
{
    // The steady clock, so deadlines do not move when the wall clock is set.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sockaddr_in Loopback(int nPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    // Loopback only; port and address in network byte order.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace

std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame)
{
    const size_t n = frame.size();
    // Room for the two CRC bytes, which AppendCrc16 fills from the first n bytes.
    frame.resize(n + 2);
    AppendCrc16(frame.data(), n);
    return frame;
}

std::vector<uint8_t> ReadRequest(uint8_t nAddress, uint16_t nStart, uint16_t nCount)
{
    // Address, function 3, then start and count high byte first, e.g. address 1, start 0x0F01,
    // count 2 gives 01 03 0F 01 00 02 and then the CRC.
    return WithCrc({nAddress, 0x03, static_cast<uint8_t>(nStart >> 8), static_cast<uint8_t>(nStart),
                    static_cast<uint8_t>(nCount >> 8), static_cast<uint8_t>(nCount)});
}

std::vector<uint8_t> WriteRequest(uint8_t nAddress, uint16_t nStart, const std::vector<uint8_t>& data)
{
    // Bytes round up to 16-bit registers, e.g. 5 bytes give 3 registers; the byte-count field
    // takes data.size() cut to 8 bits.
    const uint16_t nCount = static_cast<uint16_t>((data.size() + 1) / 2);
    std::vector<uint8_t> frame{nAddress,
                               0x10,
                               static_cast<uint8_t>(nStart >> 8),
                               static_cast<uint8_t>(nStart),
                               static_cast<uint8_t>(nCount >> 8),
                               static_cast<uint8_t>(nCount),
                               static_cast<uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return WithCrc(frame);
}

CTestPeer::~CTestPeer()
{
    Close();
}

void CTestPeer::Close()
{
    // Pending bytes belong to the old connection and must not reach the next one.
    m_Pending.clear();
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
}

bool CTestPeer::ConnectTcp(int nPort)
{
    Close();
    m_bUdp = false;
    m_nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(nPort);
    // A connected UDP socket fixes the peer, so plain write and read work on it as on TCP.
    return m_nFd >= 0 && ::connect(m_nFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
}

bool CTestPeer::OpenUdp(int nPort)
{
    Close();
    m_bUdp = true;
    m_nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(nPort);
    return m_nFd >= 0 && ::connect(m_nFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
}

bool CTestPeer::OpenPty(const std::string& strPath)
{
    Close();
    m_bUdp = false;
    m_nFd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nFd < 0)
        return false;
    termios tio{};
    ::tcgetattr(m_nFd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_nFd, TCSANOW, &tio);
    ::tcflush(m_nFd, TCIOFLUSH);
    return true;
}

bool CTestPeer::Send(const std::vector<uint8_t>& bytes)
{
    size_t nDone = 0;
    while (nDone < bytes.size())
    {
        const ssize_t n = ::write(m_nFd, bytes.data() + nDone, bytes.size() - nDone);
        // An interrupted write is retried; any other error, or a write of zero bytes, fails the
        // send.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

bool CTestPeer::ReadSome(std::vector<uint8_t>& buffer, int nTimeoutMs, bool* pClosed)
{
    pollfd pfd{m_nFd, POLLIN, 0};
    // On timeout or a poll error, returns false and leaves buffer untouched.
    if (::poll(&pfd, 1, nTimeoutMs) <= 0)
        return false;
    uint8_t buf[1024];
    const ssize_t n = ::read(m_nFd, buf, sizeof(buf));
    if (n <= 0)
    {
        // A read of 0 means end of stream; it is reported only when pClosed is given.
        if (pClosed && n == 0)
            *pClosed = true;
        return false;
    }
    buffer.insert(buffer.end(), buf, buf + n);
    return true;
}

std::vector<uint8_t> CTestPeer::ReceiveUntilQuiet(int nQuietMs, int nTotalMs)
{
    std::vector<uint8_t> bytes;
    bytes.swap(m_Pending);
    const int64_t nEnd = NowMs() + nTotalMs;
    while (NowMs() < nEnd)
    {
        // Stops at the first nQuietMs without a byte, or at the deadline; since the deadline is
        // checked only before each wait, a call can run past nTotalMs by up to nQuietMs.
        if (!ReadSome(bytes, nQuietMs))
            break;
    }
    return bytes;
}

std::string CTestPeer::ReceiveText(const std::string& strUntil, int nTimeoutMs)
{
    std::vector<uint8_t> bytes;
    bytes.swap(m_Pending);
    const int64_t nEnd = NowMs() + nTimeoutMs;
    std::string str;
    while (true)
    {
        str.assign(bytes.begin(), bytes.end());
        // Checked before any read, so pending bytes that already hold the text return at once; all
        // bytes read are returned and m_Pending stays empty.
        if (str.find(strUntil) != std::string::npos || NowMs() >= nEnd)
            break;
        // At least 1 ms, so poll never gets 0 or a negative timeout, which would make it wait
        // forever.
        ReadSome(bytes, static_cast<int>(std::max<int64_t>(1, nEnd - NowMs())));
    }
    return str;
}

std::vector<uint8_t> CTestPeer::ReceiveReply(int nTimeoutMs)
{
    std::vector<uint8_t> bytes;
    bytes.swap(m_Pending);
    const int64_t nEnd = NowMs() + nTimeoutMs;
    while (NowMs() < nEnd)
    {
        size_t nWant = 0;
        // Length from the header: a function byte with the high bit set is an exception of 5
        // bytes, function 3 is 5 plus its byte count (e.g. 01 03 04 … makes 9 bytes), and anything
        // else is 8 bytes.
        if (bytes.size() >= 3)
        {
            if (bytes[1] & 0x80)
                nWant = 5;
            else if (bytes[1] == 0x03)
                nWant = 5u + bytes[2];
            else
                nWant = 8;
        }
        if (nWant && bytes.size() >= nWant)
        {
            // Bytes past the frame are kept for the next receive.
            m_Pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(nWant), bytes.end());
            bytes.resize(nWant);
            return bytes;
        }
        // On UDP a datagram arrives whole, so a failed read once bytes are in ends the wait; on
        // TCP the loop goes on until the deadline.
        if (!ReadSome(bytes, static_cast<int>(std::max<int64_t>(1, nEnd - NowMs()))) && m_bUdp && !bytes.empty())
            break;
    }
    // Fewer than 5 bytes is no reply at all.
    return bytes.size() >= 5 ? bytes : std::vector<uint8_t>();
}

std::vector<uint8_t> CTestPeer::Transact(const std::vector<uint8_t>& request, int nTimeoutMs)
{
    if (!Send(request))
        return {};
    return ReceiveReply(nTimeoutMs);
}

bool CTestPeer::WaitClosed(int nTimeoutMs)
{
    std::vector<uint8_t> bytes;
    const int64_t nEnd = NowMs() + nTimeoutMs;
    bool bClosed = false;
    while (!bClosed && NowMs() < nEnd)
        ReadSome(bytes, static_cast<int>(std::max<int64_t>(1, nEnd - NowMs())), &bClosed);
    return bClosed;
}
