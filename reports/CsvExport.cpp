/*
 * Turns archive, event and current records into comma-separated text. Each exporter writes a
 * header row of fixed titles plus the name tables' entries, then one row per record, and every row
 * ends in CRLF. Daily, monthly and events files take the records the pages select; the current
 * file is one row from the image. Values are scaled from the device's integer units with
 * FixedText, so the decimal point never depends on the locale.
 */
#include "reports/CsvExport.h"

#include <vector>

#include "device/NameTables.h"
#include "device/RegisterMap.h"
#include "platform/FormatText.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPieces.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// A column name of the page without its markup: "Запись<BR>(дост.)" -> "Запись (дост.)".
std::string PlainName(const char* pszName)
{
    const std::string strMarkup = pszName;
    std::string strName;
    for (size_t nPos = 0; nPos < strMarkup.size();)
    {
        // compare with a count past the end takes only what is left, so a tail shorter than four
        // characters never matches and nPos never overruns.
        if (strMarkup.compare(nPos, 4, "<BR>") == 0)
        {
            strName += ' ';
            nPos += 4;
        }
        else
            strName += strMarkup[nPos++];
    }
    return strName;
}

void AppendRow(std::string& strOut, const std::vector<std::string>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i)
            strOut += ',';
        strOut += CsvField(fields[i]);
    }
    strOut += kLineEnd;
}

std::string IsoHour(const DeviceStamp& s)
{
    // Stamps keep the year as an offset from 2000 and carry no minutes, so year 24, month 3, day
    // 5, hour 7 becomes 2024-03-05T07:00:00.
    return FormatText("%04d-%02d-%02dT%02d:00:00", 2000 + s.Year, s.Month, s.Day, s.Hour);
}

std::string IsoTime(const DeviceDateTime& t)
{
    const DeviceStamp& s = t.Stamp;
    return FormatText("%04d-%02d-%02dT%02d:%02d:%02d", 2000 + s.Year, s.Month, s.Day, s.Hour, t.Minute, t.Second);
}

std::string Bit(unsigned nWord, int nBit)
{
    // The flag bit nBit as the text 1 or 0; nBit must be less than the width of unsigned.
    return (nWord >> nBit) & 1 ? "1" : "0";
}

} // namespace

std::string ArchiveRecordsCsv(const std::vector<ArchiveRecord>& records)
{
    std::vector<std::string> header = {"Дата/Время", "t, °C", "V, м3", "Vс, м3", "P, бар", "Pб, бар", "K", "C"};
    for (const char* pszName : g_astrArchiveDsNames)
        header.push_back(PlainName(pszName));
    header.push_back("Флаги");
    std::string strOut;
    AppendRow(strOut, header);

    for (const ArchiveRecord& rec : records)
    {
        // A missing temperature or factor is an empty field, not the page's dashes.
        std::vector<std::string> row = {
            IsoHour(rec.Stamp),          rec.t == kNoTemperature ? std::string() : FixedText(rec.t * 0.01, 2),
            FixedText(rec.V * 0.1, 1),   FixedText(rec.Vc * 0.1, 1),
            FixedText(rec.P * 0.001, 3), FixedText(rec.Pb * 0.001, 3),
            FixedText(rec.K * 0.001, 3), rec.C == 0.0f ? std::string() : FixedText(rec.C, 4),
        };
        // There are twelve bit columns, for bits 0–3 and 8–15; bits 4–7 appear only in the raw
        // word at the end. Flags 0x0105 (261) gives 1,0,1,0, then 1 followed by seven 0, then 261.
        for (int nBit = 0; nBit < 4; ++nBit)
            row.push_back(Bit(rec.Flags, nBit));
        for (int nBit = 8; nBit < 16; ++nBit)
            row.push_back(Bit(rec.Flags, nBit));
        row.push_back(std::to_string(rec.Flags));
        AppendRow(strOut, row);
    }
    return strOut;
}

std::string CsvField(const std::string& strText)
{
    // Text with no comma, quote, CR or LF is returned as it is; otherwise it is wrapped in quotes
    // with each quote doubled, so a"b becomes "a""b".
    if (strText.find_first_of(",\"\r\n") == std::string::npos)
        return strText;
    std::string strOut = "\"";
    for (char ch : strText)
    {
        if (ch == '"')
            strOut += '"';
        strOut += ch;
    }
    return strOut + "\"";
}

std::string DailyCsv(const CorrectorImage& image, const DeviceStamp& from, const DeviceStamp& to)
{
    std::vector<ArchiveRecord> records;
    // The count is not needed: an empty selection still yields the header row.
    SelectArchiveRecords(image, rtDaily, from, to, records);
    return ArchiveRecordsCsv(records);
}

std::string MonthlyCsv(const CorrectorImage& image, const DeviceStamp& from, const DeviceStamp& to)
{
    std::vector<ArchiveRecord> records;
    SelectArchiveRecords(image, rtMonthly, from, to, records);
    return ArchiveRecordsCsv(records);
}

std::string EventsCsv(const CorrectorImage& image)
{
    std::vector<EventRecord> records;
    SelectEventRecords(image, records);
    return EventRecordsCsv(records);
}

std::string EventRecordsCsv(const std::vector<EventRecord>& records)
{
    std::vector<std::string> header = {"Дата/Время"};
    for (const char* pszName : g_astrEventNames)
        header.push_back(PlainName(pszName));
    header.push_back("Флаги ДС");
    header.push_back("Флаги служебные");
    std::string strOut;
    AppendRow(strOut, header);

    // The page's columns: eight situation bits, then the service bits but 1 (a reading).
    static const int kServiceBits[7] = {0, 2, 3, 4, 5, 6, 7};
    // ServiceEvents 3 sets the bit-0 column to 1 and leaves the other six at 0; bit 1 shows only
    // in the raw value 3.
    for (const EventRecord& ev : records)
    {
        std::vector<std::string> row = {IsoTime(ev.Stamp)};
        for (int nBit = 0; nBit < 8; ++nBit)
            row.push_back(Bit(ev.AlarmEvents, nBit));
        for (int nBit : kServiceBits)
            row.push_back(Bit(ev.ServiceEvents, nBit));
        row.push_back(std::to_string(ev.AlarmEvents));
        row.push_back(std::to_string(ev.ServiceEvents));
        AppendRow(strOut, row);
    }
    return strOut;
}

std::string CurrentCsv(const CorrectorImage& image)
{
    std::vector<std::string> header = {"Дата/Время", "t, °C", "V, м3", "Vс, м3"};
    for (const char* pszName : g_astrCurrentDsNames)
        header.push_back(std::string("Накопл. ДС ") + pszName);
    for (const char* pszName : g_astrCurrentDsNames)
        header.push_back(std::string("Текущие ДС ") + pszName);
    header.push_back("Флаги накопл.");
    header.push_back("Флаги текущие");
    std::string strOut;
    AppendRow(strOut, header);

    const CurrentValues& current = image.m_Current;
    // The time comes from the device clock with minutes and seconds; the temperature is always
    // scaled, with no missing-value check as in the archive export.
    std::vector<std::string> row = {IsoTime(image.m_Tech.Clock), FixedText(current.t * 0.01, 2),
                                    FixedText(current.V * 0.1, 1), FixedText(current.Vc * 0.1, 1)};
    // Each flag word gives one column per bit below kCurrentDsNameCount, in the same order as the
    // two header groups.
    for (int nBit = 0; nBit < kCurrentDsNameCount; ++nBit)
        row.push_back(Bit(current.AccumFlags, nBit));
    for (int nBit = 0; nBit < kCurrentDsNameCount; ++nBit)
        row.push_back(Bit(current.CurrentFlags, nBit));
    row.push_back(std::to_string(current.AccumFlags));
    row.push_back(std::to_string(current.CurrentFlags));
    AppendRow(strOut, row);
    return strOut;
}
