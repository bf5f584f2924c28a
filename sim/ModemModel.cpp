/*
 * Models a Hayes-style modem in front of the corrector. Feed takes every byte from the line:
 * online bytes pass through to data, while in command mode bytes are echoed and collected into
 * lines that CommandLine executes. Tick completes timed transitions, which are the end of dialling
 * and the guard time after "+++"; NextDeadline tells the caller when Tick next has work.
 * DropCarrier ends a call from outside.
 */
#include "sim/ModemModel.h"

#include <cctype>
#include <cstdio>

namespace {

// Numeric forms of the result texts, sent instead of the words after V0.
constexpr int kOk = 0, kConnect = 1, kNoCarrier = 3, kError = 4, kNoDialTone = 6, kBusy = 7, kNoAnswer = 8;
constexpr size_t kMaxLine = 256;

// Keeps digits, '*' and '#', so "12-34 5" compares equal to "12345".
std::string DigitsOf(const std::string& str)
{
    std::string digits;
    for (char c : str)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#')
            digits += c;
    return digits;
}

bool Listed(const std::vector<std::string>& list, const std::string& strNumber)
{
    const std::string digits = DigitsOf(strNumber);
    for (const std::string& s : list)
        if (DigitsOf(s) == digits)
            return true;
    return false;
}

// Reads the decimal number at nPos (none: nDefault) and moves past it.
int ReadNumber(const std::string& s, size_t& nPos, int nDefault)
{
    if (nPos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[nPos])))
        return nDefault;
    int n = 0;
    while (nPos < s.size() && std::isdigit(static_cast<unsigned char>(s[nPos])))
    {
        // Once the value reaches 100000 it stops growing, though the remaining digits are still
        // consumed, so the result stays below 1000000 and cannot overflow.
        if (n < 100000)
            n = n * 10 + (s[nPos] - '0');
        ++nPos;
    }
    return n;
}

} // namespace

CModemModel::CModemModel(const ModemOptions& options) : m_Options(options)
{
    ResetSettings();
}

void CModemModel::ResetSettings()
{
    m_bEcho = true;
    m_bVerbose = true;
    m_bQuiet = false;
    m_nGuardMs = m_Options.nGuardMs;
    for (int& s : m_aS)
        s = 0;
    m_aS[2] = '+';
    m_aS[3] = '\r';
    m_aS[4] = '\n';
    m_aS[5] = 8;
    // S12 holds the guard time in 20 ms units; a 1000 ms guard gives 50. CommandLine converts it
    // back when S12 is set.
    m_aS[12] = m_nGuardMs / 20;
}

void CModemModel::Result(const char* pText, int nCode, std::string& strOut, bool bVerbose) const
{
    // Quiet mode suppresses every result, verbose and numeric alike.
    if (m_bQuiet)
        return;
    if (bVerbose)
        strOut += std::string("\r\n") + pText + "\r\n";
    else
        strOut += std::to_string(nCode) + "\r";
}

void CModemModel::Feed(const uint8_t* p, size_t n, int64_t nNowUs, std::string& strOut, std::vector<uint8_t>& data)
{
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t c = p[i];
        if (m_Mode == Mode::Online)
        {
            // "+++" counts only with a guard time of silence before it and within it.
            const int64_t nGuardUs = static_cast<int64_t>(m_nGuardMs) * 1000;
            // The first '+' needs a full guard time of silence since the last byte, and the second
            // and third must each follow within the guard time. A fourth '+' fails the m_nPlus<3
            // test and resets the count. The '+' bytes still pass into data.
            if (c == '+' && ((m_nPlus == 0 && nNowUs - m_nLastByteUs >= nGuardUs) ||
                             (m_nPlus > 0 && m_nPlus < 3 && nNowUs - m_nLastByteUs < nGuardUs)))
            {
                // After the third '+', the escape is due one guard time later; any byte before
                // then cancels it.
                if (++m_nPlus == 3)
                    m_nEscapeUs = nNowUs + nGuardUs;
            }
            else
            {
                m_nPlus = 0;
                m_nEscapeUs = 0;
            }
            m_nLastByteUs = nNowUs;
            data.push_back(c);
            continue;
        }
        if (m_Mode == Mode::Dialing)
        {
            // Any key while dialling gives up the call.
            m_Mode = Mode::Command;
            Result("NO CARRIER", kNoCarrier, strOut, m_bVerbose);
            continue;
        }
        if (m_bEcho)
            strOut += static_cast<char>(c);
        if (c == '\r')
        {
            // The line is copied and cleared before it runs, so a partly typed line never carries
            // over into the next one.
            const std::string strLine = m_strLine;
            m_strLine.clear();
            CommandLine(strLine, nNowUs, strOut);
        }
        else if (c == 8 || c == 127)
        {
            if (!m_strLine.empty())
                m_strLine.pop_back();
        }
        else if (c != '\n' && m_strLine.size() < kMaxLine)
        {
            m_strLine += static_cast<char>(c);
        }
    }
}

void CModemModel::CommandLine(const std::string& strRaw, int64_t nNowUs, std::string& strOut)
{
    // Spaces are removed and letters uppercased, so "at e0" runs as "ATE0".
    std::string s;
    for (char c : strRaw)
        if (c != ' ')
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Like a real modem, hunt for the "AT" prefix: what came before it is line noise.
    const size_t nAt = s.find("AT");
    if (nAt == std::string::npos)
        return; // not a command line: a modem stays quiet
    s.erase(0, nAt);
    // Settings changed on this line govern the lines after it; this line is still
    // answered in the form it was sent in (so an init string ending in V0 gets "OK").
    const bool bVerbose = m_bVerbose;
    // Parsing starts after the "AT" now at the front. Each command reads its own argument and
    // leaves nPos on the next command.
    size_t nPos = 2;
    while (nPos < s.size())
    {
        const char c = s[nPos++];
        switch (c)
        {
        case 'D':
        {
            // The rest of the line is the number, so any commands after D are never run. There is
            // no OK; Tick gives the call's result once the connect delay has passed.
            std::string strNumber = s.substr(nPos);
            if (!strNumber.empty() && (strNumber[0] == 'T' || strNumber[0] == 'P'))
                strNumber.erase(0, 1);
            if (DigitsOf(strNumber).empty())
                return Result("ERROR", kError, strOut, bVerbose);
            if (m_bConnected)
                return Result("ERROR", kError, strOut, bVerbose);
            if (m_Options.bNoDialTone)
                return Result("NO DIALTONE", kNoDialTone, strOut, bVerbose);
            m_strNumber = strNumber;
            m_Mode = Mode::Dialing;
            m_nDialDoneUs = nNowUs + static_cast<int64_t>(m_Options.nConnectDelayMs) * 1000;
            return;
        }
        case 'H':
            ReadNumber(s, nPos, 0);
            // Hangs up without a NO CARRIER message; the line goes on and ends with OK.
            m_bConnected = false;
            break;
        case 'O':
            ReadNumber(s, nPos, 0);
            if (!m_bConnected)
                return Result("NO CARRIER", kNoCarrier, strOut, bVerbose);
            m_Mode = Mode::Online;
            m_nPlus = 0;
            m_nLastByteUs = nNowUs;
            return Result(("CONNECT " + std::to_string(m_Options.nBaud)).c_str(), kConnect, strOut, bVerbose);
        case 'A':
            // Nobody is calling the corrector.
            return Result("NO CARRIER", kNoCarrier, strOut, bVerbose);
        case 'Z':
            ReadNumber(s, nPos, 0);
            ResetSettings();
            break;
        case 'E':
            // A missing digit reads as 0, so ATE turns echo off.
            m_bEcho = ReadNumber(s, nPos, 0) != 0;
            break;
        case 'V':
            m_bVerbose = ReadNumber(s, nPos, 0) != 0;
            break;
        case 'Q':
            // m_bQuiet takes effect at once, so ATQ1 gets no OK while ATQ0 from quiet mode does.
            m_bQuiet = ReadNumber(s, nPos, 0) != 0;
            break;
        case 'I':
            ReadNumber(s, nPos, 0);
            strOut += "\r\nCORRECTOR-SIM MODEM\r\n";
            break;
        case 'S':
        {
            const int nReg = ReadNumber(s, nPos, -1);
            // Only S0 to S31 are accepted, and either '?' or '=' must follow the number.
            if (nReg < 0 || nReg >= 32 || nPos >= s.size())
                return Result("ERROR", kError, strOut, bVerbose);
            if (s[nPos] == '?')
            {
                ++nPos;
                char buf[8];
                // Always three digits: with S5 at 8, ATS5? shows "008".
                std::snprintf(buf, sizeof(buf), "%03d", m_aS[nReg]);
                strOut += std::string("\r\n") + buf + "\r\n";
            }
            else if (s[nPos] == '=')
            {
                ++nPos;
                // Values are kept to 0-255; ATS12=50 sets a 1000 ms guard time.
                m_aS[nReg] = ReadNumber(s, nPos, 0) & 0xFF;
                if (nReg == 12)
                    m_nGuardMs = m_aS[12] * 20;
            }
            else
            {
                return Result("ERROR", kError, strOut, bVerbose);
            }
            break;
        }
        case '&':
        {
            // A letter must follow '&'. Only &F acts, resetting the settings; any other letter is
            // accepted and has no effect.
            if (nPos >= s.size() || !std::isalpha(static_cast<unsigned char>(s[nPos])))
                return Result("ERROR", kError, strOut, bVerbose);
            const char cCmd = s[nPos++];
            ReadNumber(s, nPos, 0);
            if (cCmd == 'F')
                ResetSettings();
            break;
        }
        case '\\':
        case '%':
            if (nPos >= s.size() || !std::isalpha(static_cast<unsigned char>(s[nPos])))
                return Result("ERROR", kError, strOut, bVerbose);
            ++nPos;
            ReadNumber(s, nPos, 0);
            break;
        case '+':
            // Extended commands are accepted and ignored up to the next ';'.
            while (nPos < s.size() && s[nPos] != ';')
                ++nPos;
            break;
        case ';':
            break;
        case 'B':
        case 'C':
        case 'L':
        case 'M':
        case 'N':
        case 'P':
        case 'T':
        case 'W':
        case 'X':
        case 'Y':
            ReadNumber(s, nPos, 0);
            break;
        default:
            // An unknown command ends the line with ERROR, but the commands before it on that line
            // have already taken effect.
            return Result("ERROR", kError, strOut, bVerbose);
        }
    }
    Result("OK", kOk, strOut, bVerbose);
}

void CModemModel::Tick(int64_t nNowUs, std::string& strOut)
{
    if (m_Mode == Mode::Dialing && nNowUs >= m_nDialDoneUs)
    {
        m_Mode = Mode::Command;
        // The busy and no-answer lists are matched on digits only. Either match leaves the modem
        // in command mode and not connected.
        if (Listed(m_Options.busyNumbers, m_strNumber))
            return Result("BUSY", kBusy, strOut, m_bVerbose);
        if (Listed(m_Options.noAnswerNumbers, m_strNumber))
            return Result("NO ANSWER", kNoAnswer, strOut, m_bVerbose);
        m_Mode = Mode::Online;
        m_bConnected = true;
        m_nPlus = 0;
        m_nLastByteUs = nNowUs;
        return Result(("CONNECT " + std::to_string(m_Options.nBaud)).c_str(), kConnect, strOut, m_bVerbose);
    }
    if (m_Mode == Mode::Online && m_nPlus == 3 && nNowUs >= m_nEscapeUs)
    {
        // The line buffer is cleared so bytes from before the escape do not start a command.
        m_Mode = Mode::Command;
        m_nPlus = 0;
        m_strLine.clear();
        Result("OK", kOk, strOut, m_bVerbose);
    }
}

int64_t CModemModel::NextDeadline() const
{
    if (m_Mode == Mode::Dialing)
        return m_nDialDoneUs;
    if (m_Mode == Mode::Online && m_nPlus == 3)
        return m_nEscapeUs;
    // 0 means nothing timed is pending.
    return 0;
}

void CModemModel::DropCarrier(std::string& strOut)
{
    // After a "+++" escape the call is still connected, so a drop in command mode still reports NO
    // CARRIER.
    if (!m_bConnected && m_Mode != Mode::Online)
        return;
    m_bConnected = false;
    m_Mode = Mode::Command;
    m_nPlus = 0;
    Result("NO CARRIER", kNoCarrier, strOut, m_bVerbose);
}
