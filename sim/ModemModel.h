#pragma once
// The corrector's end of a telephone line: a Hayes modem on the pseudo-terminal.
// In command mode it answers AT command lines with the usual result codes; ATD
// connects after a short delay (or answers BUSY / NO ANSWER / NO DIALTONE as told);
// online, bytes pass to the corrector until "+++" framed by guard times returns to
// command mode, where ATH hangs up and ATO goes back online.

#include <cstdint>
#include <string>
#include <vector>

struct ModemOptions
{
    int nConnectDelayMs = 500;
    int nGuardMs = 1000;
    int nBaud = 9600;                     // shown in CONNECT
    std::vector<std::string> busyNumbers; // dialled digits that answer BUSY
    std::vector<std::string> noAnswerNumbers;
    bool bNoDialTone = false;
};

class CModemModel
{
public:
    explicit CModemModel(const ModemOptions& options);

    // Bytes from the line. What the modem says goes to strOut; online data for the
    // corrector goes to data.
    void Feed(const uint8_t* p, size_t n, int64_t nNowUs, std::string& strOut, std::vector<uint8_t>& data);
    // Dial results and the end of an escape sequence come with time.
    void Tick(int64_t nNowUs, std::string& strOut);
    int64_t NextDeadline() const; // 0 when nothing is pending
    bool Online() const { return m_Mode == Mode::Online; }
    bool Connected() const { return m_bConnected; }
    // The line is lost (a fault): NO CARRIER, back to command mode.
    void DropCarrier(std::string& strOut);
    std::string LastNumber() const { return m_strNumber; }

private:
    enum class Mode
    {
        Command,
        Dialing,
        Online
    };

    void CommandLine(const std::string& strLine, int64_t nNowUs, std::string& strOut);
    void Result(const char* pText, int nCode, std::string& strOut, bool bVerbose) const;
    void ResetSettings();

    ModemOptions m_Options;
    Mode m_Mode = Mode::Command;
    bool m_bConnected = false;
    bool m_bEcho = true;
    bool m_bVerbose = true;
    bool m_bQuiet = false;
    int m_nGuardMs = 1000;
    int m_aS[32] = {};
    std::string m_strLine;
    std::string m_strNumber;
    int64_t m_nDialDoneUs = 0;
    int64_t m_nLastByteUs = 0;
    int m_nPlus = 0;
    int64_t m_nEscapeUs = 0;
};
