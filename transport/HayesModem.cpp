/*
 * Drives a Hayes-command modem over a serial line. Commands go out ended by one CR, and the bytes
 * that come back are split into lines until one parses as a result code, verbal or numeric. All
 * traffic is reported to m_Events, and write deadlines follow the line's wire time. Waits end on
 * the abort signal given, or, when it is null, only on the deadline. Escape and CancelDial pass
 * null, so a hang-up can finish while a stop is under way. m_strPartial carries an unfinished line
 * between reads and is cleared before each command, so old bytes are not taken for its answer.
 */
#include "transport/HayesModem.h"

#include <poll.h>

#include <cctype>
#include <cerrno>

#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "transport/Channel.h"
#include "transport/SerialLine.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

namespace {

// Strips leading and trailing whitespace; an all-blank string gives an empty one.
std::string Trimmed(const std::string& str)
{
    size_t nBegin = 0;
    size_t nEnd = str.size();
    while (nBegin < nEnd && std::isspace(static_cast<unsigned char>(str[nBegin])))
        ++nBegin;
    while (nEnd > nBegin && std::isspace(static_cast<unsigned char>(str[nEnd - 1])))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}

bool StartsWith(const std::string& str, const char* pszPrefix)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test that
    // never scans the rest of the string.
    return str.rfind(pszPrefix, 0) == 0;
}

} // namespace

// Exact match only, so "OK " or "ok" do not count. A CONNECT with a speed, such as "CONNECT 9600",
// is kept whole.
bool CHayesModem::ParseResult(const std::string& strLine, std::string& strVerbal)
{
    static const char* const s_apszVerbal[] = {"OK",   "NO CARRIER", "ERROR",   "NO DIALTONE", "NO DIAL TONE",
                                               "BUSY", "NO ANSWER",  "DELAYED", "BLACKLISTED"};
    for (const char* pszCode : s_apszVerbal)
    {
        if (strLine == pszCode)
        {
            strVerbal = strLine;
            return true;
        }
    }
    if (strLine == "CONNECT" || StartsWith(strLine, "CONNECT "))
    {
        strVerbal = strLine;
        return true;
    }
    // Numeric codes (V0): 0 OK, 1 CONNECT, 3 NO CARRIER, 4 ERROR, 6 NO DIALTONE, 7 BUSY,
    // 8 NO ANSWER, 5 and from 9 on CONNECT at some speed. 2 is RING, not a result.
    if (strLine.empty() || strLine.size() > 3)
        return false;
    // Only 1 to 3 digits get this far, so stoi cannot overflow here. For example, "10" and "5" map
    // to CONNECT and "2" is rejected as RING.
    for (char ch : strLine)
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return false;
    const int nCode = std::stoi(strLine);
    // A table: one case per line.
    // clang-format off
    switch (nCode)
    {
    case 0: strVerbal = "OK"; return true;
    case 2: return false;
    case 3: strVerbal = "NO CARRIER"; return true;
    case 4: strVerbal = "ERROR"; return true;
    case 6: strVerbal = "NO DIALTONE"; return true;
    case 7: strVerbal = "BUSY"; return true;
    case 8: strVerbal = "NO ANSWER"; return true;
    default: strVerbal = "CONNECT"; return true;
    }
    // clang-format on
}

bool CHayesModem::IsDialable(const std::string& strPhone)
{
    // Allows up to 64 characters of digits, '+', ',', 'w' and 'W'. For example, "+7,w123" passes,
    // while "123-45" and an empty number fail.
    if (strPhone.empty() || strPhone.size() > 64)
        return false;
    for (char ch : strPhone)
    {
        const bool bAllowed =
            std::isdigit(static_cast<unsigned char>(ch)) || ch == '+' || ch == ',' || ch == 'w' || ch == 'W';
        if (!bAllowed)
            return false;
    }
    return true;
}

IoStatus CHayesModem::Send(const std::string& strBytes, const CAbortSignal* pAbort, std::string& strError)
{
    const auto* pBytes = reinterpret_cast<const uint8_t*>(strBytes.data());
    // The write may take its wire time plus 2 s before it counts as timed out.
    const auto deadline = TransportClock::now() +
                          std::chrono::milliseconds(m_Line.WireTimeMs(static_cast<double>(strBytes.size())) + 2000);
    const IoStatus status = m_Line.Write(pBytes, strBytes.size(), pAbort, deadline, strError);
    if (status == IoStatus::Ok)
        m_Events.Sent(pBytes, strBytes.size());
    return status;
}

IoStatus CHayesModem::Command(const std::string& strCommand, const CAbortSignal* pAbort,
                              std::chrono::milliseconds timeout, std::string& strResult, std::string& strError)
{
    // Trailing CR and LF are stripped, so the command always ends with exactly one CR, whatever
    // the caller passed.
    std::string strLine = strCommand;
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == '\n'))
        strLine.pop_back();
    // Drops earlier input and any half line, so that a late result from before cannot be taken as
    // this command's answer.
    m_Line.FlushInput();
    m_strPartial.clear();
    const IoStatus status = Send(strLine + "\r", pAbort, strError);
    if (status != IoStatus::Ok)
        return status;
    return AwaitResult(pAbort, TransportClock::now() + timeout, strResult, strError);
}

IoStatus CHayesModem::AwaitResult(const CAbortSignal* pAbort, TransportClock::time_point deadline,
                                  std::string& strResult, std::string& strError)
{
    for (;;)
    {
        // With no abort signal, only the deadline can end the wait.
        const WaitResult wait = pAbort ? pAbort->Wait(m_Line.Fd(), POLLIN, deadline)
                                       : CAbortSignal::WaitUnbroken(m_Line.Fd(), POLLIN, deadline);
        if (wait == WaitResult::Aborted)
            return IoStatus::Aborted;
        if (wait == WaitResult::Timeout)
            return IoStatus::Timeout;
        if (wait == WaitResult::Failed)
        {
            strError = FormatText(ttext::kPortError, m_Line.Path().c_str(), SystemErrorText(errno).c_str());
            return IoStatus::Failed;
        }
        uint8_t buffer[256];
        size_t nReceived = 0;
        const IoStatus status = m_Line.ReadAvailable(buffer, sizeof buffer, nReceived, strError);
        if (status != IoStatus::Ok)
            return status;
        m_Events.Received(buffer, nReceived);
        for (size_t i = 0; i < nReceived; ++i)
        {
            const char ch = static_cast<char>(buffer[i]);
            if (ch != '\r' && ch != '\n')
            {
                // A line is capped at 256 characters and the rest is dropped, so a peer that never
                // sends CR or LF cannot make it grow without bound.
                if (m_strPartial.size() < 256)
                    m_strPartial += ch;
                continue;
            }
            // A line ends at CR or at LF. A CRLF pair therefore also gives an empty line, which is
            // skipped below.
            const std::string strLine = Trimmed(m_strPartial);
            m_strPartial.clear();
            // The echo of our own command (E1) starts with AT; other lines (RING,
            // informational texts) are not the answer we wait for.
            if (strLine.empty() || StartsWith(strLine, "AT") || StartsWith(strLine, "at"))
                continue;
            // Unrecognised lines are passed over and the loop keeps reading until a result arrives
            // or the deadline passes.
            if (ParseResult(strLine, strResult))
                return IoStatus::Ok;
        }
    }
}

bool CHayesModem::Initialise(const char* pszInit, const CAbortSignal& abort, std::string& strError)
{
    std::string strInit = pszInit ? pszInit : "";
    // A null or blank init string falls back to a bare AT, so the modem is still asked to answer.
    if (strInit.find_first_not_of("\r\n ") == std::string::npos)
        strInit = "AT";
    std::string strResult;
    switch (Command(strInit, &abort, kCommandTimeout, strResult, strError))
    {
    case IoStatus::Ok:
        // Any other result, such as ERROR, fails the initialisation and quotes the modem's answer.
        if (strResult == "OK")
            return true;
        strError = FormatText(ttext::kModemInitAnswered, strResult.c_str());
        return false;
    case IoStatus::Timeout:
        // The timeout is shown in whole seconds.
        strError = FormatText(ttext::kModemNoAnswer, static_cast<int>(kCommandTimeout.count() / 1000));
        return false;
    case IoStatus::Aborted:
        strError = ttext::kStopped;
        return false;
    // Failed and Broken keep the text the line already put in strError.
    default:
        return false;
    }
}

IoStatus CHayesModem::Escape(std::string& strResult, std::string& strError)
{
    // The Hayes escape needs a silent guard time before "+++". This pause is not broken by Abort.
    CAbortSignal::WaitUnbroken(-1, 0, TransportClock::now() + kGuardTime);
    m_Line.FlushInput();
    m_strPartial.clear();
    const IoStatus status = Send("+++", nullptr, strError);
    if (status != IoStatus::Ok)
        return status;
    // The modem answers only after the guard time that follows "+++", so the deadline is that
    // guard time plus 1.5 s.
    return AwaitResult(nullptr, TransportClock::now() + kGuardTime + std::chrono::milliseconds(1500), strResult,
                       strError);
}

void CHayesModem::CancelDial()
{
    // No wait for the modem's answer: a stop must return at once, and the caller drops
    // DTR next, which ends the call on any modem set to &D2.
    std::string strIgnored;
    // On a Hayes modem, any character sent while it is dialling ends the dial; only the CR goes
    // out.
    Send("\r", nullptr, strIgnored);
}
