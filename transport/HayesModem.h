#pragma once
// Hayes AT dialogue over a serial line: command lines, their echo and result codes in
// verbal (V1) or numeric (V0) form, the +++ escape with guard times.

#include <chrono>
#include <string>

#include "transport/AbortSignal.h"

class CSerialLine;
class CTransportEvents;
enum class IoStatus;

class CHayesModem
{
public:
    CHayesModem(CSerialLine& line, CTransportEvents& events) : m_Line(line), m_Events(events) {}

    // Sends strCommand (its own CR/LF dropped, one CR added) and waits for a final result
    // code: Ok with strResult in verbal form ("OK", "CONNECT 9600", "BUSY"...), Timeout,
    // Aborted (only when pAbort is given), Broken or Failed.
    IoStatus Command(const std::string& strCommand, const CAbortSignal* pAbort, std::chrono::milliseconds timeout,
                     std::string& strResult, std::string& strError);
    // Sends an initialisation string (empty: a bare "AT") and expects OK; false with the
    // error text otherwise.
    bool Initialise(const char* pszInit, const CAbortSignal& abort, std::string& strError);
    // Guard time, "+++", guard time and the modem's OK: back to command mode while
    // the connection stands. Not breakable: it runs while hanging up.
    IoStatus Escape(std::string& strResult, std::string& strError);
    // Any character cancels a dial in progress.
    void CancelDial();

    // A result code line in either form -> its verbal form; false for other lines.
    static bool ParseResult(const std::string& strLine, std::string& strVerbal);
    // Only what a telephone field may hold: digits, '+', ',' (pause), 'w'/'W' (dial tone).
    static bool IsDialable(const std::string& strPhone);

    static constexpr std::chrono::milliseconds kGuardTime{1100};
    // How long a modem takes to answer a command line.
    static constexpr std::chrono::milliseconds kCommandTimeout{5000};

private:
    IoStatus Send(const std::string& strBytes, const CAbortSignal* pAbort, std::string& strError);
    IoStatus AwaitResult(const CAbortSignal* pAbort, TransportClock::time_point deadline, std::string& strResult,
                         std::string& strError);

    CSerialLine& m_Line;
    CTransportEvents& m_Events;
    std::string m_strPartial; // received text not yet ended by CR or LF
};
