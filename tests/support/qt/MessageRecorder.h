#pragma once
// Records every message box a window or dialog shows, and answers it from a script
// (IDOK, or the next queued answer). Installed for its lifetime.

#include <deque>
#include <string>
#include <vector>

#include "platform/qt/QtMessageBox.h"
#include "tests/support/RecordedMessage.h"

class CMessageRecorder
{
public:
    CMessageRecorder();
    ~CMessageRecorder();
    CMessageRecorder(const CMessageRecorder&) = delete;
    CMessageRecorder& operator=(const CMessageRecorder&) = delete;

    void QueueAnswer(int nAnswer) { m_Answers.push_back(nAnswer); }
    const std::vector<RecordedMessage>& Messages() const { return m_Messages; }
    void Clear() { m_Messages.clear(); }

private:
    std::vector<RecordedMessage> m_Messages;
    std::deque<int> m_Answers;
};
