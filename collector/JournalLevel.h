#pragma once
// Priorities of the lines kvelmar-batch writes to standard error. Run by systemd, that
// stream is the journal, which reads a line's priority from a "<N>" at its start and
// takes a line without one as information; elsewhere nothing is put before a line.

#include <string>

enum class JournalLevel
{
    Error = 3,
    Warning = 4,
    Info = 6,
};

// True when the file descriptor is the stream systemd's JOURNAL_STREAM names.
bool FdIsJournal(int nFd);
// "<3>", "<4>" or "<6>" when standard error is the journal, else empty.
std::string StderrLevelPrefix(JournalLevel level);
// A whole line (with its line end) on standard error at that priority: one write, so
// that it does not mix with other threads' lines.
void PrintLevelled(JournalLevel level, const std::string& strLine);
// "kvelmar-batch: ошибка: TEXT" at the error priority: what stops a run.
void PrintRunError(const std::string& strText);
