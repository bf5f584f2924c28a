#pragma once
// What the window's commands do with the session: the settings and device dialogs, the
// archive report, the report page and its file, the report and data files and choosing a
// device from the node base. The session runs operations; this side opens the dialogs,
// remembers the folders and writes the page file.
//
// Split by subject:
//   SessionEdits.cpp    the channel, poll, remote modem and parameters dialogs, writing
//                       current values and device settings
//   SessionPages.cpp    the report page text and the page file the view shows
//   SessionReports.cpp  the archive report
//   SessionFiles.cpp    report and data files, the remembered folders, the node base
//
// Threads: everything on the UI thread, except the page calls, which the worker's
// current-values reading makes too (ShowCurrentValues).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceRecords.h"
#include "platform/MessageHost.h"
#include "reports/ReportDlgData.h"

class CSession;
class IFrameDialogs;
class IProfile;

class CSessionCommands
{
public:
    // fnNavigate shows the page file at a full path in the report view (any thread).
    CSessionCommands(CSession& session, IFrameDialogs& dialogs, IMessageHost& host, IProfile& profile,
                     std::function<void(const std::string&)> fnNavigate);

    CSessionCommands(const CSessionCommands&) = delete;
    CSessionCommands& operator=(const CSessionCommands&) = delete;

    // --- SessionEdits.cpp: true when the dialog was confirmed --------------------------
    bool EditChannelSettings();
    bool EditPolling(); // then reads the current values
    bool EditRemoteModem();
    bool EditProgramParams();
    bool EditCurrentValues();
    // The settings dialog over the live image (a copy while the worker runs), or over an
    // image of the caller's own (a file's, a copy); a write starts its operation.
    bool EditLiveDeviceSettings(bool bViewOnly);
    bool EditDeviceSettings(CorrectorImage& image, bool bViewOnly);

    // --- SessionPages.cpp (any thread) ---------------------------------------------------
    // The page text is code page 1251, the page's own encoding.
    std::string GetReportPage() const;
    void SetReportPage(const std::string& strPage);
    // The template put around a body (UTF-8) becomes the page.
    void BuildReportPage(const std::string& strBody, bool bLandscape, const std::string& strScale);
    // Writes the page into the page file and shows it.
    void ShowReportPage();
    // The page of the current values of a copy of the live image, shown.
    void ShowCurrentValues();

    // --- SessionReports.cpp --------------------------------------------------------------
    // Body of a daily (0), monthly (1) or events (2) report with the current service-column
    // setting; false for any other type.
    bool BuildArchiveReport(const CorrectorImage& image, int nType, const DeviceStamp& from, const DeviceStamp& to,
                            std::string& strBody) const;
    // The archive report of the live image (built from a copy; the choice made is
    // remembered in the live image), or of an image of the caller's own.
    bool RunLiveArchiveReport(bool bAllowExtra);
    bool RunArchiveReport(CorrectorImage& image, bool bAllowExtra);
    // The report choice (ranges, type) of copy, taken into the live image.
    void RememberReportChoice(const CorrectorImage& copy);
    // Its two halves around the dialog: what the dialog offers (false, said, when there is
    // nothing to report), then remembering the choice in the image and showing the page.
    // pRows: the daily or monthly rows of the chosen period when they come from elsewhere
    // than the image (the history).
    bool PrepareArchiveReport(const CorrectorImage& image, bool bAllowExtra, ArchiveReportDlgData& data);
    bool FinishArchiveReport(CorrectorImage& image, const ArchiveReportDlgData& data,
                             const std::vector<ArchiveRecord>* pRows = nullptr);

    // --- SessionFiles.cpp ------------------------------------------------------------------
    // "Сохранить как...": of the live image (a whole copy), or of an image of the caller's own.
    bool SaveLiveReportFile();
    bool SaveReportFile(const CorrectorImage& image);
    void OpenReportFile();
    // A data file read into an image of its own, its archive report offered and the image
    // kept for the plots; false (said) when it cannot be read.
    bool OpenDataFile(const std::string& strPath);
    // A page file (.xls) shown as it is; false (said) when it cannot be read.
    bool OpenPageFile(const std::string& strPath);
    // The image of the data file opened last; null before one was opened.
    std::shared_ptr<const CorrectorImage> FileImage() const { return m_pFileImage; }
    // The node base dialog; a device chosen there is what the session aims at. The
    // channel is opened afresh at the next connection either way.
    bool ChooseDevice();

private:
    CSession& m_Session;
    IFrameDialogs& m_Dialogs;
    IMessageHost& m_Host;
    IProfile& m_Profile;
    std::function<void(const std::string&)> m_fnNavigate;

    mutable std::mutex m_PageLock;
    std::string m_strReportPage; // under m_PageLock
    // Held from taking a copy of the page to the end of writing the page file, so the
    // file always holds one whole page and the last page set is the last one written.
    std::mutex m_PageFileLock;
    std::shared_ptr<const CorrectorImage> m_pFileImage;
};
