/*
 * Shows an archive plot in a dialog that starts on a "building" message and switches pages in a
 * QStackedWidget. SetPlot stores the data. If no point has a row it shows a text instead;
 * otherwise it builds the chart with MakeArchiveChart, puts it in the QChartView and enables the
 * export buttons. PNG, SVG, printing and the clipboard all render the chart view at its current
 * on-screen size, with 1100x600 when the view has no size yet. SavePng, SaveSvg and PrintTo do
 * nothing until m_pChart is set.
 */
#include "window/plots/ArchivePlotView.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStackedWidget>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include "platform/qt/CtrlId.h"
#include "platform/qt/QtMessageBox.h"
#include "reports/ArchiveReport.h"
#include "window/plots/ArchiveChart.h"
#include "window/plots/PlotTexts.h"

namespace txt = plot_text;

namespace {

QPushButton* Button(const char* pszText, int nId)
{
    auto* pButton = new QPushButton(QString::fromUtf8(pszText));
    SetCtrlId(pButton, nId);
    // Without auto-default, Enter in the dialog does not press whichever export button has focus.
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

CArchivePlotView::CArchivePlotView(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(QString::fromUtf8(txt::kTitle));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);

    m_pMessage = new QLabel(QString::fromUtf8(txt::kBuilding));
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    m_pChartView = new QChartView;
    SetCtrlId(m_pChartView, idChart);
    m_pChartView->setRenderHint(QPainter::Antialiasing);
    m_pStack = new QStackedWidget;
    m_pStack->addWidget(m_pMessage);
    m_pStack->addWidget(m_pChartView);

    m_pSavePng = Button(txt::kSavePng, idSavePng);
    m_pSaveSvg = Button(txt::kSaveSvg, idSaveSvg);
    m_pPrint = Button(txt::kPrint, idPrint);
    m_pCopy = Button(txt::kCopy, idCopy);
    QPushButton* pClose = Button(txt::kClose, idClose);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pSavePng);
    pButtons->addWidget(m_pSaveSvg);
    pButtons->addWidget(m_pPrint);
    pButtons->addWidget(m_pCopy);
    pButtons->addStretch();
    pButtons->addWidget(pClose);

    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(m_pStack, 1);
    pMain->addLayout(pButtons);
    // The export buttons stay disabled until SetPlot has built a chart.
    EnableButtons(false);

    connect(m_pSavePng, &QPushButton::clicked, this, [this] { OnSave(false); });
    connect(m_pSaveSvg, &QPushButton::clicked, this, [this] { OnSave(true); });
    connect(m_pPrint, &QPushButton::clicked, this, &CArchivePlotView::OnPrint);
    connect(m_pCopy, &QPushButton::clicked, this, &CArchivePlotView::OnCopy);
    connect(pClose, &QPushButton::clicked, this, &QDialog::close);

    // Wide enough for a year of daily dates and three value axes.
    resize(fontMetrics().averageCharWidth() * 150, fontMetrics().height() * 40);
}

void CArchivePlotView::EnableButtons(bool bEnable)
{
    for (QPushButton* pButton : {m_pSavePng, m_pSaveSvg, m_pPrint, m_pCopy})
        pButton->setEnabled(bEnable);
}

void CArchivePlotView::SetPlot(const ArchivePlotData& data, bool bFromHistory)
{
    // The data is stored even when there is nothing to draw.
    m_Data = data;
    bool bAnyRow = false;
    for (const PlotPoint& point : data.Points)
        bAnyRow = bAnyRow || point.bRow;
    // A plot whose points all lack a row would be empty, so the no-rows text replaces it.
    if (!bAnyRow)
    {
        SetFailure(QString::fromUtf8(txt::kNoRows));
        return;
    }
    m_pChart = MakeArchiveChart(data, bFromHistory);
    m_pChartView->setChart(m_pChart); // the view owns the chart from here on
    // The window title repeats the chart's title, which names the period and serial number.
    setWindowTitle(QString::fromUtf8(txt::kTitle) + QStringLiteral(" - ") + m_pChart->title());
    m_pStack->setCurrentWidget(m_pChartView);
    EnableButtons(true);
}

void CArchivePlotView::SetFailure(const QString& strText)
{
    m_pMessage->setText(strText);
    m_pStack->setCurrentWidget(m_pMessage);
    EnableButtons(false);
}

QImage CArchivePlotView::Render() const
{
    // At the size the window shows, so what is saved is what was looked at.
    const QSize size = m_pChartView->size().isEmpty() ? QSize(1100, 600) : m_pChartView->size();
    // The image holds logical size × ratio pixels: an 800x500 view at ratio 2 gives 1600x1000.
    // setDevicePixelRatio lets the painter keep working in logical coordinates.
    const qreal dScale = m_pChartView->devicePixelRatioF();
    QImage image(size * dScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dScale);
    // The image is filled with white first so that areas the chart leaves unpainted do not come
    // out transparent.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    m_pChartView->render(&painter, QRectF(QPointF(0, 0), size), m_pChartView->rect());
    return image;
}

bool CArchivePlotView::SavePng(const QString& strPath) const
{
    // Short-circuits: false without a chart, or when QImage::save fails.
    return m_pChart && Render().save(strPath, "PNG");
}

namespace {

QByteArray JoinSvgTextRuns(const QByteArray& svg)
{
    // A run of text per script: "Vс" comes out as "V" and "с", placed by this program's
    // font. The runs of one label are alike but for x; joined, the label is one text and
    // a renderer with another font does not space its pieces apart.
    static const QRegularExpression twoRuns(QStringLiteral("(<text [^>]*?) x=\"([^\"]*)\"( [^>]*>)([^<]*)</text>\\s*"
                                                           "\\1 x=\"[^\"]*\"\\3([^<]*)</text>"));
    QString strSvg = QString::fromUtf8(svg);
    for (;;)
    {
        // replace works in place, so a copy is needed to compare against. Each pass joins one pair
        // of adjacent runs whose attributes match apart from x, keeping the first x. A label split
        // into three runs needs two passes, and the loop stops at the first pass that changes
        // nothing.
        const QString strJoined = QString(strSvg).replace(twoRuns, QStringLiteral("\\1 x=\"\\2\"\\3\\4\\5</text>"));
        if (strJoined == strSvg)
            break;
        strSvg = strJoined;
    }
    return strSvg.toUtf8();
}

} // namespace

bool CArchivePlotView::SaveSvg(const QString& strPath) const
{
    if (!m_pChart)
        return false;
    // The same size rule as Render. Because the view box equals the size, one SVG unit is one
    // logical pixel.
    const QSize size = m_pChartView->size().isEmpty() ? QSize(1100, 600) : m_pChartView->size();
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(m_pChart->title());
    QPainter painter;
    // A failure while painting returns false before the target file is touched.
    if (!painter.begin(&svg))
        return false;
    m_pChartView->render(&painter, QRectF(QPointF(0, 0), size), m_pChartView->rect());
    if (!painter.end())
        return false;
    // QSaveFile replaces the target only on commit. A failed write leaves any existing file as it
    // was.
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(JoinSvgTextRuns(buffer.data()));
    return file.commit();
}

void CArchivePlotView::PrintTo(QPrinter& printer) const
{
    if (!m_pChart)
        return;
    // Landscape is set here as well, so a printer handed in without the dialog also prints
    // landscape.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The whole plot on the page, its proportions kept.
    const QRect page = painter.viewport();
    QSize size = m_pChartView->size().isEmpty() ? QSize(1100, 600) : m_pChartView->size();
    // Fits the view into the page keeping its proportions: a 1000x500 view on a 4000x3000 viewport
    // becomes 4000x2000. The window set to the view's rect then maps view coordinates onto that
    // area.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    painter.setWindow(m_pChartView->rect());
    m_pChartView->render(&painter, QRectF(m_pChartView->rect()), m_pChartView->rect());
    painter.end();
}

// Trimmed serial, then the period as yyyyMMdd-yyyyMMdd. A day of 0 is taken as the 1st, so year
// 23, month 5, day 0 gives 20230501.
QString CArchivePlotView::SuggestedName() const
{
    const QDate from(2000 + m_Data.From.Year, m_Data.From.Month, std::max<int>(m_Data.From.Day, 1));
    const QDate to(2000 + m_Data.To.Year, m_Data.To.Month, std::max<int>(m_Data.To.Day, 1));
    return QString::fromStdString(m_Data.strSerial).trimmed() + QStringLiteral("_") +
           from.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-") + to.toString(QStringLiteral("yyyyMMdd"));
}

void CArchivePlotView::OnSave(bool bSvg)
{
    const QString strFilter = QString::fromUtf8(bSvg ? txt::kSvgFilter : txt::kPngFilter);
    const QString strSuffix = bSvg ? QStringLiteral(".svg") : QStringLiteral(".png");
    QString strPath = QFileDialog::getSaveFileName(this, QString::fromUtf8(bSvg ? txt::kSaveSvg : txt::kSavePng),
                                                   SuggestedName() + strSuffix, strFilter);
    if (strPath.isEmpty())
        return;
    // The suffix check ignores case, so a name already ending in ".PNG" is kept as it is.
    if (!strPath.endsWith(strSuffix, Qt::CaseInsensitive))
        strPath += strSuffix;
    if (!(bSvg ? SaveSvg(strPath) : SavePng(strPath)))
        ShowMessageBox(this, QString::fromUtf8(txt::kSaveFailed).arg(strPath).toStdString(), txt::kCaptionError,
                       MsgIcon::Error);
}

void CArchivePlotView::OnPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    // Setting landscape before the dialog opens makes it the orientation the dialog offers first.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void CArchivePlotView::OnCopy()
{
    // Render does not check for a chart. This button is enabled only while one is shown.
    QApplication::clipboard()->setImage(Render());
}
