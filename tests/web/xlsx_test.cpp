// The .xlsx sheets read back from their XML (tests/web/xlsx_cells.py): numbers as
// numbers equal to the CSV's, stamps as dates, headings frozen, a missing day as the
// word for missing and never a zero.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/RegisterMap.h"
#include "history/History.h"
#include "reports/CsvExport.h"
#include "reports/xlsx/XlsxArchive.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/TempDir.h"
#include "web/WebTexts.h"
#include "web/XlsxBilling.h"

namespace {

// Checks that the .xlsx writers produce sheets whose cells match the CSV written from the same
// records. Each sheet is read back by running a Python script through a pipe and parsing its JSON
// output. SomeDays builds three daily records that feed both the archive test and the history that
// the batch test merges. ExpectSheetIsCsv compares each data row of a sheet with the matching CSV
// row, column by column. The billing test picks cells by their column letter.
nlohmann::json ReadBack(const std::string& strPath)
{
    // popen runs this through the shell, so the path goes inside single quotes to stay one
    // argument.
    const std::string strCommand =
        "/usr/bin/python3 " + std::string(KVELMAR_SOURCE_DIR) + "/tests/web/xlsx_cells.py '" + strPath + "'";
    std::string strOut;
    // If popen fails, strOut stays empty. Parsing it with exceptions off then gives a discarded
    // value rather than throwing, so the caller's is_object check fails.
    if (FILE* pPipe = popen(strCommand.c_str(), "r"))
    {
        char szBuffer[4096];
        size_t n = 0;
        // Reads until fread returns 0 and appends only the n bytes read on each pass.
        while ((n = fread(szBuffer, 1, sizeof szBuffer, pPipe)) > 0)
            strOut.append(szBuffer, n);
        pclose(pPipe);
    }
    return nlohmann::json::parse(strOut, nullptr, false);
}

// Splits on every comma and newline with no quote handling, so fields must hold no commas. Text
// after the last newline is not kept as a row. Example: "a,b\r\n,c\n" gives {{"a","b"},{"","c"}}.
std::vector<std::vector<std::string>> CsvRows(const std::string& strCsv)
{
    std::vector<std::vector<std::string>> rows;
    // Each row starts with one empty field, so a leading comma yields an empty first field.
    std::vector<std::string> row(1);
    for (const char c : strCsv)
    {
        if (c == ',')
            row.emplace_back();
        else if (c == '\n')
        {
            rows.push_back(row);
            row.assign(1, {});
        }
        else if (c != '\r')
            row.back() += c;
    }
    return rows;
}

std::vector<ArchiveRecord> SomeDays()
{
    // Row i has stamp day 27+i, and V runs 123457..123459. t is -1234, then 766 for the last row.
    // Flags are 0, 0x0105 and 0x020A.
    std::vector<ArchiveRecord> records(3);
    for (size_t i = 0; i < records.size(); ++i)
    {
        ArchiveRecord& rec = records[i];
        rec.Stamp = DeviceStamp{static_cast<uint8_t>(27 + i), 2, 24, 10}; // 2024-02-27..29
        rec.t = static_cast<int16_t>(-1234 + 1000 * static_cast<int>(i));
        rec.V = 123457 + static_cast<int32_t>(i);
        rec.Vc = 2000001;
        rec.P = 1013;
        rec.Pb = 987;
        rec.K = 1001;
        rec.C = 0.9876f;
        rec.Flags = static_cast<uint16_t>(0x0105 * i);
    }
    // The middle record gets the no-temperature marker, so its CSV t field and its sheet cell B
    // are both expected to be empty.
    records[1].t = kNoTemperature;
    records[2].C = 0.0f;
    return records;
}

// Columns B..H of the sheet's rows are the CSV's t, V, Vс, P, Pб, K, C; an empty CSV
// field is no cell at all; column A a date and time.
void ExpectSheetIsCsv(const nlohmann::json& sheet, const std::string& strCsv)
{
    ASSERT_TRUE(sheet.is_object()) << "python3 could not read the sheet";
    EXPECT_TRUE(sheet["frozen"]);
    const auto& rows = sheet["rows"];
    const auto csv = CsvRows(strCsv);
    ASSERT_EQ(rows.size(), csv.size());
    EXPECT_GT(rows.size(), 1u);
    // Row 0 holds the headings and is skipped. Each cell reads as [column, type, value, format],
    // and column A must be numeric with a "yyyy" format.
    for (size_t r = 1; r < rows.size(); ++r)
    {
        SCOPED_TRACE(r);
        const auto& cells = rows[r];
        EXPECT_EQ(cells[0][1], "n");
        EXPECT_NE(cells[0][3].get<std::string>().find("yyyy"), std::string::npos) << cells[0][3];
        // Only numeric cells enter the map, so a text cell in B..H counts as absent.
        std::map<std::string, double> byColumn;
        for (const auto& cell : cells)
            if (cell[1] == "n")
                byColumn[cell[0]] = cell[2].get<double>();
        const char* const kColumns[] = {"B", "C", "D", "E", "F", "G", "H"};
        for (size_t c = 0; c < std::size(kColumns); ++c)
        {
            // CSV field 0 is the date, so sheet column B matches field 1 and H matches field 7.
            const std::string& strField = csv[r][1 + c];
            if (strField.empty())
                EXPECT_EQ(byColumn.count(kColumns[c]), 0u) << kColumns[c];
            else
                EXPECT_EQ(byColumn[kColumns[c]], std::stod(strField)) << kColumns[c] << " " << strField;
        }
        EXPECT_EQ(byColumn["I"], std::stod(csv[r].back()));
    }
}

TEST(WebXlsx, ArchiveSheetHoldsTheCsvNumbersAsNumbersAndStampsAsDates)
{
    const std::vector<ArchiveRecord> records = SomeDays();
    CTempDir dir;
    const std::string strPath = dir.Path() + "/daily.xlsx";
    std::string strError;
    ASSERT_TRUE(WriteArchiveXlsx(strPath, records, false, strError)) << strError;

    const nlohmann::json sheet = ReadBack(strPath);
    ExpectSheetIsCsv(sheet, ArchiveRecordsCsv(records));
    // Days since 1899-12-30: 2024-02-27 is 45349, at 10 o'clock.
    ASSERT_EQ(sheet["rows"].size(), 4u);
    for (size_t r = 1; r < 4; ++r)
        EXPECT_DOUBLE_EQ(sheet["rows"][r][0][2].get<double>(), 45349 + (r - 1) + 10.0 / 24);
}

TEST(WebXlsx, BatchReportWritesTheSameRowsAsItsCsv)
{
    // Writes a bare config and merges SomeDays into a history for serial 00001234. It then runs
    // the batch report for February 2024, writing .xls, .csv and .xlsx.
    CTempProgramDir dir;
    const std::string strConfig = dir.Path("Kvelmar.conf");
    WriteBytes(strConfig, "[Settings]\n");
    const std::string strHistory = dir.Path("history.sqlite");
    {
        std::string strError;
        auto pHistory = OpenHistory(strHistory, strError);
        ASSERT_TRUE(pHistory) << strError;
        HistoryReading reading;
        reading.strSerial = "00001234";
        reading.Tech.Clock = DeviceDateTime{{1, 3, 24, 12}, 0, 0};
        std::memcpy(reading.Tech.SerialNo, "00001234", 8);
        reading.Daily = SomeDays();
        HistoryMergeResult result;
        ASSERT_TRUE(pHistory->Merge(reading, result, strError)) << strError;
    }
    const BatchResult report = RunBatchProgram(
        strConfig, dir,
        {"report", "--history", strHistory, "--serial", "00001234", "--daily", "--from", "2024-02-01", "--to",
         "2024-02-29", "--out", dir.Path("d.xls"), "--csv", dir.Path("d.csv"), "--xlsx", dir.Path("d.xlsx")});
    ASSERT_EQ(report.nStatus, 0) << report.strOut << report.strErr;
    ExpectSheetIsCsv(ReadBack(dir.Path("d.xlsx")), ReadBytes(dir.Path("d.csv")));
}

TEST(WebXlsx, BillingMarksMissingDaysAndTotalsThePresentOnes)
{
    BillingRow row;
    // The < and & in these names test the XML escaping; they must read back unchanged.
    row.strNode = "Котельная <1>";
    row.strDevice = "Вход & выход";
    row.strSerial = "00001234";
    // Twenty-nine slots cover February 2024, and nullopt marks a missing day. Values are tenths,
    // so 12345 reads as 1234.5.
    row.Days.assign(29, std::nullopt);
    row.Days[0] = 12345; // 1234.5 m3
    row.Days[28] = 0;    // a real zero stays a zero
    row.nTotal = 12345;
    row.nMissing = 27;
    CTempDir dir;
    const std::string strPath = dir.Path() + "/billing.xlsx";
    std::string strError;
    ASSERT_TRUE(WriteBillingXlsx(strPath, 2024, 2, {row}, strError)) << strError;
    const nlohmann::json sheet = ReadBack(strPath);
    ASSERT_TRUE(sheet.is_object());
    EXPECT_TRUE(sheet["frozen"]);
    ASSERT_EQ(sheet["rows"].size(), 2u);
    std::map<std::string, nlohmann::json> cells;
    // Cells are keyed by column letter. Day 1 is D, so day 29 is D + 28 = AF; AG holds the total
    // and AH the missing count.
    for (const auto& cell : sheet["rows"][1])
        cells[cell[0]] = cell;
    EXPECT_EQ(cells["A"][2], row.strNode);
    EXPECT_EQ(cells["B"][2], row.strDevice);
    EXPECT_DOUBLE_EQ(cells["D"][2].get<double>(), 1234.5); // day 1
    EXPECT_EQ(cells["E"][1], "s");
    EXPECT_EQ(cells["E"][2], web_text::kMissing); // day 2
    EXPECT_EQ(cells["AF"][1], "n");               // day 29: zero, present
    EXPECT_DOUBLE_EQ(cells["AF"][2].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(cells["AG"][2].get<double>(), 1234.5); // total
    EXPECT_DOUBLE_EQ(cells["AH"][2].get<double>(), 27);     // days missing
    // Day headings are dates.
    std::map<std::string, nlohmann::json> heads;
    for (const auto& cell : sheet["rows"][0])
        heads[cell[0]] = cell;
    EXPECT_EQ(heads["D"][1], "n");
    EXPECT_NE(heads["D"][3].get<std::string>().find("yyyy"), std::string::npos);
}

} // namespace
