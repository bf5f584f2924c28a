#include "window/ReportView.h"

#include <QAbstractTextDocumentLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "platform/Profile.h"
#include "window/FrameTexts.h"
#include "window/PrintLayout.h"

namespace {

// The pages are tables: draw every cell's border once, as Excel and the printed page do.
constexpr const char* kPageStyle = "table { border-collapse: collapse; }"
                                   "td, th { border: 1px solid #404040; padding: 1px 4px; }"
                                   "th { background-color: #eeeeee; }";

constexpr const char* kLandscapeStyle = "mso-page-orientation:landscape";

// Relative text sizes of the five levels, smallest first; level 2 is the system font.
constexpr qreal kLevelScale[] = {0.75, 0.9, 1.0, 1.2, 1.45};

} // namespace

CReportView::CReportView(IProfile& profile, QWidget* pParent) : QTextBrowser(pParent), m_Profile(profile)
{
    setOpenLinks(false);
    setReadOnly(true);
    document()->setDefaultStyleSheet(QString::fromLatin1(kPageStyle));
    setWordWrapMode(QTextOption::WordWrap);
    m_dBasePointSize = font().pointSizeF() > 0 ? font().pointSizeF() : 10.0;
}

CReportView::~CReportView() = default;

void CReportView::InitialUpdate()
{
    m_nFontSize = m_Profile.GetInt(frame_text::kBrowserSection, frame_text::kFontSize, 1);
    ApplyFontSize();
    clear(); // the empty page until the first report
    m_strPageHtml.clear();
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
    m_strPageHtml = QString::fromStdString(strUtf8);
    setHtml(m_strPageHtml);
    ApplyFontSize();
    // The page template carries its orientation in its page style, which the text
    // document does not read.
    // Only a page of the other orientation changes the printer's: a page refreshed by
    // polling keeps what page setup chose for it.
    const bool bLandscape = strUtf8.find(kLandscapeStyle) != std::string::npos;
    const bool bTurned = bLandscape != m_bLandscape;
    m_bLandscape = bLandscape;
    if (m_pPrinter && bTurned)
        SetUpPrinter(*m_pPrinter);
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

QPrinter& CReportView::Printer()
{
    if (!m_pPrinter)
    {
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetUpPrinter(*m_pPrinter);
    }
    return *m_pPrinter;
}

void CReportView::SetUpPrinter(QPrinter& printer) const
{
    printer.setPageOrientation(m_bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The page's own margins, 0.79 in at the sides and 0.98 in at the top and bottom,
    // whatever the printer offers by default (a few millimetres, or none for a PDF file):
    // well clear of any printer's unprintable border.
    printer.setPageMargins(QMarginsF(20, 25, 20, 25), QPageLayout::Millimeter);
}

void CReportView::PageSetup()
{
    QPageSetupDialog dlg(&Printer(), this);
    dlg.exec();
}

void CReportView::PrintPreview()
{
    QPrintPreviewDialog dlg(&Printer(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pPrinter) { PrintTo(*pPrinter); });
    dlg.exec();
}

void CReportView::Print()
{
    QPrintDialog dlg(&Printer(), this);
    if (dlg.exec() == QDialog::Accepted)
        PrintTo(*m_pPrinter);
}

void CReportView::PrintTo(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // A copy laid out on the printer itself, in its pixels, with the view's text size.
    std::unique_ptr<QTextDocument> pDoc(document()->clone());
    pDoc->setDefaultFont(document()->defaultFont());
    QTextOption option = pDoc->defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    pDoc->setDefaultTextOption(option);
    pDoc->documentLayout()->setPaintDevice(&printer);

    // Laid out at the printable width first; a table whose columns need more widens
    // the layout, and the whole page is then drawn smaller by the same factor.
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    if (printable.width() <= 0 || printable.height() <= 0)
        return;
    const qreal dAspect = printable.height() / printable.width();
    qreal dWidth = printable.width();
    pDoc->setTextWidth(dWidth);
    for (int i = 0; i < 3; ++i)
    {
        const qreal dNeeded = std::ceil(pDoc->documentLayout()->documentSize().width());
        if (dNeeded <= dWidth)
            break;
        dWidth = dNeeded;
        pDoc->setTextWidth(dWidth);
    }
    const qreal dScale = printable.width() / dWidth;
    const qreal dSheetHeight = dWidth * dAspect;
    // One long strip cut between rows: no row is split, each sheet ends on a whole
    // row with its line under it, and a table goes on under its heading rows again.
    const std::vector<PrintSheet> sheets = CutIntoSheets(*pDoc, HeadingRowCounts(m_strPageHtml), dSheetHeight);
    for (size_t nSheet = 0; nSheet < sheets.size(); ++nSheet)
    {
        if (nSheet > 0 && !printer.newPage())
            break;
        painter.save();
        painter.scale(dScale, dScale);
        qreal dY = 0;
        for (const PrintSlice& slice : sheets[nSheet])
        {
            painter.save();
            painter.translate(0, dY - slice.dTop);
            pDoc->drawContents(&painter, QRectF(0, slice.dTop, dWidth, slice.dBottom - slice.dTop + slice.dClose));
            painter.restore();
            dY += slice.dBottom - slice.dTop;
        }
        painter.restore();
    }
}
