// Report and data files ("Открыть...", "Сохранить..."), the folders they were last taken
// from, and choosing a device from the node base.

#include <cstring>
#include <memory>

#include "nodes/NodeBase.h"
#include "platform/FileUtil.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "reports/DataFile.h"
#include "reports/ReportTexts.h"
#include "session/Session.h"
#include "window/FrameDialogs.h"
#include "window/SessionCommands.h"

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

bool CSessionCommands::SaveLiveReportFile()
{
    // The worker writes the live image while an operation runs (a poll, say): save a
    // whole copy taken under its lock, so saving works at any time.
    return SaveReportFile(m_Session.CopyImage());
}

bool CSessionCommands::SaveReportFile(const CorrectorImage& image)
{
    FileDlgData dlg;
    dlg.bSave = true;
    dlg.strTitle = rpt::kSaveTitle;
    dlg.filters = FileFilters(image.m_bConnected != 0);
    dlg.strInitialDir = m_Profile.GetString(kFileSection, "SavePath", "");
    if (dlg.strInitialDir.empty())
        dlg.strInitialDir = g_strProgramDir;
    dlg.nFilterIndex = m_Profile.GetInt(kFileSection, "SaveIndex", kFilterExcel);
    if (!m_Dialogs.RunFileDlg(dlg))
        return true;

    bool bResult = true;
    std::string strPath = dlg.strPath;
    if (dlg.nFilterIndex == kFilterData && image.m_bConnected)
    {
        strPath = ForceExtension(strPath, rpt::kDataExt);
        bResult = WriteDataFileTo(m_Host, strPath, image);
    }
    else
    {
        strPath = ForceExtension(strPath, rpt::kExcelExt);
        WriteTextFile(m_Host, strPath, GetReportPage());
    }
    m_Profile.WriteInt(kFileSection, "SaveIndex", dlg.nFilterIndex);
    m_Profile.WriteString(kFileSection, "SavePath", RememberedFolderOf(strPath));
    return bResult;
}

bool CSessionCommands::OpenDataFile(const std::string& strPath)
{
    // A file gets an image of its own: what was read from the device stays as it is.
    auto pImage = std::make_unique<CorrectorImage>();
    std::memset(pImage.get(), 0, sizeof(CorrectorImage));
    if (!ReadDataFileFrom(m_Host, strPath, *pImage))
        return false;
    pImage->m_bReportRangesSet = 0;
    RunArchiveReport(*pImage, true);
    m_pFileImage = std::move(pImage);
    return true;
}

bool CSessionCommands::OpenPageFile(const std::string& strPath)
{
    std::string strPage;
    if (!ReadTextFile(m_Host, strPath, strPage))
        return false;
    SetReportPage(strPage);
    ShowReportPage();
    return true;
}

void CSessionCommands::OpenReportFile()
{
    FileDlgData dlg;
    dlg.bSave = false;
    dlg.strTitle = rpt::kOpenTitle;
    dlg.filters = FileFilters(true);
    dlg.strInitialDir = m_Profile.GetString(kFileSection, "OpenPath", "");
    if (dlg.strInitialDir.empty())
        dlg.strInitialDir = g_strProgramDir;
    dlg.nFilterIndex = m_Profile.GetInt(kFileSection, "OpenIndex", kFilterExcel);
    if (!m_Dialogs.RunFileDlg(dlg))
        return;

    if (dlg.nFilterIndex == kFilterData)
    {
        OpenDataFile(dlg.strPath);
    }
    else
    {
        // A page that cannot be read leaves the page as it was, shown again.
        std::string strPage;
        if (ReadTextFile(m_Host, dlg.strPath, strPage))
            SetReportPage(strPage);
        ShowReportPage();
    }
    m_Profile.WriteInt(kFileSection, "OpenIndex", dlg.nFilterIndex);
    m_Profile.WriteString(kFileSection, "OpenPath", RememberedFolderOf(dlg.strPath));
}

bool CSessionCommands::ChooseDevice()
{
    CNodeBase base;
    const auto runDialog = [this](CNodeList& list) { return m_Dialogs.RunNodeBaseDlg(list); };
    SessionTarget target;
    if (base.SelectDevice(m_Host, runDialog, CNodeBase::DefaultPath()))
    {
        target.bFromBase = true;
        target.node = base.m_ChosenNode;
        target.device = base.m_ChosenDevice;
    }
    else
    {
        target.line = m_Session.Snapshot().line; // the line stays; only the channel is opened afresh
    }
    target.bNewChannel = true;
    m_Session.Aim(target);
    return target.bFromBase;
}
