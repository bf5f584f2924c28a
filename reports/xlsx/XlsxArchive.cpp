/*
 * Writes device archive and event records as one-sheet xlsx books through CXlsxSheet, one row per
 * record under a heading row, in the records' order. It can also turn a written book into bytes in
 * memory. Each writer builds the book, fills rows from row 1 onward and ends with Close, whose
 * result it returns. XlsxBytes wraps either writer through a temporary file.
 */
#include "reports/xlsx/XlsxArchive.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <xlsxwriter.h>

#include "device/RegisterMap.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "reports/ReportPieces.h"
#include "reports/xlsx/XlsxSheet.h"

namespace {

// One heading per column written below, in the same order: the stamp in column 0, then columns 1
// to 8.
const char* const kArchiveHeads[] = {"Дата/Время", "t, °C", "V, м3", "Vс, м3", "P, бар", "Pб, бар", "K", "C", "Флаги"};

// The number as the pages and the CSV print it: a float's binary tail (0.9876 kept as
// 0.98760002...) would make the sheet disagree with them.
double Printed(double dValue, int nDecimals)
{
    return std::stod(FixedText(dValue, nDecimals));
}

} // namespace

bool WriteArchiveXlsx(const std::string& strPath, const std::vector<ArchiveRecord>& records, bool bMonthly,
                      std::string& strError)
{
    CXlsxSheet book(strPath, bMonthly ? "Месячный" : "Суточный");
    book.Heading(std::vector<std::string>(std::begin(kArchiveHeads), std::end(kArchiveHeads)));
    const XlsxFormats& f = book.Formats();
    lxw_worksheet* pSheet = book.Sheet();
    lxw_row_t nRow = 1;
    // Raw fields are scaled integers: t is in hundredths (2345 gives 23.45), V and Vc in tenths,
    // and P, Pb and K in thousandths. Each value is rounded to the decimals its format shows.
    for (const ArchiveRecord& rec : records)
    {
        book.Stamp(nRow, 0, rec.Stamp.Year, rec.Stamp.Month, rec.Stamp.Day, rec.Stamp.Hour, 0, 0);
        // A temperature equal to kNoTemperature, or a zero C, leaves its cell blank rather than
        // showing a number.
        if (rec.t != kNoTemperature)
            worksheet_write_number(pSheet, nRow, 1, Printed(rec.t * 0.01, 2), f.pFixed2);
        worksheet_write_number(pSheet, nRow, 2, Printed(rec.V * 0.1, 1), f.pFixed1);
        worksheet_write_number(pSheet, nRow, 3, Printed(rec.Vc * 0.1, 1), f.pFixed1);
        worksheet_write_number(pSheet, nRow, 4, Printed(rec.P * 0.001, 3), f.pFixed3);
        worksheet_write_number(pSheet, nRow, 5, Printed(rec.Pb * 0.001, 3), f.pFixed3);
        worksheet_write_number(pSheet, nRow, 6, Printed(rec.K * 0.001, 3), f.pFixed3);
        if (rec.C != 0.0f)
            worksheet_write_number(pSheet, nRow, 7, Printed(rec.C, 4), f.pFixed4);
        worksheet_write_number(pSheet, nRow, 8, rec.Flags, nullptr);
        ++nRow;
    }
    return book.Close(strError);
}

bool WriteEventsXlsx(const std::string& strPath, const std::vector<EventRecord>& records, std::string& strError)
{
    CXlsxSheet book(strPath, "События");
    book.Heading({"Дата/Время", "Нештатные ситуации (биты)", "Служебные события (биты)"});
    lxw_worksheet* pSheet = book.Sheet();
    lxw_row_t nRow = 1;
    for (const EventRecord& rec : records)
    {
        // Unlike archive rows, event rows carry their own minutes and seconds.
        book.Stamp(nRow, 0, rec.Stamp.Stamp.Year, rec.Stamp.Stamp.Month, rec.Stamp.Stamp.Day, rec.Stamp.Stamp.Hour,
                   rec.Stamp.Minute, rec.Stamp.Second);
        worksheet_write_number(pSheet, nRow, 1, rec.AlarmEvents, nullptr);
        worksheet_write_number(pSheet, nRow, 2, rec.ServiceEvents, nullptr);
        ++nRow;
    }
    return book.Close(strError);
}

bool XlsxBytes(const std::function<bool(const std::string&, std::string&)>& write, std::string& strBytes,
               std::string& strError)
{
    std::error_code error;
    std::string strFolder = std::filesystem::temp_directory_path(error).string();
    // Any failure to find the system temporary folder falls back to /tmp.
    if (error || strFolder.empty())
        strFolder = "/tmp";
    std::string strPath = strFolder + "/kvelmar-xlsx-XXXXXX";
    // mkstemp replaces the trailing XXXXXX in strPath itself and creates the file, so the name is
    // unique before the writer opens it by path. The descriptor is closed at once because the
    // writer reopens the file.
    const int fd = mkstemp(strPath.data());
    if (fd < 0)
    {
        strError = SystemErrorText(errno);
        return false;
    }
    close(fd);
    bool bOk = write(strPath, strError);
    if (bOk)
    {
        if (const int nError = ReadFileBytes(strPath, strBytes); nError != 0)
        {
            strError = SystemErrorText(nError);
            bOk = false;
        }
    }
    // Reached on every path after mkstemp succeeded, so the temporary file never outlives the
    // call.
    unlink(strPath.c_str());
    return bOk;
}
