#include "shell/ReportView.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTextDocument>

#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "platform/Profile.h"
#include "shell/FrameTexts.h"

namespace {

// The pages are tables: draw every cell's border once, as Excel and the printed page do.
constexpr const char* kPageStyle = "table { border-collapse: collapse; }"
                                   "td, th { border: 1px solid #404040; padding: 1px 4px; }"
                                   "th { background-color: #eeeeee; }";

// Relative text sizes of the five levels, smallest first; level 2 is the system font.
constexpr qreal kLevelScale[] = {0.75, 0.9, 1.0, 1.2, 1.45};

} // namespace

CReportView::CReportView(IProfile& profile, QWidget* pParent) : QTextBrowser(pParent), m_Profile(profile)
{
    setOpenLinks(false);
    setReadOnly(true);
    document()->setDefaultStyleSheet(QString::fromLatin1(kPageStyle));
    m_dBasePointSize = font().pointSizeF() > 0 ? font().pointSizeF() : 10.0;
}

CReportView::~CReportView() = default;

void CReportView::InitialUpdate()
{
    m_nFontSize = m_Profile.GetInt(frame_text::kBrowserSection, frame_text::kFontSize, 1);
    ApplyFontSize();
    clear(); // the empty page until the first report
}

bool CReportView::Navigate(const std::string& strPath)
{
    std::string strBytes;
    if (ReadFileBytes(strPath, strBytes) != 0)
        return false;
    ShowPage(strBytes);
    return true;
}

void CReportView::ShowPage(const std::string& strCp1251)
{
    // The page text ends at its first zero byte, as it does when it is read as a text file.
    const size_t nZero = strCp1251.find('\0');
    const std::string strUtf8 = Cp1251ToUtf8(nZero == std::string::npos ? strCp1251 : strCp1251.substr(0, nZero));
    setHtml(QString::fromStdString(strUtf8));
    ApplyFontSize();
}

void CReportView::SetFontSize(int nLevel)
{
    m_nFontSize = nLevel;
    ApplyFontSize();
}

void CReportView::ApplyFontSize()
{
    const bool bKnown = m_nFontSize >= 0 && m_nFontSize <= 4;
    const qreal dScale = bKnown ? kLevelScale[m_nFontSize] : 1.0;
    QFont font = document()->defaultFont();
    font.setPointSizeF(m_dBasePointSize * dScale);
    document()->setDefaultFont(font);
}

void CReportView::PageSetup()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dlg(m_pPrinter.get(), this);
    dlg.exec();
}

void CReportView::PrintPreview()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(m_pPrinter.get(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pPrinter) { PrintTo(*pPrinter); });
    dlg.exec();
}

void CReportView::Print()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dlg(m_pPrinter.get(), this);
    if (dlg.exec() == QDialog::Accepted)
        PrintTo(*m_pPrinter);
}

void CReportView::PrintTo(QPrinter& printer)
{
    document()->print(&printer);
}
