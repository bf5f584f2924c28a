#pragma once
// The serial line under the direct and modem channels: a termios device opened raw 8N1,
// exclusive while open (released again at close), flushed, in low-latency mode where the
// driver has it. Every wait goes through the abort signal.

#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/AbortSignal.h"
#include "transport/UniqueFd.h"

enum class IoStatus;

class CSerialLine
{
public:
    // COM n -> the device path of profile value Settings/CommPort/Device<n>, by default
    // /dev/ttyS<n-1>. Empty (and strError set) for a number below 1.
    static std::string DevicePathForCom(int nComNumber, std::string& strError);

    CSerialLine() = default;
    ~CSerialLine();
    CSerialLine(const CSerialLine&) = delete;
    CSerialLine& operator=(const CSerialLine&) = delete;

    bool Open(const std::string& strPath, int nBaudRate, std::string& strError);
    void Close();
    bool IsOpen() const { return m_Fd.IsValid(); }
    int Fd() const { return m_Fd.Get(); }
    const std::string& Path() const { return m_strPath; }
    int BaudRate() const { return m_nBaudRate; }

    void FlushInput();
    // Writes all bytes; waits for room in the driver up to the deadline (breakable when
    // pAbort is given).
    IoStatus Write(const uint8_t* pBytes, size_t nCount, const CAbortSignal* pAbort,
                   TransportClock::time_point deadline, std::string& strError);
    // The whole frame out, with room for the driver to drain it at the line's rate.
    IoStatus Send(const CAbortSignal& abort, const uint8_t* pBytes, size_t nCount, std::string& strError);
    // Waits (breakably) until bytes arrive or the deadline passes, then reads them.
    IoStatus Receive(const CAbortSignal& abort, uint8_t* pBuffer, size_t nCapacity, size_t& nReceived,
                     TransportClock::time_point deadline, std::string& strError);
    // Reads what is there after the fd has become readable. Ok with 0 bytes cannot
    // happen: a zero read or EIO is the device gone (Broken, no event sent here).
    IoStatus ReadAvailable(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived, std::string& strError);

    // DTR up or down (modems hang up on DTR down with &D2). Ignored where the line has none.
    void SetDtr(bool bOn);
    // 1 carrier present, 0 absent, -1 the line does not say (ptys, adapters without DCD).
    int CarrierDetect() const;

    // Milliseconds that nChars characters of 10 bits take at the line's rate.
    int WireTimeMs(double dChars) const;

private:
    CUniqueFd m_Fd;
    std::string m_strPath;
    int m_nBaudRate = 9600;
};
