/*
 * Reads a stored text as a base-10 int with strtol, which skips leading blanks itself.
 */
#include "platform/ProfileValue.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

int ProfileTextToInt(const std::string& strText, int nDefault)
{
    const char* pszBegin = strText.c_str();
    char* pszEnd = nullptr;
    errno = 0;
    const long nValue = std::strtol(pszBegin, &pszEnd, 10);
    if (pszEnd == pszBegin || errno == ERANGE || nValue < INT_MIN || nValue > INT_MAX)
        return nDefault;
    // Only spaces and tabs may follow the digits: "42 \t" gives 42, and "42x" gives nDefault.
    while (*pszEnd == ' ' || *pszEnd == '\t')
        ++pszEnd;
    return *pszEnd == '\0' ? static_cast<int>(nValue) : nDefault;
}
