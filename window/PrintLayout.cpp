#include "window/PrintLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <limits>

namespace {

// A piece of the strip that goes on paper whole: a paragraph, a table's heading rows, or
// one of its other rows.
struct Unit
{
    qreal dTop = 0;
    qreal dBottom = 0;
    qreal dClose = 0;
    qreal dKeep = 0;   // height that must fit on the sheet with it (heading rows and the first row)
    int nHeading = -1; // a table row after its heading rows: the index of that heading
};

struct Heading
{
    qreal dTop = 0;
    qreal dBottom = 0;
    qreal dClose = 0;
};

void CollectTables(QTextFrame* pFrame, std::vector<QTextTable*>& tables)
{
    for (QTextFrame* pChild : pFrame->childFrames())
    {
        if (auto* pTable = qobject_cast<QTextTable*>(pChild))
            tables.push_back(pTable);
        CollectTables(pChild, tables);
    }
}

// The rows of a table as units, the heading rows as one; their tops and bottoms lie
// halfway between the text of one row and the next, on the line that parts them.
void TableUnits(QAbstractTextDocumentLayout* pLayout, QTextTable* pTable, int nHeadingRows, qreal& dFrom,
                std::vector<Unit>& units, std::vector<Heading>& headings)
{
    const int nRows = pTable->rows();
    constexpr qreal kNone = std::numeric_limits<qreal>::max();
    std::vector<qreal> tops(static_cast<size_t>(nRows), kNone), bottoms(static_cast<size_t>(nRows), -kNone);
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < pTable->columns(); ++c)
        {
            const QTextTableCell cell = pTable->cellAt(r, c);
            if (cell.row() != r || cell.column() != c || cell.rowSpan() != 1)
                continue; // covered by a cell met before, or spanning rows (centred over them)
            const QRectF first = pLayout->blockBoundingRect(cell.firstCursorPosition().block());
            const QRectF last = pLayout->blockBoundingRect(cell.lastCursorPosition().block());
            tops[static_cast<size_t>(r)] = std::min(tops[static_cast<size_t>(r)], first.top());
            bottoms[static_cast<size_t>(r)] = std::max(bottoms[static_cast<size_t>(r)], last.bottom());
        }
    // Row r begins at cuts[r]; close[r] reaches from there to the text of row r.
    std::vector<qreal> cuts(static_cast<size_t>(nRows) + 1), close(static_cast<size_t>(nRows) + 1, 0.0);
    qreal dHalfGap = 0; // from a row's text to the line under it: padding and half the line
    for (int r = 1; r < nRows; ++r)
    {
        const auto i = static_cast<size_t>(r);
        if (tops[i] == kNone || bottoms[i - 1] == -kNone || tops[i] < bottoms[i - 1])
        {
            cuts[i] = -1; // a row of spanned cells only: it stays with the row before it
            continue;
        }
        // Between the text of two rows: padding, the line, padding. The cut is on the
        // line; a sheet that ends there draws the rest of the line (a sixth of the gap)
        // and nothing of the row below, not even clipped away text.
        const qreal dGap = tops[i] - bottoms[i - 1];
        cuts[i] = bottoms[i - 1] + dGap / 2;
        close[i] = dGap / 6;
        dHalfGap = std::max(dHalfGap, dGap / 2);
    }
    // The outer lines lie as far from the text as the lines between rows (the table's
    // frame is placed in coordinates of its own).
    const QRectF frame = pLayout->frameBoundingRect(pTable);
    const qreal dTextTop = tops[0] != kNone ? tops[0] : frame.top();
    const qreal dTextBottom =
        bottoms[static_cast<size_t>(nRows) - 1] != -kNone ? bottoms[static_cast<size_t>(nRows) - 1] : frame.bottom();
    cuts[0] = dTextTop - 2 * dHalfGap;
    cuts[static_cast<size_t>(nRows)] = dTextBottom + 2 * dHalfGap;
    const int nHeading = std::clamp(nHeadingRows, 0, nRows);
    int nHeadingIndex = -1;
    int r = 0;
    auto next = [&](int nFrom) {
        int nTo = nFrom + 1;
        while (nTo < nRows && cuts[static_cast<size_t>(nTo)] < 0)
            ++nTo;
        return nTo;
    };
    if (nHeading > 0 && nHeading < nRows && cuts[static_cast<size_t>(nHeading)] >= 0)
    {
        const Heading heading{cuts[0], cuts[static_cast<size_t>(nHeading)], close[static_cast<size_t>(nHeading)]};
        headings.push_back(heading);
        nHeadingIndex = static_cast<int>(headings.size()) - 1;
        Unit unit{dFrom, heading.dBottom, heading.dClose, 0, -1};
        const int nFirstEnd = next(nHeading);
        unit.dKeep = cuts[static_cast<size_t>(nFirstEnd)] - heading.dBottom;
        units.push_back(unit);
        dFrom = heading.dBottom;
        r = nHeading;
    }
    while (r < nRows)
    {
        const int nEnd = next(r);
        const auto iEnd = static_cast<size_t>(nEnd);
        units.push_back({dFrom, cuts[iEnd], close[iEnd], 0, nHeadingIndex});
        dFrom = cuts[iEnd];
        r = nEnd;
    }
}

} // namespace

std::vector<int> HeadingRowCounts(const QString& strHtml)
{
    static const QRegularExpression table(QStringLiteral("<table\\b(.*?)</table\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression row(QStringLiteral("<tr\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dataCell(QStringLiteral("<td\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headCell(QStringLiteral("<th\\b"), QRegularExpression::CaseInsensitiveOption);
    std::vector<int> counts;
    for (const QRegularExpressionMatch& match : table.globalMatch(strHtml))
    {
        const QStringList rows = match.captured(1).split(row);
        int nCount = 0;
        for (qsizetype i = 1; i < rows.size(); ++i) // what precedes the first <TR> is no row
        {
            if (rows[i].contains(dataCell) || !rows[i].contains(headCell))
                break;
            ++nCount;
        }
        counts.push_back(nCount);
    }
    return counts;
}

std::vector<PrintSheet> CutIntoSheets(QTextDocument& doc, const std::vector<int>& headingRows, qreal dSheetHeight)
{
    QAbstractTextDocumentLayout* pLayout = doc.documentLayout();
    std::vector<QTextTable*> tables;
    CollectTables(doc.rootFrame(), tables);

    // The strip as units, each beginning where the one before it ends.
    std::vector<Unit> units;
    std::vector<Heading> headings;
    qreal dFrom = 0;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
    {
        if (QTextFrame* pFrame = it.currentFrame())
        {
            auto* pTable = qobject_cast<QTextTable*>(pFrame);
            const auto nTable = static_cast<size_t>(std::find(tables.begin(), tables.end(), pTable) - tables.begin());
            if (pTable && pTable->rows() > 0)
            {
                TableUnits(pLayout, pTable, nTable < headingRows.size() ? headingRows[nTable] : 0, dFrom, units,
                           headings);
                continue;
            }
            const qreal dBottom = pLayout->frameBoundingRect(pFrame).bottom();
            units.push_back({dFrom, std::max(dFrom, dBottom), 0, 0, -1});
            dFrom = std::max(dFrom, dBottom);
            continue;
        }
        const qreal dBottom = pLayout->blockBoundingRect(it.currentBlock()).bottom();
        units.push_back({dFrom, std::max(dFrom, dBottom), 0, 0, -1});
        dFrom = std::max(dFrom, dBottom);
    }
    const qreal dEnd = pLayout->documentSize().height();
    if (dEnd > dFrom)
        units.push_back({dFrom, dEnd, 0, 0, -1});

    std::vector<PrintSheet> sheets;
    PrintSheet sheet;
    qreal dUsed = 0;
    auto add = [&](qreal dTop, qreal dBottom, qreal dClose) {
        if (!sheet.empty() && sheet.back().dBottom == dTop)
        {
            sheet.back().dBottom = dBottom;
            sheet.back().dClose = dClose;
        }
        else
        {
            sheet.push_back({dTop, dBottom, dClose});
        }
        dUsed += dBottom - dTop;
    };
    auto turn = [&] {
        sheets.push_back(sheet);
        sheet.clear();
        dUsed = 0;
    };
    for (const Unit& unit : units)
    {
        const qreal dHeight = unit.dBottom - unit.dTop;
        if (dUsed > 0 && dUsed + dHeight + unit.dKeep + unit.dClose > dSheetHeight)
        {
            turn();
            if (unit.nHeading >= 0)
            {
                const Heading& heading = headings[static_cast<size_t>(unit.nHeading)];
                add(heading.dTop, heading.dBottom, heading.dClose);
            }
        }
        // Taller than what is left of an empty sheet: cut where the sheet ends.
        qreal dTop = unit.dTop;
        while (unit.dBottom - dTop + dUsed > dSheetHeight && dSheetHeight - dUsed > 0)
        {
            const qreal dCut = dTop + (dSheetHeight - dUsed);
            add(dTop, dCut, 0);
            turn();
            dTop = dCut;
        }
        add(dTop, unit.dBottom, unit.dClose);
    }
    if (!sheet.empty() || sheets.empty())
        sheets.push_back(sheet);
    return sheets;
}
