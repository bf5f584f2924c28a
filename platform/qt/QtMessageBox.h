#pragma once
// Message boxes on the UI thread: caption, icon and buttons as the program asks for
// them, owned by pParent (modal to it).

#include <QWidget>
#include <string>

#include "platform/MessageHost.h"

#include <functional>

// Tests put a hook here: every box goes to it instead of the screen, and its answer is
// returned. Null (the default) shows real boxes.
using MessageBoxHook =
    std::function<int(const std::string& strText, const std::string& strCaption, MsgIcon icon, MsgButtons buttons)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Shows the box and returns IDOK, IDCANCEL, IDYES or IDNO. UI thread only.
int ShowMessageBox(QWidget* pParent, const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok);

// An IMessageHost for dialogs: every box is owned by the given widget.
class CWidgetMessageHost : public IMessageHost
{
public:
    explicit CWidgetMessageHost(QWidget* pOwner) : m_pOwner(pOwner) {}
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons = MsgButtons::Ok) override;

private:
    QWidget* m_pOwner;
};
