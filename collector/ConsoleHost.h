#pragma once
// What the session says, on a console: notices go to standard error, nobody is asked
// anything (a Yes/No question is answered No), the report view does not exist. It is the
// message host of the node base and the file writes of the run too.

#include <functional>
#include <mutex>
#include <string>

#include "collector/JournalLevel.h"
#include "platform/MessageHost.h"
#include "session/SessionEvents.h"

class CSession;

class CConsoleHost : public ISessionEvents, public IMessageHost
{
public:
    // --- ISessionEvents ----------------------------------------------------------------
    void Changed(SessionChange change) override;
    void Notice(const std::string& strText, const std::string& strCaption, MsgIcon icon) override;
    bool Ask(const std::string& strText, const std::string& strCaption) override;

    // --- IMessageHost --------------------------------------------------------------------
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok) override;

    // Status, phase and progress changes of the session are printed when verbose.
    void Attach(const CSession* pSession, bool bVerbose);
    // Put before every printed line: which device speaks when several are read at once.
    void SetPrefix(const std::string& strPrefix);
    // Messages are printed as they come (the default), or not at all when the caller
    // prints the outcome itself.
    void SetEchoMessages(bool bEcho);
    // Called on the session's worker with the phase and the progress line whenever either
    // changes, verbose or not.
    using ProgressFn = std::function<void(const std::string& strPhase, const std::string& strProgress)>;
    void SetProgressSink(ProgressFn onProgress);

private:
    // At information priority unless told (JournalLevel.h).
    void Print(const std::string& strLine, JournalLevel level = JournalLevel::Info);

    std::mutex m_Lock;
    std::string m_strPrefix;
    const CSession* m_pSession = nullptr;
    bool m_bVerbose = false;
    bool m_bEcho = true;
    ProgressFn m_OnProgress;
};
