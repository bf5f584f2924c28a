#pragma once
// A report page cut into sheets of paper: the page is laid out once as one long strip,
// then cut between the rows of its tables, never through a row, and a table that runs
// on to the next sheet gets its heading rows again at the top of it. A sheet is a list
// of pieces of the strip, drawn one under the other.

#include <QString>

#include <vector>

class QTextDocument;

struct PrintSlice
{
    qreal dTop = 0; // strip coordinates of the piece
    qreal dBottom = 0;
    qreal dClose = 0; // drawn this far past dBottom: the line under the piece's last row
};

using PrintSheet = std::vector<PrintSlice>;

// The number of heading rows (rows of <TH> cells only, from the first) of each table of
// the page's HTML, in the order the tables come.
std::vector<int> HeadingRowCounts(const QString& strHtml);

// The sheets of a document laid out without pages (QTextDocument::setTextWidth), each at
// most dSheetHeight of the strip high. headingRows: HeadingRowCounts of the page, table
// by table (a table past its end has none). A single row taller than a sheet is the only
// thing ever cut.
std::vector<PrintSheet> CutIntoSheets(QTextDocument& doc, const std::vector<int>& headingRows, qreal dSheetHeight);
