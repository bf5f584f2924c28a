#pragma once
// Whole-file text reading and writing, and the system's text for an error code.
// Texts are bytes as they lie in the file (cp1251 where the program writes them).

#include <string>

#include "platform/MessageHost.h"

// Shows the system's text for an errno value, caption "Информация", information icon;
// the bare number when the system has no text for it.
void ShowSystemError(IMessageHost& host, int nErrno);

// The text ends at the first zero byte of the file. A file that cannot be opened or
// read: ShowSystemError, false, strText untouched.
bool ReadTextFile(IMessageHost& host, const std::string& strPath, std::string& strText);

// Creates or truncates the file and writes the text. Every write and the close are
// checked: on failure ShowSystemError and false.
bool WriteTextFile(IMessageHost& host, const std::string& strPath, const std::string& strText);
