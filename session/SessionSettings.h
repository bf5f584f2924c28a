#pragma once
// The settings a session works with, held whole: the channel's (stored in the profile), the
// program parameters and the plan of the current values reading. The window's dialogs
// edit them; the collector sets them from its options.

#include <map>
#include <string>

// Channel settings as the channel settings dialog edits them.
struct ChannelSettings
{
    int nCommNum = 1;
    int nBaudRate = 9600;
    std::string strInitString;
    int nDialMode = 0;
    int nModemConnectTimeout = 120;
    int nNumOfTry = 5;
    int nErrTimeout = 3;
    int bUseCalcHwTout = 1;
    int nHardwareTout = 250;
    // COM number -> device file it opens (Settings/CommPort/Device<n>) for COM1..COM8 and
    // the current port; an empty path stands for the default /dev/ttyS<n-1>.
    std::map<int, std::string> devicePaths;
};

struct PollSettings
{
    int bLoop = 1;
    int nPollPeriod = 5;
};

struct ProgramParams
{
    int bReadArchive = 0;
    int bPrintNsTechMode = 1;
    int bCheckDevStatus = 1;
    int bFastArchive = 0;   // "Быстрое чтение архива": several archive records per request
    int nNetAddress = 0;    // hidden field of the parameters dialog
    std::string strHistory; // the history: an SQLite file or a PostgreSQL URL; empty: none
};

enum class DeviceSettingsResult
{
    Closed, // "Закрыть"
    Write,  // the write button: the work image holds the new values
};
