#pragma once
// printf-style formatting into a string, for the program's texts (UTF-8 in the code,
// "%s" arguments as they are). The core and the transport library share this one.

#include <string>

// The whole text, however long; empty if the format cannot be applied.
std::string FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
