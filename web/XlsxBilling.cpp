/*
 * Writes one month's billing table to an .xlsx file through CXlsxSheet and libxlsxwriter: a header
 * row of node, device, serial, a date for each day, then total and missing-day count, followed by
 * one row per device. Daily values and totals are stored in tenths and written as numbers with one
 * decimal; days without a record get the missing text.
 */
#include "web/XlsxBilling.h"

#include <string>

#include "reports/ReportPieces.h"
#include "reports/xlsx/XlsxSheet.h"
#include "web/WebTexts.h"

bool WriteBillingXlsx(const std::string& strPath, int nYear, int nMonth, const std::vector<BillingRow>& rows,
                      std::string& strError)
{
    CXlsxSheet book(strPath, web_text::kSheetBilling);
    lxw_worksheet* pSheet = book.Sheet();
    const XlsxFormats& f = book.Formats();
    const int nDays = DaysInMonth(nYear, nMonth);
    book.Heading({web_text::kColNode, web_text::kColDevice, web_text::kColSerial});
    // The day columns are headed by their dates.
    for (int nDay = 1; nDay <= nDays; ++nDay)
    {
        lxw_datetime when{nYear, nMonth, nDay, 0, 0, 0};
        // Day d goes to column 2+d, so day 1 lands in column 3, just after the three name columns.
        worksheet_write_datetime(pSheet, 0, static_cast<lxw_col_t>(2 + nDay), &when, f.pDate);
    }
    // For example, a 31-day month puts the total in column 34 and the missing count in column 35.
    const auto nTotalCol = static_cast<lxw_col_t>(3 + nDays);
    worksheet_write_string(pSheet, 0, nTotalCol, web_text::kTotal, f.pHead);
    worksheet_write_string(pSheet, 0, nTotalCol + 1, web_text::kMissingDays, f.pHead);
    worksheet_set_column(pSheet, 3, nTotalCol + 1, 11, nullptr);
    // Keeps the header row and the three name columns in view while scrolling.
    worksheet_freeze_panes(pSheet, 1, 3);
    lxw_row_t nRow = 1;
    for (const BillingRow& row : rows)
    {
        worksheet_write_string(pSheet, nRow, 0, row.strNode.c_str(), nullptr);
        worksheet_write_string(pSheet, nRow, 1, row.strDevice.c_str(), nullptr);
        worksheet_write_string(pSheet, nRow, 2, row.strSerial.c_str(), nullptr);
        for (size_t i = 0; i < row.Days.size(); ++i)
        {
            const auto nCol = static_cast<lxw_col_t>(3 + i);
            if (row.Days[i])
                worksheet_write_number(pSheet, nRow, nCol, std::stod(FixedText(*row.Days[i] * 0.1, 1)), f.pFixed1);
            else
                worksheet_write_string(pSheet, nRow, nCol, web_text::kMissing, f.pMissing);
        }
        worksheet_write_number(pSheet, nRow, nTotalCol, std::stod(FixedText(static_cast<double>(row.nTotal) * 0.1, 1)),
                               f.pFixed1);
        worksheet_write_number(pSheet, nRow, nTotalCol + 1, row.nMissing, nullptr);
        ++nRow;
    }
    // The file exists only after Close succeeds; its error text comes back through strError.
    return book.Close(strError);
}
