// The archive report: the dialog offers the periods the image holds, and the chosen one
// becomes a page (or the settings dialog, or the current values page).

#include <cstring>

#include "reports/ArchiveReport.h"
#include "reports/CurrentReport.h"
#include "reports/ReportTexts.h"
#include "session/Session.h"
#include "window/FrameDialogs.h"
#include "window/SessionCommands.h"

// The service columns follow the session's current parameters, read anew on each call; the result
// is whatever BuildArchiveReportBody returns.
bool CSessionCommands::BuildArchiveReport(const CorrectorImage& image, int nType, const DeviceStamp& from,
                                          const DeviceStamp& to, std::string& strBody) const
{
    return BuildArchiveReportBody(image, nType, from, to, m_Session.Snapshot().params.bPrintNsTechMode != 0, strBody);
}

bool CSessionCommands::RunLiveArchiveReport(bool bAllowExtra)
{
    // The report is built from a whole copy of the live image; only the remembered
    // choice goes back into it.
    CorrectorImage copy = m_Session.CopyImage();
    // The choice goes back into the live image whatever the result. After a cancelled dialog the
    // copy still holds the choice it was taken with.
    const bool bResult = RunArchiveReport(copy, bAllowExtra);
    RememberReportChoice(copy);
    return bResult;
}

void CSessionCommands::RememberReportChoice(const CorrectorImage& copy)
{
    m_Session.UpdateImage([&copy](CorrectorImage& image) {
        std::memcpy(image.m_ReportRanges, copy.m_ReportRanges, sizeof(image.m_ReportRanges));
        image.m_bReportRangesSet = copy.m_bReportRangesSet;
        image.m_nLastReportType = copy.m_nLastReportType;
    });
}

bool CSessionCommands::RunArchiveReport(CorrectorImage& image, bool bAllowExtra)
{
    ArchiveReportDlgData data;
    // Nothing to offer means the dialog is never shown.
    if (!PrepareArchiveReport(image, bAllowExtra, data) || !m_Dialogs.RunArchiveReportDlg(data))
        return false;
    return FinishArchiveReport(image, data);
}

bool CSessionCommands::PrepareArchiveReport(const CorrectorImage& image, bool bAllowExtra, ArchiveReportDlgData& data)
{
    std::memcpy(data.aExtents, image.m_Extents, sizeof(data.aExtents));
    data.bAllowExtra = bAllowExtra;
    data.bCurrentRead = image.m_bCurrentRead != 0;
    // A report already made reopens with its ranges and type. Otherwise the first non-empty
    // archive in the order daily, monthly, events is picked: no daily rows but some monthly gives
    // rtMonthly. The settings dialog comes next, and only when extras are allowed.
    if (image.m_bReportRangesSet)
    {
        std::memcpy(data.aRanges, image.m_ReportRanges, sizeof(data.aRanges));
        data.nType = image.m_nLastReportType;
    }
    else
    {
        if (image.m_Extents[rtDaily].NonEmpty)
            data.nType = rtDaily;
        else if (image.m_Extents[rtMonthly].NonEmpty)
            data.nType = rtMonthly;
        else if (image.m_Extents[rtEvents].NonEmpty)
            data.nType = rtEvents;
        else if (bAllowExtra)
            data.nType = rtSettings;
        else
        {
            m_Host.MessageBox(rpt::kArchiveEmptyMsg, rpt::kCaptionInfo, MsgIcon::Information);
            return false;
        }
        // A first report offers each archive's whole extent as its range.
        std::memcpy(data.aRanges, image.m_Extents, sizeof(data.aRanges));
    }
    return true;
}

bool CSessionCommands::FinishArchiveReport(CorrectorImage& image, const ArchiveReportDlgData& data,
                                           const std::vector<ArchiveRecord>* pRows)
{
    // The choice is stored before the body is built, so it stays even when building fails or the
    // type is unknown.
    std::memcpy(image.m_ReportRanges, data.aRanges, sizeof(image.m_ReportRanges));
    image.m_bReportRangesSet = 1;
    image.m_nLastReportType = data.nType;

    const bool bService = m_Session.Snapshot().params.bPrintNsTechMode != 0;
    std::string strBody;
    bool bLandscape = false;
    switch (data.nType)
    {
    case rtDaily:
    case rtMonthly:
    case rtEvents:
    {
        const ArchiveExtent& range = data.aRanges[data.nType];
        // Rows from elsewhere serve only daily and monthly reports; events always come from the
        // image.
        if (pRows && data.nType != rtEvents)
            BuildArchiveReportBody(image.m_Tech, data.nType, range.First.Stamp, range.Last.Stamp, *pRows, bService,
                                   strBody);
        else if (!BuildArchiveReport(image, data.nType, range.First.Stamp, range.Last.Stamp, strBody))
            return false;
        // Events, or any report with service columns, is laid out landscape.
        bLandscape = data.nType == rtEvents || bService;
        break;
    }
    // Settings opens the view-only settings dialog over the image, and the page is left as it was.
    case rtSettings:
        EditDeviceSettings(image, true);
        return true;
    case rtCurrent:
        BuildCurrentValuesBody(image, strBody);
        break;
    default:
        return false;
    }
    BuildReportPage(strBody, bLandscape, rpt::kScale);
    ShowReportPage();
    return true;
}
