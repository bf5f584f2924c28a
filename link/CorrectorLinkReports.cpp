// Report pages, report and data files, the archive report and choosing a device:
// the link's side of them. The builders themselves live in reports/ and nodes/.
//
// The page text m_strReportPage is code page 1251, the page's own encoding: bodies are
// built as UTF-8 and converted once when the template is put around them, so a page
// goes to disk, and comes back from an .xls file, byte for byte unchanged.

#include "link/CorrectorLink.h"

#include "platform/FileUtil.h"
#include "platform/ProgramDir.h"
#include "reports/CurrentReport.h"
#include "reports/ReportPage.h"

bool CCorrectorLink::BuildCurrentValuesReport(const CorrectorImage& image, std::string& strBody)
{
    BuildCurrentValuesBody(image, strBody);
    return true;
}

bool CCorrectorLink::BuildReportPage(const std::string& strBody, bool bLandscape,
                                     const std::string& strScale)
{
    std::string strPage = ComposeReportPage(strBody, bLandscape, strScale);
    std::lock_guard<std::mutex> lock(m_TextLock);
    m_strReportPage.swap(strPage);
    return true;
}

void CCorrectorLink::ShowReportPage()
{
    const std::string strPath = g_strProgramDir + "/temp.html";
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
        bWritten = WriteTextFile(m_Host, strPath, strPage);
    }
    if (bWritten)
        m_Host.NavigateReport(strPath);
}
