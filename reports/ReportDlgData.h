#pragma once
// What the report dialogs are filled from and hand back: the archive report dialog and
// the save and open file dialogs of the reports and data files.

#include <string>
#include <vector>

#include "device/DeviceRecords.h"

// The archive report dialog: what it offers and, on OK, what was chosen.
struct ArchiveReportDlgData
{
    ArchiveExtent aExtents[3]{}; // daily, monthly, events: which exist, limits of the pickers
    ArchiveExtent aRanges[3]{};  // on OK the chosen type's entry holds the picked from/to
    int nType = 0;               // 0 daily, 1 monthly, 2 events, 3 settings, 4 current values
    bool bAllowExtra = false;    // offer "Настройки" and, when bCurrentRead, "Текущие"
    bool bCurrentRead = false;
};

struct FileDlgFilter
{
    std::string strDescription;
    std::string strPattern;
};

// A save or open file dialog.
struct FileDlgData
{
    bool bSave = false;
    std::string strTitle;
    std::vector<FileDlgFilter> filters; // filter index 1 is the first entry
    std::string strInitialDir;
    int nFilterIndex = 1; // in: preselected; out: the type shown on closing
    std::string strPath;  // out: the full path chosen
};
