#include "collector/ConsoleHost.h"

#include <cstdio>

#include "collector/BatchTexts.h"
#include "collector/JournalLevel.h"
#include "session/Session.h"

void CConsoleHost::Changed(SessionChange change)
{
    // The lamps' changes come from the transport's thread at any time: they print nothing
    // and touch nothing here.
    const bool bProgress = change == SessionChange::Phase || change == SessionChange::Progress;
    const bool bStatus = change == SessionChange::Status;
    if (!bProgress && !bStatus)
        return;
    if (!m_pSession || !((bProgress && (m_OnProgress || m_bVerbose)) || (bStatus && m_bVerbose)))
        return;
    const SessionState state = m_pSession->Snapshot();
    if (m_OnProgress && bProgress)
        m_OnProgress(state.strPhase, state.strProgress);
    if (!m_bVerbose)
        return;
    if (change == SessionChange::Status)
        Print("  " + state.strStatus);
    else if (const std::string& strText = change == SessionChange::Phase ? state.strPhase : state.strProgress;
             !strText.empty())
        Print("  " + strText);
}

void CConsoleHost::Notice(const std::string& strText, const std::string& strCaption, MsgIcon icon)
{
    MessageBox(strText, strCaption, icon);
}

bool CConsoleHost::Ask(const std::string& strText, const std::string& strCaption)
{
    return MessageBox(strText, strCaption, MsgIcon::Question, MsgButtons::YesNo) == IDYES;
}

int CConsoleHost::MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                             MsgButtons buttons)
{
    bool bEcho = true;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        bEcho = m_bEcho;
    }
    // The window's caption says little on a console ("Информация" comes with the
    // transport's errors too): the line is labelled by what the message is.
    const char* pszLabel = icon == MsgIcon::Error     ? batch_text::kLabelError
                           : icon == MsgIcon::Warning ? batch_text::kLabelWarning
                                                      : nullptr;
    const JournalLevel level = icon == MsgIcon::Error     ? JournalLevel::Error
                               : icon == MsgIcon::Warning ? JournalLevel::Warning
                                                          : JournalLevel::Info;
    if (bEcho)
        Print(pszLabel ? std::string(pszLabel) + strText : "[" + strCaption + "] " + strText, level);
    // Nobody is there to answer: No never lets a question change the device.
    return buttons == MsgButtons::YesNo ? IDNO : IDOK;
}

void CConsoleHost::Attach(const CSession* pSession, bool bVerbose)
{
    m_pSession = pSession;
    m_bVerbose = bVerbose;
}

void CConsoleHost::SetPrefix(const std::string& strPrefix)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strPrefix = strPrefix;
}

void CConsoleHost::SetEchoMessages(bool bEcho)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bEcho = bEcho;
}

void CConsoleHost::SetProgressSink(ProgressFn onProgress)
{
    m_OnProgress = std::move(onProgress);
}

void CConsoleHost::Print(const std::string& strLine, JournalLevel level)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // One fprintf per line: lines of devices read at once do not interleave.
    std::fprintf(stderr, "%s%s%s\n", StderrLevelPrefix(level).c_str(), m_strPrefix.c_str(), strLine.c_str());
    std::fflush(stderr);
}
