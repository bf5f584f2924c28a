#include "collector/ConsoleHost.h"

#include <cstdio>

#include "collector/BatchTexts.h"
#include "collector/JournalLevel.h"
#include "link/CorrectorLink.h"

int CConsoleHost::MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                             MsgButtons buttons)
{
    bool bEcho = true;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (icon != MsgIcon::Question)
            m_strLastMessage = strText;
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

void CConsoleHost::ArmTimer(TimerId timer)
{
    if (m_pLink && m_OnProgress && (timer == TimerId::Phase || timer == TimerId::Progress))
        m_OnProgress(m_pLink->GetPhase(), m_pLink->GetProgress());
    if (!m_bVerbose || !m_pLink)
        return;
    switch (timer)
    {
    case TimerId::Status:
        Print("  " + m_pLink->GetStatus());
        break;
    case TimerId::Phase:
    case TimerId::Progress:
    {
        const std::string strText = timer == TimerId::Phase ? m_pLink->GetPhase() : m_pLink->GetProgress();
        if (!strText.empty())
            Print("  " + strText);
        break;
    }
    default:
        break;
    }
}

void CConsoleHost::Attach(const CCorrectorLink* pLink, bool bVerbose)
{
    m_pLink = pLink;
    m_bVerbose = bVerbose;
}

std::string CConsoleHost::LastMessage() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_strLastMessage;
}

void CConsoleHost::ClearLastMessage()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strLastMessage.clear();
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
