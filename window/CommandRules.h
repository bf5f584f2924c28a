#pragma once
// The command table of the main window: each command's menu text, prompt and the rule
// that enables it. Menu and toolbar read the same table; the rules read only a
// snapshot of the link's facts, so they can be checked without a window.

#include <string>
#include <vector>

// What the rules know of the link, taken at one moment.
struct LinkFacts
{
    bool bConnected = false;      // the corrector answered the connect-time reading
    bool bRunning = false;        // an operation runs (or the link is being stopped)
    bool bDeviceChosen = false;   // a node and a device were taken from the base
    bool bReadAtConnect = false;  // a connect-time reading completed since the start
    bool bAccessOpen = false;     // access bit of the device state
    bool bArchivePresent = false; // one of the three archives holds records
    bool bArchiveRead = false;    // the archive was read
    bool bFileImage = false;      // a data file was opened (its image is kept for the plots)
};

enum class CommandRule
{
    Always,
    NotRunning,
    Idle, // neither connected nor running
    Connected,
    Running,
    ConnectedIdle,       // connected and not running
    ConnectedIdleAccess, // connected, not running and access open
    ReadAtConnectIdle,   // read at connect and not running
    ArchiveReport,       // archive present and read, read at connect, not running
    ArchivePlot,         // as ArchiveReport, or a data file was opened
    FrameCheck,          // a check mark the frame sets (bars, monitor, text size)
};

struct CommandDef
{
    int nId;
    const char* pszMenuText; // with its mnemonic and "\t" + accelerator text
    const char* pszPrompt;   // status bar prompt and tool tip
    CommandRule rule;
};

// Every command of the frame, in no particular order.
const std::vector<CommandDef>& CommandTable();
const CommandDef* FindCommand(int nId);

// The enabled state of command nId for these facts; true for ids without a rule.
bool CommandEnabled(int nId, const LinkFacts& facts);
bool RuleAllows(CommandRule rule, const LinkFacts& facts);
