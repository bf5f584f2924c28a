#pragma once
// Message boxes owned by the main window, reachable from any thread.

#include <string>

enum class MsgIcon
{
    Error,
    Information,
    Question,
    Warning,
};

enum class MsgButtons
{
    Ok,
    YesNo,
};

// Answers, valued as the platform's dialog results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class IMessageHost
{
public:
    // Texts are UTF-8. Blocks the caller until answered.
    virtual int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                           MsgButtons buttons = MsgButtons::Ok) = 0;

protected:
    ~IMessageHost() = default;
};
