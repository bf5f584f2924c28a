#include "platform/SystemError.h"

#include <cstring>

#include "platform/FormatText.h"

std::string SystemErrorText(int nErrno)
{
    char szBuffer[256] = {};
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* pszText = strerror_r(nErrno, szBuffer, sizeof szBuffer);
    return pszText ? std::string(pszText) : FormatText("ошибка %d", nErrno);
}
