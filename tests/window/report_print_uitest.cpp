// The report view's pages on paper: each of the four pages printed to PDF and read
// back with pdftotext holds every column heading and every cell, numbers whole; and
// on screen a number never breaks inside its cell.

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <set>

#include "device/ArchiveRing.h"
#include "platform/Cp1251.h"
#include "platform/Profile.h"
#include "reports/ArchiveReport.h"
#include "reports/CurrentReport.h"
#include "reports/ReportPage.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SyntheticImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/SessionRecorder.h"
#include "window/ReportView.h"

namespace {

// A corrector read after 70 days, with totals large enough for eight-digit cells and
// every diagnostic flag set somewhere, so the last columns hold something to miss.
CorrectorImage SampleImage()
{
    CorrectorImage image = synth::Image("00012345", 70);
    for (int i = 0; i < kDailySlots; ++i)
    {
        image.m_Daily[i].V += 11970000 + i;
        image.m_Daily[i].Flags = static_cast<uint16_t>(1u << (i % 16));
    }
    for (int i = 0; i < kMonthlySlots; ++i)
    {
        image.m_Monthly[i].V = 11970232 + i * 1000;
        image.m_Monthly[i].Vc = 12970232 + i * 1000;
        image.m_Monthly[i].Flags = static_cast<uint16_t>(0xFFFF >> (i % 16));
    }
    image.m_Current.V = 11970232;
    image.m_Current.AccumFlags = 0xFFFF;
    image.m_Current.CurrentFlags = 0x8001;
    ComputeExtents(image);
    return image;
}

struct PageCase
{
    int nType; // 0 daily, 1 monthly, 2 events, 4 current values
    bool bLandscape;
};

// The page file as the window gets it (cp1251).
std::string BuildPage(const CorrectorImage& image, const PageCase& page)
{
    CRecordingHost host;
    CMemoryProfile profile;
    CRecordedSession recorded(host, profile);
    CSessionCommands& commands = recorded.m_Commands;
    std::string strBody;
    if (page.nType == 4)
        BuildCurrentValuesBody(image, strBody);
    else
        commands.BuildArchiveReport(image, page.nType, image.m_Extents[page.nType].First.Stamp,
                                    image.m_Extents[page.nType].Last.Stamp, strBody);
    commands.BuildReportPage(strBody, page.bLandscape, "71");
    return commands.GetReportPage();
}

struct TableTexts
{
    QStringList headings;
    QStringList cells;
    int nStars = 0;
};

// Every distinct cell of every table on the page: headings and data cells.
TableTexts ReadTables(QTextDocument& doc)
{
    TableTexts texts;
    for (QTextFrame* pFrame : doc.rootFrame()->childFrames())
    {
        auto* pTable = qobject_cast<QTextTable*>(pFrame);
        if (!pTable)
            continue;
        std::set<int> seen;
        for (int r = 0; r < pTable->rows(); ++r)
            for (int c = 0; c < pTable->columns(); ++c)
            {
                const QTextTableCell cell = pTable->cellAt(r, c);
                if (!seen.insert(cell.firstPosition()).second)
                    continue;
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                // Blanks, line breaks (<BR>) and paragraph ends all part words.
                const QString strText = cursor.selectedText()
                                            .replace(QChar::Nbsp, QLatin1Char(' '))
                                            .replace(QChar::LineSeparator, QLatin1Char(' '))
                                            .replace(QChar::ParagraphSeparator, QLatin1Char(' '))
                                            .simplified();
                if (strText.isEmpty())
                    continue;
                if (strText == QLatin1String("*"))
                    ++texts.nStars;
                else if (strText.contains(QRegularExpression(QStringLiteral("[^\\d\\s./:+-]"))))
                    texts.headings << strText; // names and units
                else
                    texts.cells << strText; // numbers, dates and times
            }
    }
    return texts;
}

QString RunTool(const QString& strTool, const QStringList& args)
{
    QProcess tool;
    tool.start(strTool, args);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

class CReportPrintTest : public QObject
{
    Q_OBJECT
private slots:
    void EveryColumnOnPaper_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<bool>("bLandscape");
        QTest::newRow("daily, portrait") << 0 << false;
        QTest::newRow("daily, landscape") << 0 << true;
        QTest::newRow("monthly, portrait") << 1 << false;
        QTest::newRow("events, landscape") << 2 << true;
        QTest::newRow("current values, portrait") << 4 << false;
    }
    void EveryColumnOnPaper()
    {
        QFETCH(int, nType);
        QFETCH(bool, bLandscape);
        CTempDir dir;
        CMemoryProfile profile;
        CReportView view(profile);
        view.InitialUpdate();
        view.resize(800, 600);
        view.ShowPage(BuildPage(SampleImage(), {nType, bLandscape}));
        QCOMPARE(view.IsLandscapePage(), bLandscape);
        const TableTexts texts = ReadTables(*view.document());
        QVERIFY(!texts.headings.isEmpty());
        QVERIFY(texts.cells.size() > 3);

        const QString strPdf = QString::fromStdString(dir.Path() + "/page.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(strPdf);
        view.SetUpPrinter(printer);
        view.PrintTo(printer);

        const QString strInfo = RunTool(QStringLiteral("pdfinfo"), {strPdf});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(strInfo);
        QVERIFY2(size.hasMatch(), qPrintable(strInfo));
        QCOMPARE(size.captured(1).toDouble() > size.captured(2).toDouble(), bLandscape);

        const QString strText = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), strPdf, "-"});
        QVERIFY(!strText.isEmpty());
        const QStringList words = strText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A heading may wrap inside its cell (at a blank or after a slash): its pieces are
        // there. A number is there whole.
        const QRegularExpression breaks(QStringLiteral("\\s+|(?<=/)"));
        for (const QString& strHeading : texts.headings)
            for (const QString& strWord : strHeading.split(breaks, Qt::SkipEmptyParts))
                QVERIFY2(strText.contains(strWord), qPrintable(strHeading));
        for (const QString& strCell : texts.cells)
            for (const QString& strWord : strCell.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(words.contains(strWord), qPrintable(strCell));
        // The flag columns are the last ones: every mark of every one is on paper.
        QCOMPARE(static_cast<int>(strText.count(QLatin1Char('*'))), texts.nStars);
    }

    // Pages of several sheets: every sheet carries the table's heading rows, every row is
    // on one sheet whole (its date there once, its numbers whole), and nothing is printed
    // within 10 mm of the paper's edge.
    void HeadingsOnEverySheet_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<bool>("bLandscape");
        QTest::addColumn<int>("nDays"); // 0: the image's ring; else that many days from a history
        QTest::addColumn<QString>("strHeading");
        QTest::newRow("daily, landscape") << 0 << true << 0 << "Диагн. ситуации";
        QTest::newRow("events, landscape") << 2 << true << 0 << "Наименования событий";
        QTest::newRow("history period, portrait") << 0 << false << 200 << "Диагн. ситуации";
    }
    void HeadingsOnEverySheet()
    {
        QFETCH(int, nType);
        QFETCH(bool, bLandscape);
        QFETCH(int, nDays);
        QFETCH(QString, strHeading);
        const CorrectorImage image = SampleImage();
        std::string strPage;
        if (nDays > 0)
        {
            std::vector<ArchiveRecord> records;
            for (int i = 0; i < nDays; ++i)
                records.push_back(synth::DailyRecord(synth::DayStamp(i), i));
            std::string strBody;
            QVERIFY(BuildArchiveReportBody(image.m_Tech, rtDaily, synth::DayStamp(0), synth::DayStamp(nDays - 1),
                                           records, false, strBody));
            strPage = ComposeReportPage(strBody, bLandscape, "71");
        }
        else
        {
            strPage = BuildPage(image, {nType, bLandscape});
        }
        CTempDir dir;
        CMemoryProfile profile;
        CReportView view(profile);
        view.InitialUpdate();
        view.ShowPage(strPage);
        const QString strHtml = QString::fromStdString(Cp1251ToUtf8(strPage));
        const int nRows = int(strHtml.count(QRegularExpression(QStringLiteral("<TD>&nbsp;\\d\\d/"))));
        QVERIFY(nRows > 20);
        const TableTexts texts = ReadTables(*view.document());

        const QString strPdf = QString::fromStdString(dir.Path() + "/page.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(strPdf);
        view.SetUpPrinter(printer);
        view.PrintTo(printer);

        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool(QStringLiteral("pdfinfo"), {strPdf}));
        QVERIFY(pages.hasMatch());
        const int nPages = pages.captured(1).toInt();
        QVERIFY2(nPages >= 2, qPrintable(QString::number(nPages)));
        const QRegularExpression date(QStringLiteral("(?<![\\d/])\\d\\d/\\d\\d/\\d\\d(\\d\\d)?(?![\\d/])"));
        int nDatesPrinted = 0;
        QStringList allWords;
        for (int nPage = 1; nPage <= nPages; ++nPage)
        {
            const QString strNumber = QString::number(nPage);
            const QString strText =
                RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), strNumber, QStringLiteral("-l"), strNumber,
                                                      QStringLiteral("-layout"), strPdf, QStringLiteral("-")});
            QVERIFY2(strText.contains(QStringLiteral("Дата/Время")), qPrintable(strNumber + "\n" + strText));
            QVERIFY2(strText.simplified().contains(strHeading), qPrintable(strNumber + "\n" + strText));
            nDatesPrinted += int(strText.count(date));
            allWords += strText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);

            // Nothing but white within 10 mm of the edge, at 50 dots per inch.
            const QString strPng = QString::fromStdString(dir.Path() + "/sheet");
            RunTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-f"), strNumber, QStringLiteral("-l"), strNumber, QStringLiteral("-r"),
                     QStringLiteral("50"), QStringLiteral("-gray"), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), strPdf, strPng});
            const QImage sheet(strPng + QStringLiteral(".png"));
            QVERIFY(!sheet.isNull());
            const int nBorder = qRound(10.0 / 25.4 * 50);
            for (int y = 0; y < sheet.height(); ++y)
                for (int x = 0; x < sheet.width(); ++x)
                {
                    if (x >= nBorder && x < sheet.width() - nBorder && y >= nBorder && y < sheet.height() - nBorder)
                        continue;
                    if (qGray(sheet.pixel(x, y)) < 250)
                        QFAIL(qPrintable(QString("sheet %1: ink at %2,%3").arg(nPage).arg(x).arg(y)));
                }
        }
        // Each row once: none cut in two, none printed twice.
        QCOMPARE(nDatesPrinted, nRows);
        for (const QString& strCell : texts.cells)
            for (const QString& strWord : strCell.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(allWords.contains(strWord), qPrintable(strCell));
    }

    // A cell narrower than its number widens: the number stays on one line, as in a
    // browser, and the view scrolls sideways instead.
    void NumbersNeverBreak()
    {
        CMemoryProfile profile;
        CReportView view(profile);
        view.InitialUpdate();
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.ShowPage("<HTML><BODY><TABLE border=1><TR><TD width=20>1197023.2</TD><TD width=20>-4567.125</TD>"
                      "<TD width=20>11:59:30</TD></TR></TABLE></BODY></HTML>");
        view.document()->documentLayout()->documentSize(); // lays the page out
        for (const char* pszNumber : {"1197023.2", "-4567.125", "11:59:30"})
        {
            const QTextCursor found = view.document()->find(QString::fromLatin1(pszNumber));
            QVERIFY2(!found.isNull(), pszNumber);
            QTextLayout* pLayout = found.block().layout();
            QVERIFY(pLayout);
            QCOMPARE(pLayout->lineCount(), 1);
        }
    }
};

QTEST_MAIN(CReportPrintTest)
#include "report_print_uitest.moc"
