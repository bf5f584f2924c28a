#pragma once
// Command line of kvelmar-batch.

#include <string>

#include "link/Transport.h"

struct BatchOptions
{
    int nChannel = -1;          // ChannelKind; -1 = from the node base
    std::string strIpAddress;   // --tcp / --udp
    int nIpPort = 0;
    int nCommNum = 0;           // COM n of --serial/--modem; 0 when given as a path
    std::string strCommPath;    // device path of --serial/--modem
    int nBaudRate = 0;          // 0: from the settings
    std::string strPhone;
    int nNetAddress = -1;       // -1: from the settings or the node base
    std::string strNode;
    std::string strDevice;
    std::string strBasePath;    // empty: next to the program
    std::string strOutDir;
    bool bNoArchive = false;
    bool bFastArchive = false;  // on; without it the program parameter decides
    bool bVerbose = false;
};

enum class BatchParse
{
    Run,
    Help,
    Error,
};

// strError (UTF-8) says what is wrong when the result is Error.
BatchParse ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::string& strError);
