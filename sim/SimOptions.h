#pragma once
// The command line of corrector-sim.

#include <string>
#include <vector>

#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/ModemModel.h"

struct SimOptions
{
    bool bPty = false;
    bool bModem = false; // a Hayes modem in front of the corrector on the pty
    int nTcpPort = -1;   // -1: no TCP; 0: any free port
    int nUdpPort = -1;
    // --tcp-range FIRST-LAST: one corrector per port, each with its own seed (and so its
    // own serial number and archive): many correctors from one process.
    int nTcpFirst = -1;
    int nTcpLast = -1;
    int nControlPort = -1;
    std::string strBind = "127.0.0.1";
    std::string strControlBind = "127.0.0.1"; // not --bind: the control is for this host only
    CorrectorConfig corrector;
    bool bClockGiven = false;
    double dTimeScale = 1.0;
    int nBaud = 0; // 0: no pacing
    std::vector<std::string> faults;
    int nLatencyMs = 0; // added to every reply
    RunRefusal runRefusal = RunRefusal::None;
    bool bLog = false;
    std::string strLogFile; // empty: standard error
    std::string strDumpImage;
    bool bExitOnEof = false; // end when standard input ends (the parent has gone)
    ModemOptions modem;
};

// False with strError on a bad command line; bHelp when --help was asked for.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& bHelp, std::string& strError);
std::string SimHelpText();
