// kvelmar-batch: reads a corrector without the window, for scripts and schedulers.

#include <cstdio>
#include <cstring>
#include <string>

#include "collector/BaseCommand.h"
#include "collector/BatchOptions.h"
#include "collector/BatchRun.h"
#include "collector/BatchTexts.h"
#include "collector/CollectRun.h"
#include "collector/HistoryCommand.h"
#include "collector/HistoryReport.h"
#include "collector/JournalLevel.h"
#include "platform/FormatText.h"
#include "platform/ProgramDir.h"

int main(int argc, char** argv)
{
    // The first argument can pick a subcommand, which gets argv shifted by one so its own name
    // sits where the program name would, and it parses the rest itself.
    if (argc > 1 && std::strcmp(argv[1], "report") == 0)
        return RunHistoryReport(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "history") == 0)
        return RunHistoryCommand(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "base") == 0)
        return RunBaseCommand(argc - 1, argv + 1);
    BatchOptions options;
    std::string strError;
    switch (ParseBatchOptions(argc, argv, options, strError))
    {
    case BatchParse::Help:
        std::fputs(BatchHelpText().c_str(), stdout);
        return 0;
    // A bad command line prints the parser's reason at error level and exits with 2, set apart
    // from the 0 of help.
    case BatchParse::Error:
        PrintLevelled(JournalLevel::Error, FormatText(batch_text::kUsageError, strError.c_str()));
        return 2;
    case BatchParse::Run:
        break;
    }
    // The program directory is set up only on the run path, after help and usage errors have
    // returned; bAll picks RunCollect over RunBatch.
    InitProgramDir();
    return options.bAll ? RunCollect(options) : RunBatch(options);
}
