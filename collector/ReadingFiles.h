#pragma once
// The files of one reading: data.tbf, current.xls and, with the archive, daily.xls,
// monthly.xls and events.xls (daily and monthly over the whole archive); with CSV also
// current.csv, daily.csv, monthly.csv and events.csv with the same rows as the pages.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device/DeviceRecords.h"
#include "platform/MessageHost.h"
#include "session/SessionSettings.h"

// Called with the path of each file written.
using FileWrittenFn = std::function<void(const std::string& strPath)>;

// What the collector adds to a reading's files.
struct ReadingExtras
{
    std::string strDataFile; // the data file's bytes, when not those of the image alone
    // Files (name, bytes) that appear with the others; they are put in place first.
    std::vector<std::pair<std::string, std::string>> keptFiles;
};

// Writes into strDir from the image of a reading; the pages follow the program parameters
// (bPrintNsTechMode). A file that cannot be written is shown on host too. At the first
// file that cannot be written it stops and returns false with the reason (UTF-8) in
// strError. bWholeFolder: strDir is
// the program's own folder of one device, replaced as a whole in one step (files of the
// old folder that this reading does not write are kept); otherwise the files are
// replaced one by one in a folder that may hold anything else.
bool WriteReadingFiles(const CorrectorImage& image, const ProgramParams& params, IMessageHost& host,
                       const std::string& strDir, bool bArchive, bool bCsv, const FileWrittenFn& onWritten,
                       std::string& strError, const ReadingExtras* pExtras = nullptr, bool bWholeFolder = false);
