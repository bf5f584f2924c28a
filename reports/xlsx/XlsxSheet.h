#pragma once
// One workbook of one sheet as the spreadsheets here are made: a bold heading row that
// stays in view, the number formats of the pages, stamps as dates.

#include <string>
#include <vector>
#include <xlsxwriter.h>

struct XlsxFormats
{
    lxw_format* pHead = nullptr;
    lxw_format* pDate = nullptr;
    lxw_format* pDateTime = nullptr;
    lxw_format* pFixed1 = nullptr;
    lxw_format* pFixed2 = nullptr;
    lxw_format* pFixed3 = nullptr;
    lxw_format* pFixed4 = nullptr;
    lxw_format* pMissing = nullptr;
};

class CXlsxSheet
{
public:
    CXlsxSheet(const std::string& strPath, const char* pszSheet);
    ~CXlsxSheet();
    CXlsxSheet(const CXlsxSheet&) = delete;
    CXlsxSheet& operator=(const CXlsxSheet&) = delete;

    // Row 0: the headings, bold and frozen.
    void Heading(const std::vector<std::string>& heads);
    // A date (with the time unless it is midnight and bDateOnly).
    void Stamp(uint32_t nRow, uint16_t nCol, int nYear2000, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
               bool bDateOnly = false);
    lxw_worksheet* Sheet() { return m_pSheet; }
    const XlsxFormats& Formats() const { return m_Formats; }
    // Writes the file; false with the reason (the file removed then).
    bool Close(std::string& strError);

private:
    std::string m_strPath;
    lxw_workbook* m_pBook = nullptr;
    lxw_worksheet* m_pSheet = nullptr;
    XlsxFormats m_Formats;
};
