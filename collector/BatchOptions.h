#pragma once
// Command line of kvelmar-batch.

#include <string>
#include <utility>
#include <vector>

#include "platform/Transport.h"

// Lines read at once: each is a thread and a socket or port, so the bound keeps a run
// within the descriptors and threads a service may have.
inline constexpr int kMaxJobs = 1024;

struct BatchOptions
{
    int nChannel = -1;        // ChannelKind; -1 = from the node base
    std::string strIpAddress; // --tcp / --udp
    int nIpPort = 0;
    int nCommNum = 0;        // COM n of --serial/--modem; 0 when given as a path
    std::string strCommPath; // device path of --serial/--modem
    int nBaudRate = 0;       // 0: from the settings
    std::string strPhone;
    int nNetAddress = -1; // -1: from the settings or the node base
    std::string strNode;
    std::string strDevice;
    std::string strBasePath; // empty: next to the program
    std::string strOutDir;
    bool bNoArchive = false;
    bool bFastArchive = false; // on; without it the program parameter decides
    bool bVerbose = false;

    // --all: every device of the node base.
    bool bAll = false;
    int nJobs = 0;          // lines read at once; 0: one per line, at most 256
    bool bFull = false;     // read the whole archive even with an earlier data file
    bool bCsv = false;      // also the CSV files for other programs
    bool bQuiet = false;    // only the failures are printed
    std::string strLogPath; // --log: every device's line with the time is appended here
    // --history: where every successful reading is merged (an SQLite file or a
    // postgresql:// URL); with --all, empty means OUT/history.sqlite.
    std::string strHistory;
    // --port NODE=COMn|PATH: the serial port (or modem) of a direct or modem node.
    std::vector<std::pair<std::string, std::string>> nodePorts;
};

enum class BatchParse
{
    Run,
    Help,
    Error,
};

// strError (UTF-8) says what is wrong when the result is Error.
BatchParse ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::string& strError);
// What --help prints: every option of the table ParseBatchOptions reads, and the texts around them.
std::string BatchHelpText();
