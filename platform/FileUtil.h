#pragma once
// Whole-file text reading and writing, and the system's text for an error code.
// Texts are bytes as they lie in the file (cp1251 where the program writes them).

#include <string>

#include "platform/MessageHost.h"
#include "platform/SystemError.h"

// The folder a path names its file in ("." for a bare name, "/" at the root), and the
// file's own name.
std::string FolderOf(const std::string& strPath);
std::string NameOf(const std::string& strPath);
// The system's text for an errno value; the bare number when the system has no text
// for it.
std::string SystemErrorMessage(int nErrno);
// Shows SystemErrorMessage, caption "Информация", information icon.
void ShowSystemError(IMessageHost& host, int nErrno);

// Makes the folder and every folder above it that is missing, those it makes with the
// given mode (less the umask). False with the reason in strError (UTF-8) when a part of
// the path is no folder or cannot be made. An empty path is no folder to make: true.
bool MakeDirs(const std::string& strPath, std::string& strError, unsigned nMode = 0777);

// Every byte of the file, read to its end; 0, or the errno of the failure (strBytes
// untouched then). For callers that report failures their own way.
int ReadFileBytes(const std::string& strPath, std::string& strBytes);

// Writes all of strBytes to fd, going on after short writes and interrupts; 0, or
// the errno of the failure.
int WriteAllBytes(int fd, const std::string& strBytes);

// The text ends at the first zero byte of the file. A file that cannot be opened or
// read: ShowSystemError, false, strText untouched.
bool ReadTextFile(IMessageHost& host, const std::string& strPath, std::string& strText);

// Creates or truncates the file and writes the text. Every write and the close are
// checked: on failure ShowSystemError and false.
bool WriteTextFile(IMessageHost& host, const std::string& strPath, const std::string& strText);
