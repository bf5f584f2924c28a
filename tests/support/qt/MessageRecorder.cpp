/*
 * Installs a message-box hook for the recorder's lifetime. The hook records each box and returns
 * the next queued answer; with the queue empty it returns IDYES for Yes/No boxes and IDOK
 * otherwise.
 */
#include "tests/support/qt/MessageRecorder.h"

CMessageRecorder::CMessageRecorder()
{
    SetMessageBoxHook(
        [this](const std::string& strText, const std::string& strCaption, MsgIcon icon, MsgButtons buttons) {
            m_Messages.push_back({strText, strCaption, icon, buttons});
            if (m_Answers.empty())
                return buttons == MsgButtons::YesNo ? IDYES : IDOK;
            const int nAnswer = m_Answers.front();
            m_Answers.pop_front();
            return nAnswer;
        });
}

CMessageRecorder::~CMessageRecorder()
{
    SetMessageBoxHook(nullptr);
}
