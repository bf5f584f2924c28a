// The report page the view shows: its text (code page 1251, the page's own encoding:
// bodies are built as UTF-8 and converted once when the template is put around them, so
// a page goes to disk, and comes back from an .xls file, byte for byte unchanged) and the
// page file it is written to.

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/DataPaths.h"
#include "platform/FileUtil.h"
#include "reports/CurrentReport.h"
#include "reports/ReportPage.h"
#include "session/Session.h"
#include "window/SessionCommands.h"

namespace {

// The scale of the current values page.
constexpr const char* kCurrentScale = "71";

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

std::string CSessionCommands::GetReportPage() const
{
    std::lock_guard<std::mutex> lock(m_PageLock);
    return m_strReportPage;
}

void CSessionCommands::SetReportPage(const std::string& strPage)
{
    std::lock_guard<std::mutex> lock(m_PageLock);
    m_strReportPage = strPage;
}

void CSessionCommands::BuildReportPage(const std::string& strBody, bool bLandscape, const std::string& strScale)
{
    std::string strPage = ComposeReportPage(strBody, bLandscape, strScale);
    std::lock_guard<std::mutex> lock(m_PageLock);
    m_strReportPage.swap(strPage);
}

void CSessionCommands::ShowReportPage()
{
    const std::string strPath = PageFilePath();
    CDeferredMessages messages;
    bool bWritten = false;
    {
        // The poll loop on the worker and the file commands on the UI thread both show
        // pages: one writer of the page file at a time, each writing the latest page.
        std::lock_guard<std::mutex> fileLock(m_PageFileLock);
        const std::string strPage = GetReportPage();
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
    if (bWritten && m_fnNavigate)
        m_fnNavigate(strPath);
}

void CSessionCommands::ShowCurrentValues()
{
    std::string strBody;
    BuildCurrentValuesBody(m_Session.CopyImage(), strBody);
    BuildReportPage(strBody, false, kCurrentScale);
    ShowReportPage();
}
