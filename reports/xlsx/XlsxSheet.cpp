/*
 * Wraps a libxlsxwriter workbook holding a single worksheet. The constructor creates the workbook
 * and every shared format; Heading and Stamp write into the sheet, and the caller writes other
 * cells through Sheet() and Formats(). Close must come last; if it is never reached, the
 * destructor closes the book and deletes the file.
 */
#include "reports/xlsx/XlsxSheet.h"

#include <unistd.h>

#include "platform/FormatText.h"

namespace {

lxw_format* NumberFormat(lxw_workbook* pBook, const char* pszFormat)
{
    lxw_format* pFormat = workbook_add_format(pBook);
    format_set_num_format(pFormat, pszFormat);
    return pFormat;
}

} // namespace

CXlsxSheet::CXlsxSheet(const std::string& strPath, const char* pszSheet) : m_strPath(strPath)
{
    lxw_workbook_options options{};
    // Outside constant-memory mode the library keeps the whole sheet in memory, so cells may be
    // written in any order.
    options.constant_memory = LXW_FALSE;
    m_pBook = workbook_new_opt(strPath.c_str(), &options);
    // On failure both pointers stay null: Heading and Stamp do nothing, and Close reports the path
    // with ": xlsx".
    if (!m_pBook)
        return;
    m_pSheet = workbook_add_worksheet(m_pBook, pszSheet);
    m_Formats.pHead = workbook_add_format(m_pBook);
    format_set_bold(m_Formats.pHead);
    format_set_text_wrap(m_Formats.pHead);
    m_Formats.pDate = NumberFormat(m_pBook, "dd.mm.yyyy");
    m_Formats.pDateTime = NumberFormat(m_pBook, "dd.mm.yyyy hh:mm:ss");
    m_Formats.pFixed1 = NumberFormat(m_pBook, "0.0");
    m_Formats.pFixed2 = NumberFormat(m_pBook, "0.00");
    m_Formats.pFixed3 = NumberFormat(m_pBook, "0.000");
    m_Formats.pFixed4 = NumberFormat(m_pBook, "0.0000");
    m_Formats.pMissing = workbook_add_format(m_pBook);
    format_set_font_color(m_Formats.pMissing, LXW_COLOR_RED);
    format_set_align(m_Formats.pMissing, LXW_ALIGN_CENTER);
}

CXlsxSheet::~CXlsxSheet()
{
    if (m_pBook)
    {
        workbook_close(m_pBook);
        unlink(m_strPath.c_str());
    }
}

void CXlsxSheet::Heading(const std::vector<std::string>& heads)
{
    if (!m_pSheet)
        return;
    for (size_t i = 0; i < heads.size(); ++i)
        worksheet_write_string(m_pSheet, 0, static_cast<lxw_col_t>(i), heads[i].c_str(), m_Formats.pHead);
    worksheet_set_column(m_pSheet, 0, 0, 20, nullptr);
    // Column 0 is wide enough for a date and time; columns 1 to the last heading get width 11
    // (with fewer than two headings, column 1 alone).
    worksheet_set_column(m_pSheet, 1, static_cast<lxw_col_t>(heads.size() > 1 ? heads.size() - 1 : 1), 11, nullptr);
    worksheet_freeze_panes(m_pSheet, 1, 0);
}

void CXlsxSheet::Stamp(uint32_t nRow, uint16_t nCol, int nYear2000, int nMonth, int nDay, int nHour, int nMinute,
                       int nSecond, bool bDateOnly)
{
    if (!m_pSheet)
        return;
    // Years are counted from 2000: nYear2000 24 becomes 2024.
    lxw_datetime when{2000 + nYear2000, nMonth, nDay, nHour, nMinute, static_cast<double>(nSecond)};
    worksheet_write_datetime(m_pSheet, nRow, nCol, &when, bDateOnly ? m_Formats.pDate : m_Formats.pDateTime);
}

bool CXlsxSheet::Close(std::string& strError)
{
    if (!m_pBook || !m_pSheet)
    {
        strError = m_strPath + ": xlsx";
        return false;
    }
    const lxw_error nError = workbook_close(m_pBook);
    // Nulled before the check so the destructor neither closes the book again nor deletes a file
    // that was written.
    m_pBook = nullptr;
    if (nError != LXW_NO_ERROR)
    {
        strError = m_strPath + ": " + lxw_strerror(nError);
        unlink(m_strPath.c_str());
        return false;
    }
    return true;
}
