#pragma once
// What a collection run says while it runs. On a terminal: a line per device being read
// (node, device, phase, progress) that is redrawn in place, and above it the line of each
// device that ended. Elsewhere (a log, the journal): only the line of each device that
// ended. --quiet keeps only the lines of failures; --log appends every device's line with
// the time to a file. Lines of all the lines' threads come through here.

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCollectOutput
{
public:
    struct Options
    {
        bool bTerminal = false; // standard output is a terminal: draw the progress
        bool bQuiet = false;
        bool bJournal = false; // standard output is the journal: lines carry their priority
        std::string strLogPath;
    };

    CCollectOutput() = default;
    ~CCollectOutput();
    CCollectOutput(const CCollectOutput&) = delete;
    CCollectOutput& operator=(const CCollectOutput&) = delete;

    // False with strError when the log cannot be opened for appending.
    bool Open(const Options& options, std::string& strError);

    void Started(int nDevice, const std::string& strLabel);
    void Progress(int nDevice, const std::string& strPhase, const std::string& strProgress);
    void Finished(int nDevice, const std::string& strLine, bool bOk);
    // A line of its own while devices are read (printed above the progress, logged).
    void Note(const std::string& strLine, bool bOk);
    // A line of the run as a whole (the total); bOk false for a failure.
    void RunLine(const std::string& strLine, bool bOk);
    // Clears the progress block; nothing more is drawn.
    void Close();

    // Standard output as the journal sees it (systemd's JOURNAL_STREAM names it).
    static bool StdoutIsJournal();

private:
    struct Row
    {
        int nDevice;
        std::string strLabel;
        std::string strPhase;
        std::string strProgress;
    };

    void PrintLine(const std::string& strLine, bool bOk);
    void LogLine(const std::string& strLine);
    void Redraw(); // m_Lock held
    void Ticker();

    Options m_Options;
    FILE* m_pLog = nullptr;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<Row> m_Rows;
    std::vector<std::string> m_Done; // ended lines not drawn yet
    int m_nDrawn = 0;                // progress lines on the screen below the ended ones
    bool m_bDirty = false;
    bool m_bClosed = false;
    std::thread m_Ticker;
};
