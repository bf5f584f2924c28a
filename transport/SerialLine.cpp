#include "transport/SerialLine.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cmath>

#include "platform/FormatText.h"
#include "platform/IniProfile.h"
#include "platform/SystemError.h"
#include "transport/Channel.h"
#include "transport/TransportTexts.h"

namespace {

bool BaudConstant(int nBaudRate, speed_t& speed)
{
    // A table: one case per line.
    // clang-format off
    switch (nBaudRate)
    {
    case 300: speed = B300; return true;
    case 600: speed = B600; return true;
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    case 230400: speed = B230400; return true;
    default: return false;
    }
    // clang-format on
}

std::string OpenErrorText(const std::string& strPath, int nErrno)
{
    switch (nErrno)
    {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return FormatText(ttext::kPortNotFound, strPath.c_str());
    case EACCES:
    case EPERM:
        return FormatText(ttext::kPortNoAccess, strPath.c_str());
    case EBUSY:
        return FormatText(ttext::kPortBusy, strPath.c_str());
    case ENOTTY:
        return FormatText(ttext::kPortNotTty, strPath.c_str());
    default:
        return FormatText(ttext::kPortError, strPath.c_str(), SystemErrorText(nErrno).c_str());
    }
}

} // namespace

std::string CSerialLine::DevicePathForCom(int nComNumber, std::string& strError)
{
    if (nComNumber < 1 || nComNumber > 255)
    {
        strError = FormatText(ttext::kBadComNumber, nComNumber);
        return {};
    }
    CIniProfile profile;
    const std::string strDefault = "/dev/ttyS" + std::to_string(nComNumber - 1);
    std::string strPath = profile.GetString("Settings/CommPort", "Device" + std::to_string(nComNumber), strDefault);
    return strPath.empty() ? strDefault : strPath;
}

bool CSerialLine::Open(const std::string& strPath, int nBaudRate, std::string& strError)
{
    Close();
    speed_t speed = B9600;
    if (!BaudConstant(nBaudRate, speed))
    {
        strError = FormatText(ttext::kPortBadBaud, strPath.c_str(), nBaudRate);
        return false;
    }
    // O_NONBLOCK: the open must not wait for a carrier, and every read and write below
    // waits in poll, where Abort can reach it.
    CUniqueFd fd(::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid())
    {
        strError = OpenErrorText(strPath, errno);
        return false;
    }
    if (!::isatty(fd.Get()))
    {
        strError = OpenErrorText(strPath, ENOTTY);
        return false;
    }
    // Exclusive: a second program opening the same port gets EBUSY instead of
    // stealing half of our replies. TIOCEXCL (below) does not hold against root; the
    // lock holds for every program that asks for it, root included.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        strError = OpenErrorText(strPath, errno == EWOULDBLOCK ? EBUSY : errno);
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd.Get(), &tio) != 0)
    {
        strError = OpenErrorText(strPath, errno);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd.Get(), TCSANOW, &tio) != 0)
    {
        strError = OpenErrorText(strPath, errno);
        return false;
    }
    // USB adapters hold received bytes up to 16 ms unless asked not to. Ptys and many
    // drivers have no such mode; that is fine.
    serial_struct serial{};
    if (::ioctl(fd.Get(), TIOCGSERIAL, &serial) == 0)
    {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd.Get(), TIOCSSERIAL, &serial);
    }
    ::tcflush(fd.Get(), TCIOFLUSH);
    // Exclusive last, so that no failure above leaves the port marked; Close clears the
    // mark again. The mark belongs to the tty, not to our descriptor: a port that another
    // program also holds open (a terminal on a shared port, the far end of a pty) would
    // otherwise stay closed to every later non-root program after ours has gone.
    if (::ioctl(fd.Get(), TIOCEXCL) != 0)
    {
        strError = OpenErrorText(strPath, errno);
        return false;
    }
    m_Fd = std::move(fd);
    m_strPath = strPath;
    m_nBaudRate = nBaudRate;
    return true;
}

CSerialLine::~CSerialLine()
{
    Close();
}

void CSerialLine::Close()
{
    // A line that has gone away refuses the ioctl; there is nothing left to release then.
    if (m_Fd.IsValid())
        ::ioctl(m_Fd.Get(), TIOCNXCL);
    m_Fd.Reset();
}

void CSerialLine::FlushInput()
{
    if (m_Fd.IsValid())
        ::tcflush(m_Fd.Get(), TCIFLUSH);
}

IoStatus CSerialLine::Write(const uint8_t* pBytes, size_t nCount, const CAbortSignal* pAbort,
                            TransportClock::time_point deadline, std::string& strError)
{
    size_t nDone = 0;
    while (nDone < nCount)
    {
        const ssize_t n = ::write(m_Fd.Get(), pBytes + nDone, nCount - nDone);
        if (n > 0)
        {
            nDone += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
        {
            strError = errno == EIO ? FormatText(ttext::kPortGone, m_strPath.c_str())
                                    : FormatText(ttext::kPortError, m_strPath.c_str(), SystemErrorText(errno).c_str());
            return errno == EIO ? IoStatus::Broken : IoStatus::Failed;
        }
        const WaitResult wait = pAbort ? pAbort->Wait(m_Fd.Get(), POLLOUT, deadline)
                                       : CAbortSignal::WaitUnbroken(m_Fd.Get(), POLLOUT, deadline);
        if (wait == WaitResult::Aborted)
            return IoStatus::Aborted;
        if (wait == WaitResult::Timeout)
        {
            strError = FormatText(ttext::kWriteTimeout, m_strPath.c_str());
            return IoStatus::Timeout;
        }
        if (wait == WaitResult::Failed)
        {
            strError = FormatText(ttext::kPortError, m_strPath.c_str(), SystemErrorText(errno).c_str());
            return IoStatus::Failed;
        }
    }
    return IoStatus::Ok;
}

IoStatus CSerialLine::ReadAvailable(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived, std::string& strError)
{
    nReceived = 0;
    for (;;)
    {
        const ssize_t n = ::read(m_Fd.Get(), pBuffer, nCapacity);
        if (n > 0)
        {
            nReceived = static_cast<size_t>(n);
            return IoStatus::Ok;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return IoStatus::Ok; // woken for nothing; the caller waits again
        // A zero read with CLOCAL set, EIO or a hang-up: the device is no longer there
        // (adapter unplugged, the other end of a pty closed).
        if (n == 0 || errno == EIO || errno == ENODEV || errno == ENXIO)
        {
            strError = FormatText(ttext::kPortGone, m_strPath.c_str());
            return IoStatus::Broken;
        }
        strError = FormatText(ttext::kPortError, m_strPath.c_str(), SystemErrorText(errno).c_str());
        return IoStatus::Failed;
    }
}

IoStatus CSerialLine::Send(const CAbortSignal& abort, const uint8_t* pBytes, size_t nCount, std::string& strError)
{
    const auto deadline =
        TransportClock::now() + std::chrono::milliseconds(WireTimeMs(static_cast<double>(nCount)) + 2000);
    return Write(pBytes, nCount, &abort, deadline, strError);
}

IoStatus CSerialLine::Receive(const CAbortSignal& abort, uint8_t* pBuffer, size_t nCapacity, size_t& nReceived,
                              TransportClock::time_point deadline, std::string& strError)
{
    nReceived = 0;
    for (;;)
    {
        switch (abort.Wait(m_Fd.Get(), POLLIN, deadline))
        {
        case WaitResult::Aborted:
            return IoStatus::Aborted;
        case WaitResult::Timeout:
            return IoStatus::Timeout;
        case WaitResult::Failed:
            strError = FormatText(ttext::kPortError, m_strPath.c_str(), SystemErrorText(errno).c_str());
            return IoStatus::Failed;
        case WaitResult::Ready:
            break;
        }
        const IoStatus status = ReadAvailable(pBuffer, nCapacity, nReceived, strError);
        if (status != IoStatus::Ok || nReceived > 0)
            return status;
    }
}

void CSerialLine::SetDtr(bool bOn)
{
    int nBits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_Fd.Get(), bOn ? TIOCMBIS : TIOCMBIC, &nBits);
}

int CSerialLine::CarrierDetect() const
{
    int nBits = 0;
    if (::ioctl(m_Fd.Get(), TIOCMGET, &nBits) != 0)
        return -1;
    return (nBits & TIOCM_CAR) ? 1 : 0;
}

int CSerialLine::WireTimeMs(double dChars) const
{
    return static_cast<int>(std::ceil(dChars * 10.0 * 1000.0 / m_nBaudRate));
}
