#pragma once
// Run-time commands to the simulator, one line each, answered with one line
// beginning "OK" or "ERR". Standard input and the control socket both end here.

#include <string>

class CCorrectorModel;
class CFaultPlan;

struct SimRuntime
{
    double dTimeScale = 1.0;
    int nNoiseMs = 0; // > 0: a stray byte on every stream line this often
    bool bQuit = false;
};

class CSimControl
{
public:
    CSimControl(CCorrectorModel& model, CFaultPlan& faults, SimRuntime& runtime);

    // bTrusted: the command came from whoever started us (standard input), who may
    // also have files written; the socket may not.
    std::string Execute(const std::string& strLine, bool bTrusted);
    // The commands' part of the help: every command of the table Execute reads.
    static void AppendHelp(std::string& strHelp);

private:
    CCorrectorModel& m_Model;
    CFaultPlan& m_Faults;
    SimRuntime& m_Runtime;
};
