#pragma once
// The modal dialogs the window's commands open (the main window runs them; a test may
// answer them from a script). Each edits the values passed in and returns true on OK;
// on cancel the values are left as they were.

#include <string>

#include "reports/ReportDlgData.h"
#include "session/SessionSettings.h"

struct CorrectorImage;
struct CurrentValues;
class CNodeList;

class IFrameDialogs
{
public:
    virtual bool RunChannelSettingsDlg(ChannelSettings& settings) = 0;
    virtual bool RunPollDlg(PollSettings& poll) = 0;
    virtual bool RunRemoteModemDlg(std::string& strRemoteInit) = 0;
    virtual bool RunProgramParamsDlg(ProgramParams& params) = 0;
    virtual bool RunWriteCurrentDlg(CurrentValues& values) = 0;
    virtual DeviceSettingsResult RunDeviceSettingsDlg(CorrectorImage& workImage, bool bViewOnly) = 0;
    virtual bool RunArchiveReportDlg(ArchiveReportDlgData& data) = 0;
    virtual bool RunFileDlg(FileDlgData& data) = 0;
    // Edits the list in place; on OK the list's m_ChosenNode/m_ChosenDevice and the
    // bChosen flags name the chosen device.
    virtual bool RunNodeBaseDlg(CNodeList& list) = 0;

protected:
    ~IFrameDialogs() = default;
};
