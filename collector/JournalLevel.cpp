/*
 * Puts a journal priority before lines on standard error only when that stream is the one
 * systemd's journal reads, recognised by the device and inode it names.
 */
#include "collector/JournalLevel.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "collector/BatchTexts.h"
#include "platform/FormatText.h"

bool FdIsJournal(int nFd)
{
    const char* pszStream = std::getenv("JOURNAL_STREAM");
    if (!pszStream)
        return false;
    unsigned long long nDev = 0, nIno = 0;
    struct stat st
    {
    };
    // JOURNAL_STREAM holds "device:inode"; a value that does not parse as two numbers, or a
    // descriptor fstat cannot describe, counts as not the journal.
    return std::sscanf(pszStream, "%llu:%llu", &nDev, &nIno) == 2 && fstat(nFd, &st) == 0 &&
           static_cast<unsigned long long>(st.st_dev) == nDev && static_cast<unsigned long long>(st.st_ino) == nIno;
}

std::string StderrLevelPrefix(JournalLevel level)
{
    // The stream does not change while the program runs.
    static const bool bJournal = FdIsJournal(2);
    // For example, Warning (4) becomes "<4>".
    return bJournal ? "<" + std::to_string(static_cast<int>(level)) + ">" : std::string();
}

void PrintLevelled(JournalLevel level, const std::string& strLine)
{
    std::fputs((StderrLevelPrefix(level) + strLine).c_str(), stderr);
    std::fflush(stderr);
}

void PrintRunError(const std::string& strText)
{
    PrintLevelled(JournalLevel::Error, FormatText(batch_text::kError, strText.c_str()));
}
