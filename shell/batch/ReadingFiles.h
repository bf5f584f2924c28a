#pragma once
// The files of one reading: data.tbf, current.xls and, with the archive, daily.xls,
// monthly.xls and events.xls (daily and monthly over the whole archive); with CSV also
// current.csv, daily.csv, monthly.csv and events.csv with the same rows as the pages.

#include <functional>
#include <string>

class CCorrectorLink;
class CConsoleHost;

// Called with the path of each file written.
using FileWrittenFn = std::function<void(const std::string& strPath)>;

// Writes into strDir from the link's image. At the first file that cannot be written it
// stops and returns false with the reason (UTF-8) in strError.
bool WriteReadingFiles(CCorrectorLink& link, CConsoleHost& host, const std::string& strDir, bool bArchive, bool bCsv,
                       const FileWrittenFn& onWritten, std::string& strError);
