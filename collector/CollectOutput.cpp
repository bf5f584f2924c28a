/*
 * Shows a collection run's messages, which come from many reading threads under one mutex. On a
 * terminal, Open starts a ticker thread that redraws a block of per-device progress rows at most
 * every 200 ms, and only when something changed; Started, Progress and Finished keep those rows.
 * Ended and noted lines are written above the block. Without a terminal, or with quiet, lines go
 * straight to stdout, tagged with a priority when stdout is the journal. Each line is also
 * appended with the time to the optional log. Close clears the block and stops the ticker, and
 * later lines print plainly.
 */
#include "collector/CollectOutput.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "collector/CollectTexts.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"

namespace {

// Redrawing more often only costs a terminal's time.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);

// Both sizes fall back to 80x24 when stdout is no terminal or reports zero.
int TerminalColumns()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

int TerminalRows()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
        return size.ws_row;
    return 24;
}

// At most nColumns characters of UTF-8 text (a character of these texts takes one column).
std::string FitColumns(const std::string& strText, int nColumns)
{
    int nCount = 0;
    for (size_t i = 0; i < strText.size(); ++i)
    {
        // Continuation bytes (10xxxxxx) are not counted, and the cut falls before a lead byte.
        // Example: "абв" with nColumns 2 reaches its third lead byte at i=4 with nCount 2 and
        // returns the first 4 bytes, "аб".
        if ((static_cast<unsigned char>(strText[i]) & 0xC0) == 0x80)
            continue;
        if (nCount++ == nColumns)
            return strText.substr(0, i);
    }
    return strText;
}

std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The reentrant localtime_r, because several threads write log lines.
    localtime_r(&now, &tm);
    char szText[32];
    std::strftime(szText, sizeof szText, "%Y-%m-%d %H:%M:%S", &tm);
    return szText;
}

} // namespace

CCollectOutput::~CCollectOutput()
{
    // Close joins the ticker before the log is closed, so no thread still uses the members.
    Close();
    if (m_pLog)
        std::fclose(m_pLog);
}

bool CCollectOutput::StdoutIsJournal()
{
    const char* pszStream = std::getenv("JOURNAL_STREAM");
    if (!pszStream)
        return false;
    unsigned long long nDev = 0, nIno = 0;
    struct stat st
    {
    };
    // JOURNAL_STREAM holds "device:inode". Stdout counts as the journal only when both numbers
    // match descriptor 1, so a stdout that was redirected but inherited the variable is not taken
    // for it.
    return std::sscanf(pszStream, "%llu:%llu", &nDev, &nIno) == 2 && fstat(STDOUT_FILENO, &st) == 0 &&
           static_cast<unsigned long long>(st.st_dev) == nDev && static_cast<unsigned long long>(st.st_ino) == nIno;
}

bool CCollectOutput::Open(const Options& options, std::string& strError)
{
    m_Options = options;
    if (!options.strLogPath.empty())
    {
        // Appended to, never truncated; 0666 less the umask, as any log the user makes.
        const int fd = open(options.strLogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        // If fdopen fails, the descriptor is closed below; if it succeeds, m_pLog owns the
        // descriptor.
        if (fd < 0 || !(m_pLog = fdopen(fd, "a")))
        {
            strError =
                FormatText(collect_text::kLogUnopened, options.strLogPath.c_str(), SystemErrorText(errno).c_str());
            if (fd >= 0)
                close(fd);
            return false;
        }
    }
    // The ticker runs only when rows are drawn; in the other modes Started and Progress keep no
    // rows.
    if (m_Options.bTerminal && !m_Options.bQuiet)
        m_Ticker = std::thread([this] { Ticker(); });
    return true;
}

void CCollectOutput::Started(int nDevice, const std::string& strLabel)
{
    if (!m_Options.bTerminal || m_Options.bQuiet)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    // A new row starts in the connect phase with no progress text.
    m_Rows.push_back({nDevice, strLabel, collect_text::kPhaseConnect, {}});
    m_bDirty = true;
}

void CCollectOutput::Progress(int nDevice, const std::string& strPhase, const std::string& strProgress)
{
    if (!m_Options.bTerminal || m_Options.bQuiet)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    for (Row& row : m_Rows)
        if (row.nDevice == nDevice)
        {
            // An empty phase keeps the phase already shown; the progress is always replaced, so an
            // empty progress clears it.
            if (!strPhase.empty())
                row.strPhase = strPhase;
            row.strProgress = strProgress;
            m_bDirty = true;
        }
}

void CCollectOutput::Finished(int nDevice, const std::string& strLine, bool bOk)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The row goes before Note writes the ended line, so the same redraw both prints the line
        // and drops the row.
        m_Rows.erase(
            std::remove_if(m_Rows.begin(), m_Rows.end(), [&](const Row& row) { return row.nDevice == nDevice; }),
            m_Rows.end());
    }
    Note(strLine, bOk);
}

void CCollectOutput::Note(const std::string& strLine, bool bOk)
{
    // Logged before the quiet check, so the log keeps successes even with quiet.
    LogLine(strLine);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Options.bQuiet && bOk)
        return;
    // Before Close, terminal lines join m_Done and are drawn at once above the rows; after Close
    // they print plainly.
    if (m_Options.bTerminal && !m_Options.bQuiet && !m_bClosed)
    {
        m_Done.push_back(strLine);
        Redraw();
        return;
    }
    PrintLine(strLine, bOk);
}

void CCollectOutput::RunLine(const std::string& strLine, bool bOk)
{
    // Close comes first, so the ticker can never draw over the total.
    Close();
    LogLine(strLine);
    if (m_Options.bQuiet && bOk)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    PrintLine(strLine, bOk);
}

void CCollectOutput::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_bClosed)
            return;
        m_Rows.clear();
        if (m_Options.bTerminal && !m_Options.bQuiet)
            Redraw();
        m_bClosed = true;
    }
    m_Wake.notify_all();
    if (m_Ticker.joinable())
        m_Ticker.join();
}

void CCollectOutput::PrintLine(const std::string& strLine, bool bOk)
{
    // The journal takes "<3>" as an error's priority and "<6>" as information.
    const char* pszPriority = !m_Options.bJournal ? "" : bOk ? "<6>" : "<3>";
    std::fprintf(stdout, "%s%s\n", pszPriority, strLine.c_str());
    std::fflush(stdout);
}

void CCollectOutput::LogLine(const std::string& strLine)
{
    if (!m_pLog)
        return;
    // LogLine takes m_Lock itself, so callers must not hold it; Note calls it before locking.
    std::lock_guard<std::mutex> lock(m_Lock);
    // One write per line: several runs on other folders may append to the same log.
    const std::string strOut = LocalTimeText() + " " + strLine + "\n";
    std::fwrite(strOut.data(), 1, strOut.size(), m_pLog);
    std::fflush(m_pLog);
}

void CCollectOutput::Redraw()
{
    std::string strOut;
    // Back to the first progress line; what was there is written over.
    if (m_nDrawn > 0)
        strOut += "\r\x1b[" + std::to_string(m_nDrawn) + "A";
    // Ended lines take the place of the old rows, each clearing its screen line with ESC[K, and
    // the rows are drawn again below them.
    for (const std::string& strLine : m_Done)
        strOut += "\x1b[K" + strLine + "\n";
    m_Done.clear();
    // One column is kept free, so a full-width row never wraps and shifts the count of drawn
    // lines.
    const int nColumns = TerminalColumns() - 1;
    // Never more lines than the screen has: the cursor cannot go back above its top.
    const int nRoom = std::max(1, TerminalRows() - 2);
    int nShown = 0;
    for (const Row& row : m_Rows)
    {
        // When rows outnumber the room, the last slot says how many are not shown. Example: 30
        // rows on a 24-row screen give nRoom 22; 21 rows are drawn, then a line counting 9 more.
        if (nShown + 1 == nRoom && static_cast<int>(m_Rows.size()) > nRoom)
        {
            strOut += "\x1b[K" + FormatText(collect_text::kMoreRows, static_cast<int>(m_Rows.size()) - nShown) + "\n";
            ++nShown;
            break;
        }
        std::string strText = row.strLabel + ": " + row.strPhase;
        if (!row.strProgress.empty())
            strText += ", " + row.strProgress;
        strOut += "\x1b[K" + FitColumns(strText, nColumns) + "\n";
        ++nShown;
    }
    // ESC[J erases down to the screen's end, removing the lines of rows that ended since the last
    // draw.
    strOut += "\x1b[J"; // lines of rows that have gone
    m_nDrawn = nShown;
    m_bDirty = false;
    std::fwrite(strOut.data(), 1, strOut.size(), stdout);
    std::fflush(stdout);
}

void CCollectOutput::Ticker()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_bClosed)
    {
        // wait_for releases the lock while it waits; the notify from Close wakes it early, so the
        // join does not wait out a whole period.
        m_Wake.wait_for(lock, kRedrawPeriod);
        if (m_bDirty && !m_bClosed)
            Redraw();
    }
}
