#pragma once
// The settings a session works with, held whole: the channel's (stored in the profile), the
// program parameters and the plan of the current values reading. The window's dialogs
// edit them; the collector sets them from its options.

#include <map>
#include <string>

#include "device/DeviceRecords.h"
#include "nodes/NodeRecords.h"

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
    // the current port; an empty path stands for the default /dev/ttyS<n-1>. Settings()
    // gives them as kept; Configure with bStore keeps those that changed.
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

// How to reach a corrector that is not taken from the node base: the channel kind and
// its address.
struct SessionLine
{
    int nChannel = 0;         // ckDirect, ckModem, ckUdp or ckTcp (platform/Transport.h)
    std::string strIpAddress; // UDP and TCP
    int nIpPort = 0;
    std::string strPhone; // modem
    // The node the line belongs to: a modem still connected to the same node is not
    // dialled again.
    std::string strNode;
};

// Which corrector the next operations reach.
struct SessionTarget
{
    // A node and a device of the base: the line, the address and the captions are
    // theirs. Otherwise the line below.
    bool bFromBase = false;
    NodeInfo node{};
    DeviceInfo device{};
    SessionLine line;
    // The ModBus address; -1: the device's own (from the base) or the one in use.
    int nNetNum = -1;
    // The next connection opens the channel afresh (false: it may use the open one).
    bool bNewChannel = true;
};

// Everything a session is configured with, held whole: Settings() gives a copy,
// Configure() takes it back while no operation runs.
struct SessionSettings
{
    ChannelSettings channel;
    ProgramParams params;
    // The next reading of current values: nPollPeriod -1 reads once; bCurrentReport
    // asks for each reading's page (the owner builds it, see ISessionEvents::CurrentRead).
    PollSettings poll;
    bool bCurrentReport = false;
    // The clock, battery hours and serial number the tech-mode writes send.
    TechParams writeArgs{};
    // A reset write ends with the advice to wait for the corrector.
    bool bShowResetAdvice = false;
    // The remote modem's init string the next initialisation sends (loaded as kept).
    std::string strRemoteInit;
    // The poll dialog's choice as kept (the loop flag and the period); Configure with
    // bStore keeps it. The plan of the next reading is poll above.
    PollSettings pollChoice;
};
