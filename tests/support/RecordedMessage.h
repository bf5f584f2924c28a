#pragma once
// One message box as a test saw it; shared by the link's recording host and the
// widgets' message recorder, so one test can use both.

#include <string>

#include "platform/MessageHost.h"

struct RecordedMessage
{
    std::string strText;
    std::string strCaption;
    MsgIcon icon;
    MsgButtons buttons;
};
