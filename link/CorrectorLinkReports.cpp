// Report pages, report and data files, the archive report and choosing a device:
// the link's side of them. The builders themselves live in reports/ and nodes/.
//
// The page text m_strReportPage is code page 1251, the page's own encoding: bodies are
// built as UTF-8 and converted once when the template is put around them, so a page
// goes to disk, and comes back from an .xls file, byte for byte unchanged.

#include "link/CorrectorLink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "nodes/NodeBase.h"
#include "nodes/NodeTexts.h"
#include "platform/DataPaths.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/ProgramDir.h"
#include "reports/ArchiveReport.h"
#include "reports/CurrentReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPage.h"
#include "reports/ReportTexts.h"

bool CCorrectorLink::BuildCurrentValuesReport(const CorrectorImage& image, std::string& strBody)
{
    BuildCurrentValuesBody(image, strBody);
    return true;
}

bool CCorrectorLink::BuildReportPage(const std::string& strBody, bool bLandscape, const std::string& strScale)
{
    std::string strPage = ComposeReportPage(strBody, bLandscape, strScale);
    std::lock_guard<std::mutex> lock(m_TextLock);
    m_strReportPage.swap(strPage);
    return true;
}

namespace {

// Messages raised while the page file is locked are shown only after it is released:
// a message box on the worker waits for the UI thread, which may itself be waiting
// for the lock to show a page.
class CDeferredMessages : public IMessageHost
{
public:
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon, MsgButtons buttons) override
    {
        m_Messages.push_back({strText, strCaption, icon, buttons});
        return IDOK;
    }
    void ShowOn(IMessageHost& host) const
    {
        for (const auto& msg : m_Messages)
            host.MessageBox(msg.strText, msg.strCaption, msg.icon, msg.buttons);
    }

private:
    struct Message
    {
        std::string strText;
        std::string strCaption;
        MsgIcon icon;
        MsgButtons buttons;
    };
    std::vector<Message> m_Messages;
};

} // namespace

void CCorrectorLink::ShowReportPage()
{
    const std::string strPath = PageFilePath();
    CDeferredMessages messages;
    bool bWritten = false;
    {
        // The poll loop on the worker and the file commands on the UI thread both show
        // pages: one writer of the page file at a time, each writing the latest page.
        std::lock_guard<std::mutex> fileLock(m_ReportFileLock);
        std::string strPage;
        {
            std::lock_guard<std::mutex> lock(m_TextLock);
            strPage = m_strReportPage;
        }
        // Written aside and renamed over the page file, so the view, reading it at any
        // moment, always finds one whole page.
        const std::string strPart = strPath + ".part";
        bWritten = WriteTextFile(messages, strPart, strPage);
        if (bWritten && std::rename(strPart.c_str(), strPath.c_str()) != 0)
        {
            ShowSystemError(messages, errno);
            bWritten = false;
        }
        if (!bWritten)
            std::remove(strPart.c_str());
    }
    messages.ShowOn(m_Host);
    if (bWritten)
        m_Host.NavigateReport(strPath);
}

// ---------------------------------------------------------------------------------------
// Archive report

bool CCorrectorLink::BuildArchiveReport(const CorrectorImage& image, int nType, const DeviceStamp& from,
                                        const DeviceStamp& to, std::string& strBody)
{
    return BuildArchiveReportBody(image, nType, from, to, Params().bPrintNsTechMode != 0, strBody);
}

bool CCorrectorLink::RunLiveArchiveReport(bool bAllowExtra)
{
    // The report is built from a whole copy of the live image; only the remembered
    // choice goes back into it.
    CorrectorImage copy = CopyImage();
    const bool bResult = RunArchiveReport(copy, bAllowExtra);
    RememberReportChoice(copy);
    return bResult;
}

void CCorrectorLink::RememberReportChoice(const CorrectorImage& copy)
{
    std::lock_guard<std::mutex> lock(m_ImageLock);
    std::memcpy(m_Image.m_ReportRanges, copy.m_ReportRanges, sizeof(m_Image.m_ReportRanges));
    m_Image.m_bReportRangesSet = copy.m_bReportRangesSet;
    m_Image.m_nLastReportType = copy.m_nLastReportType;
}

bool CCorrectorLink::RunArchiveReport(CorrectorImage& image, bool bAllowExtra)
{
    ArchiveReportDlgData data;
    if (!PrepareArchiveReport(image, bAllowExtra, data) || !m_Host.RunArchiveReportDlg(data))
        return false;
    return FinishArchiveReport(image, data);
}

bool CCorrectorLink::PrepareArchiveReport(const CorrectorImage& image, bool bAllowExtra, ArchiveReportDlgData& data)
{
    std::memcpy(data.aExtents, image.m_Extents, sizeof(data.aExtents));
    data.bAllowExtra = bAllowExtra;
    data.bCurrentRead = image.m_bCurrentRead != 0;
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
        std::memcpy(data.aRanges, image.m_Extents, sizeof(data.aRanges));
    }
    return true;
}

bool CCorrectorLink::FinishArchiveReport(CorrectorImage& image, const ArchiveReportDlgData& data,
                                         const std::vector<ArchiveRecord>* pRows)
{
    std::memcpy(image.m_ReportRanges, data.aRanges, sizeof(image.m_ReportRanges));
    image.m_bReportRangesSet = 1;
    image.m_nLastReportType = data.nType;

    std::string strBody;
    bool bLandscape = false;
    switch (data.nType)
    {
    case rtDaily:
    case rtMonthly:
    case rtEvents:
    {
        const ArchiveExtent& range = data.aRanges[data.nType];
        if (pRows && data.nType != rtEvents)
            BuildArchiveReportBody(image.m_Tech, data.nType, range.First.Stamp, range.Last.Stamp, *pRows,
                                   Params().bPrintNsTechMode != 0, strBody);
        else if (!BuildArchiveReport(image, data.nType, range.First.Stamp, range.Last.Stamp, strBody))
            return false;
        bLandscape = data.nType == rtEvents || Params().bPrintNsTechMode != 0;
        break;
    }
    case rtSettings:
        EditDeviceSettings(image, true);
        return true;
    case rtCurrent:
        BuildCurrentValuesReport(image, strBody);
        break;
    default:
        return false;
    }
    BuildReportPage(strBody, bLandscape, rpt::kScale);
    ShowReportPage();
    return true;
}

// ---------------------------------------------------------------------------------------
// Report and data files

namespace {

constexpr const char* kFileSection = "Settings/File";
constexpr int kFilterExcel = 1;
constexpr int kFilterData = 2;

std::vector<FileDlgFilter> FileFilters(bool bWithData)
{
    std::vector<FileDlgFilter> filters{{rpt::kExcelFilter, rpt::kExcelPattern}};
    if (bWithData)
        filters.push_back({rpt::kDataFilter, rpt::kDataPattern});
    return filters;
}

std::string RememberedFolderOf(const std::string& strPath)
{
    const size_t nSep = strPath.rfind('/');
    return nSep == std::string::npos ? std::string() : strPath.substr(0, nSep);
}

} // namespace

bool CCorrectorLink::WriteDataFile(const std::string& strPath, const CorrectorImage& image)
{
    return WriteDataFileTo(m_Host, strPath, image);
}

bool CCorrectorLink::ReadDataFile(const std::string& strPath, CorrectorImage& image)
{
    return ReadDataFileFrom(m_Host, strPath, image);
}

bool CCorrectorLink::SaveLiveReportFile()
{
    // The worker writes the live image while an operation runs (a poll, say): save a
    // whole copy taken under its lock, so saving works at any time.
    return SaveReportFile(CopyImage());
}

bool CCorrectorLink::SaveReportFile(const CorrectorImage& image)
{
    FileDlgData dlg;
    dlg.bSave = true;
    dlg.strTitle = rpt::kSaveTitle;
    dlg.filters = FileFilters(image.m_bConnected != 0);
    dlg.strInitialDir = m_Profile.GetString(kFileSection, "SavePath", "");
    if (dlg.strInitialDir.empty())
        dlg.strInitialDir = g_strProgramDir;
    dlg.nFilterIndex = m_Profile.GetInt(kFileSection, "SaveIndex", kFilterExcel);
    if (!m_Host.RunFileDlg(dlg))
        return true;

    bool bResult = true;
    std::string strPath = dlg.strPath;
    if (dlg.nFilterIndex == kFilterData && image.m_bConnected)
    {
        strPath = ForceExtension(strPath, rpt::kDataExt);
        bResult = WriteDataFile(strPath, image);
    }
    else
    {
        strPath = ForceExtension(strPath, rpt::kExcelExt);
        std::string strPage;
        {
            std::lock_guard<std::mutex> lock(m_TextLock);
            strPage = m_strReportPage;
        }
        WriteTextFile(m_Host, strPath, strPage);
    }
    m_Profile.WriteInt(kFileSection, "SaveIndex", dlg.nFilterIndex);
    m_Profile.WriteString(kFileSection, "SavePath", RememberedFolderOf(strPath));
    return bResult;
}

bool CCorrectorLink::OpenDataFile(const std::string& strPath)
{
    // A file gets an image of its own: what was read from the device stays as it is.
    auto pImage = std::make_unique<CorrectorImage>();
    std::memset(pImage.get(), 0, sizeof(CorrectorImage));
    if (!ReadDataFile(strPath, *pImage))
        return false;
    pImage->m_bReportRangesSet = 0;
    RunArchiveReport(*pImage, true);
    m_pFileImage = std::move(pImage);
    return true;
}

void CCorrectorLink::OpenReportFile()
{
    FileDlgData dlg;
    dlg.bSave = false;
    dlg.strTitle = rpt::kOpenTitle;
    dlg.filters = FileFilters(true);
    dlg.strInitialDir = m_Profile.GetString(kFileSection, "OpenPath", "");
    if (dlg.strInitialDir.empty())
        dlg.strInitialDir = g_strProgramDir;
    dlg.nFilterIndex = m_Profile.GetInt(kFileSection, "OpenIndex", kFilterExcel);
    if (!m_Host.RunFileDlg(dlg))
        return;

    if (dlg.nFilterIndex == kFilterData)
    {
        OpenDataFile(dlg.strPath);
    }
    else
    {
        std::string strPage;
        if (ReadTextFile(m_Host, dlg.strPath, strPage))
        {
            std::lock_guard<std::mutex> lock(m_TextLock);
            m_strReportPage.swap(strPage);
        }
        ShowReportPage();
    }
    m_Profile.WriteInt(kFileSection, "OpenIndex", dlg.nFilterIndex);
    m_Profile.WriteString(kFileSection, "OpenPath", RememberedFolderOf(dlg.strPath));
}

// ---------------------------------------------------------------------------------------
// Choosing a device

bool CCorrectorLink::ChooseDevice()
{
    // The channel is opened afresh at the next connection whether or not a device is chosen.
    m_bNeedHwConnect = 1;
    CNodeBase base;
    const auto runDialog = [this](CNodeList& list) { return m_Host.RunNodeBaseDlg(list); };
    if (!base.SelectDevice(m_Host, runDialog, CNodeBase::DefaultPath()))
        return false;
    ApplyChosenDevice(base.m_ChosenNode, base.m_ChosenDevice);
    return true;
}

void CCorrectorLink::ApplyChosenDevice(const NodeInfo& node, const DeviceInfo& device)
{
    m_ChosenNode = node;
    m_ChosenDevice = device;
    m_bDeviceSelected = 1;
    m_Modbus.SetNetNum(static_cast<uint8_t>(NodeFieldNumber(device.szNetNumber)));
    m_bArchiveRunsRefused = 0; // another corrector may allow runs of records
    m_Modbus.AllowWidening();  // and reads that reach past a record

    const std::string strConnType = NodeFieldText(node.szConnType);
    if (strConnType == node_text::kDirect)
    {
        m_nChannel = ckDirect;
    }
    else if (strConnType == node_text::kModem)
    {
        m_nChannel = ckModem;
        m_strPhone = NodeFieldText(node.szPhone);
    }
    else if (strConnType == node_text::kUdp || strConnType == node_text::kTcp)
    {
        m_nChannel = strConnType == node_text::kUdp ? ckUdp : ckTcp;
        m_strIpAddress = NodeFieldText(device.szIpAddress);
        m_nIpPort = NodeFieldNumber(device.szPort);
    }
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strNodeCaption = FormatText(node_text::kNodeCaption, NodeFieldText(node.szName).c_str(), strConnType.c_str());
        m_strDeviceCaption = FormatText(node_text::kDeviceCaption, NodeFieldText(device.szName).c_str(),
                                        NodeFieldText(device.szNetNumber).c_str());
    }
    m_Host.ArmTimer(TimerId::NodeCaption);
    m_Host.ArmTimer(TimerId::DeviceCaption);
}

void CCorrectorLink::ChooseLine(const LineChoice& line)
{
    m_nChannel = line.nChannel;
    m_strIpAddress = line.strIpAddress;
    m_nIpPort = line.nIpPort;
    m_strPhone = line.strPhone;
    std::snprintf(m_ChosenNode.szName, kNodeTextSize, "%s", line.strNode.c_str());
}

CCorrectorLink::LineChoice CCorrectorLink::Line() const
{
    return {m_nChannel, m_strIpAddress, m_nIpPort, m_strPhone, NodeFieldText(m_ChosenNode.szName)};
}

void CCorrectorLink::SetImage(const CorrectorImage& image)
{
    std::lock_guard<std::mutex> lock(m_ImageLock);
    m_Image = image;
}
