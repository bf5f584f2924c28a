/*
 * Builds the report page text of the daily, monthly and event archives, either from a device
 * memory image or from records already chosen. SelectArchiveRecords and SelectEventRecords pick
 * records out of the rings. The Build functions turn them into a heading, a table header, one row
 * per record, then a totals row and an averages row. BuildArchiveReportBody ties these together
 * and falls back to a damaged-index or empty-archive text. The image overloads only select records
 * and hand them to the record overloads, so both paths format alike.
 */
#include "reports/ArchiveReport.h"

#include "device/ArchiveRing.h"
#include "device/NameTables.h"
#include "device/RegisterMap.h"
#include "platform/FormatText.h"
#include "reports/ReportPieces.h"
#include "reports/ReportTexts.h"

namespace {

// Flag columns shown outside service mode (bits 0..3). Service mode shows all 12 by adding bits
// 8..15.
constexpr int kDiagColumns = 4;
constexpr int kAllColumns = 12;

// Sums wrap at 32 bits like the device-sized counters they add up.
struct ArchiveTotals
{
    // Each sum has a count of the records that added to it. A zero value, or a missing
    // temperature, is left out of both, so it does not pull the average down.
    uint32_t nSumT = 0, nCountT = 0;
    uint32_t nSumV = 0, nCountV = 0;
    uint32_t nSumVc = 0, nCountVc = 0;
    uint32_t nSumP = 0, nCountP = 0;
    uint32_t nSumPb = 0, nCountPb = 0;
    uint32_t nSumK = 0, nCountK = 0;
    double dSumC = 0.0;
    uint32_t nCountC = 0;

    void Add(const ArchiveRecord& rec)
    {
        if (rec.t != kNoTemperature)
        {
            // The signed temperature goes in as its two's-complement bits; AveragesRow turns the
            // sum back to signed before dividing.
            nSumT += static_cast<uint32_t>(static_cast<int32_t>(rec.t));
            ++nCountT;
        }
        if (rec.V != 0)
        {
            nSumV += static_cast<uint32_t>(rec.V);
            ++nCountV;
        }
        if (rec.Vc != 0)
        {
            nSumVc += static_cast<uint32_t>(rec.Vc);
            ++nCountVc;
        }
        if (rec.P != 0)
        {
            nSumP += rec.P;
            ++nCountP;
        }
        if (rec.Pb != 0)
        {
            nSumPb += rec.Pb;
            ++nCountPb;
        }
        if (rec.K != 0)
        {
            nSumK += rec.K;
            ++nCountK;
        }
        if (rec.C != 0.0f)
        {
            dSumC += rec.C;
            ++nCountC;
        }
    }

    // Only volumes are totalled; every other field stays zero, and the totals row prints blanks
    // for them.
    ArchiveRecord TotalsRow() const
    {
        ArchiveRecord row{};
        row.V = static_cast<int32_t>(nSumV);
        row.Vc = static_cast<int32_t>(nSumVc);
        return row;
    }

    ArchiveRecord AveragesRow() const
    {
        ArchiveRecord row{};
        // Example: temperatures -150 and 250 sum to 100, which gives an average of 50, printed as
        // 0.50. With no measured temperature the average is the missing marker.
        row.t = nCountT ? static_cast<int16_t>(static_cast<int32_t>(nSumT) / static_cast<int32_t>(nCountT))
                        : kNoTemperature;
        row.P = nCountP ? static_cast<uint16_t>(nSumP / nCountP) : 0;
        row.Pb = nCountPb ? static_cast<uint16_t>(nSumPb / nCountPb) : 0;
        row.K = nCountK ? static_cast<uint16_t>(nSumK / nCountK) : 0;
        row.C = nCountC ? static_cast<float>(dSumC / nCountC) : 0.0f;
        return row;
    }
};

// Hundredths of a degree: 2150 prints as 21.50.
std::string TemperatureText(int16_t t)
{
    return t == kNoTemperature ? std::string(rpt::kMissing) : FixedText(t * 0.01, 2);
}

// A zero factor counts as not measured and prints as the missing marker.
std::string FactorText(float c)
{
    return c == 0.0f ? std::string(rpt::kMissing) : FixedText(c, 4);
}

bool SameDay(const DeviceStamp& a, const DeviceStamp& b)
{
    return a.Day == b.Day && a.Month == b.Month && a.Year == b.Year;
}

bool SameMonth(const DeviceStamp& a, const DeviceStamp& b)
{
    return a.Month == b.Month && a.Year == b.Year;
}

uint16_t DamagedIndexOf(const CorrectorImage& image, int nType)
{
    switch (nType)
    {
    case rtDaily:
        return image.m_Indexes.DailyIndex;
    case rtMonthly:
        return image.m_Indexes.MonthlyIndex;
    default:
        return image.m_Indexes.EventsIndex;
    }
}

int SlotsOf(int nType)
{
    switch (nType)
    {
    case rtDaily:
        return kDailySlots;
    case rtMonthly:
        return kMonthlySlots;
    default:
        return kEventSlots;
    }
}

} // namespace

// The wrapped bit is masked off first; what remains is the write position and must lie inside the
// ring.
bool RingIndexValid(uint16_t nIndexWord, int nSlots)
{
    return (nIndexWord & ~kRingWrapped) < nSlots;
}

bool BuildArchiveHeading(std::string& strOut, const DeviceStamp& from, const DeviceStamp& to, int nType,
                         const CorrectorImage& image)
{
    return BuildArchiveHeading(strOut, from, to, nType, image.m_Tech);
}

// Years are stored as offsets from 2000. For an unknown type the function returns false and leaves
// strOut as it was.
bool BuildArchiveHeading(std::string& strOut, const DeviceStamp& from, const DeviceStamp& to, int nType,
                         const TechParams& tech)
{
    switch (nType)
    {
    case rtDaily:
        strOut = rpt::kDailyTitle;
        strOut += FormatText(rpt::kDailyFrom, from.Day, from.Month, 2000 + from.Year);
        strOut += FormatText(rpt::kDailyTo, to.Day, to.Month, 2000 + to.Year);
        break;
    case rtMonthly:
        strOut = rpt::kMonthlyTitle;
        strOut += FormatText(rpt::kMonthlyFrom, from.Month, 2000 + from.Year);
        strOut += FormatText(rpt::kMonthlyTo, to.Month, 2000 + to.Year);
        break;
    case rtEvents:
        strOut = rpt::kEventsTitle;
        break;
    default:
        return false;
    }
    strOut += SerialLine(tech);
    return true;
}

// Appends the table opening and both header rows. The diagnostic group spans as many columns as
// the mode shows, so rows must be made with the same bService.
void BuildArchiveTableHeader(std::string& strOut, bool bService)
{
    const int nColumns = bService ? kAllColumns : kDiagColumns;
    strOut += rpt::kTableStart;
    strOut += rpt::kArchiveHeader1;
    strOut += FormatText(rpt::kArchiveDs, nColumns);
    strOut += rpt::kRowEnd;
    strOut += rpt::kArchiveHeader2;
    for (int i = 0; i < nColumns; ++i)
        AppendNameCell(strOut, g_astrArchiveDsNames[i]);
    strOut += rpt::kRowEnd;
}

// Data rows print the record. Totals and averages rows print head cells, with blanks where a value
// does not apply, and both end in one cell spanning the flag columns. Any nKind other than rkData
// and rkTotals gives the averages row.
bool FormatArchiveRow(const ArchiveRecord& row, std::string& strOut, int nKind, bool bService)
{
    const int nColumns = bService ? kAllColumns : kDiagColumns;
    strOut += rpt::kRowStart;
    switch (nKind)
    {
    case rkData:
        AppendDataCell(strOut, FormatText(rpt::kArchiveDate, row.Stamp.Day, row.Stamp.Month, 2000 + row.Stamp.Year,
                                          row.Stamp.Hour));
        AppendDataCell(strOut, TemperatureText(row.t));
        AppendDataCell(strOut, FixedText(row.V * 0.1, 1));
        AppendDataCell(strOut, FixedText(row.Vc * 0.1, 1));
        AppendDataCell(strOut, FixedText(row.P * 0.001, 3));
        AppendDataCell(strOut, FixedText(row.Pb * 0.001, 3));
        AppendDataCell(strOut, FixedText(row.K * 0.001, 3));
        AppendDataCell(strOut, FactorText(row.C));
        for (int nBit = 0; nBit < kDiagColumns; ++nBit)
            AppendFlagCell(strOut, (row.Flags >> nBit) & 1);
        // Service columns are bits 8..15, and bits 4..7 never get a column: 4 plus 8 makes the 12
        // columns of the header.
        if (bService)
            for (int nBit = 8; nBit < 16; ++nBit)
                AppendFlagCell(strOut, (row.Flags >> nBit) & 1);
        break;
    // Label, a blank temperature, the two volume sums, then four blanks for P, Pb, K and C.
    case rkTotals:
        AppendHeadCell(strOut, rpt::kTotals);
        AppendHeadCell(strOut, rpt::kNbsp);
        AppendHeadCell(strOut, FixedText(row.V * 0.1, 1));
        AppendHeadCell(strOut, FixedText(row.Vc * 0.1, 1));
        for (int i = 0; i < 4; ++i)
            AppendHeadCell(strOut, rpt::kNbsp);
        strOut += FormatText(rpt::kSpanCell, nColumns);
        break;
    default:
        AppendHeadCell(strOut, rpt::kAverages);
        AppendHeadCell(strOut, TemperatureText(row.t));
        AppendHeadCell(strOut, rpt::kNbsp);
        AppendHeadCell(strOut, rpt::kNbsp);
        AppendHeadCell(strOut, FixedText(row.P * 0.001, 3));
        AppendHeadCell(strOut, FixedText(row.Pb * 0.001, 3));
        AppendHeadCell(strOut, FixedText(row.K * 0.001, 3));
        AppendHeadCell(strOut, FactorText(row.C));
        strOut += FormatText(rpt::kSpanCell, nColumns);
        break;
    }
    strOut += rpt::kRowEnd;
    return true;
}

// Picks at most one record per day (or month) between from and to, in date order, from the daily
// or monthly ring, and returns how many it picked. A date with no record is simply absent, and an
// invalid ring index gives none.
int SelectArchiveRecords(const CorrectorImage& image, int nType, DeviceStamp from, DeviceStamp to,
                         std::vector<ArchiveRecord>& records)
{
    records.clear();
    const bool bMonthly = nType == rtMonthly;
    if (bMonthly)
    {
        // Monthly records match on month and year alone, so both bounds move to the first of their
        // months.
        from.Day = to.Day = 1;
        from.Hour = to.Hour = 0;
    }
    const int nLast = bMonthly ? kMonthlyLast : kDailyLast;
    const uint16_t nIndex = bMonthly ? image.m_Indexes.MonthlyIndex : image.m_Indexes.DailyIndex;
    const ArchiveRecord* pRing = bMonthly ? image.m_Monthly : image.m_Daily;
    if (!RingIndexValid(nIndex, nLast + 1))
        return 0;
    // The oldest record of a wrapped ring sits at the write position. The slot carries
    // over from one date to the next, so a ring in date order is read in one pass.
    int nSlot = (nIndex & kRingWrapped) ? (nIndex & ~kRingWrapped) : 0;
    // Example: a wrapped ring with write position 5 is searched from slot 5. Once a date's record
    // turns up in slot 7, the next date's search starts at the slot after it.
    DeviceStamp cursor = from;
    while (StampNotAfter(cursor, to))
    {
        // At most one full lap per date: a date with no record brings nSlot back to where it
        // started.
        for (int nLooked = 0; nLooked <= nLast; ++nLooked)
        {
            const int i = nSlot;
            nSlot = NextSlot(i, nLast);
            const ArchiveRecord& rec = pRing[i];
            if (bMonthly ? SameMonth(rec.Stamp, cursor) : SameDay(rec.Stamp, cursor))
            {
                records.push_back(rec);
                break;
            }
        }
        const uint8_t nYear = cursor.Year;
        StepStamp(cursor, bMonthly ? 1 : 0);
        // If StepStamp leaves the year smaller, the year byte has wrapped; without this check the
        // cursor would start again before to.
        if (cursor.Year < nYear) // the year byte ran out: no later date exists
            break;
    }
    return static_cast<int>(records.size());
}

int BuildArchiveRows(const CorrectorImage& image, int nType, std::string& strOut, DeviceStamp from, DeviceStamp to,
                     bool bService)
{
    std::vector<ArchiveRecord> records;
    SelectArchiveRecords(image, nType, from, to, records);
    return BuildArchiveRows(records, strOut, bService);
}

// Formats each record as a data row while summing it, then appends the totals and averages rows
// even for an empty list. The returned count is how callers tell an empty archive.
int BuildArchiveRows(const std::vector<ArchiveRecord>& records, std::string& strOut, bool bService)
{
    ArchiveTotals totals;
    for (const ArchiveRecord& rec : records)
    {
        totals.Add(rec);
        FormatArchiveRow(rec, strOut, rkData, bService);
    }
    FormatArchiveRow(totals.TotalsRow(), strOut, rkTotals, bService);
    FormatArchiveRow(totals.AveragesRow(), strOut, rkAverages, bService);
    return static_cast<int>(records.size());
}

// Copies the event ring oldest first. When not wrapped, the slots below the write position are
// filled: index 3 gives slots 0, 1 and 2. When wrapped, all kEventSlots records are read, starting
// at the write position.
int SelectEventRecords(const CorrectorImage& image, std::vector<EventRecord>& records)
{
    records.clear();
    const uint16_t nIndex = image.m_Indexes.EventsIndex;
    if (!RingIndexValid(nIndex, kEventSlots))
        return 0;
    const bool bWrapped = (nIndex & kRingWrapped) != 0;
    const int nNext = nIndex & ~kRingWrapped;
    const int nCount = bWrapped ? kEventSlots : nNext;
    int nSlot = bWrapped ? nNext : 0;
    for (int i = 0; i < nCount; ++i, nSlot = NextSlot(nSlot, kEventsLast))
        records.push_back(image.m_Events[nSlot]);
    return nCount;
}

int BuildEventsTable(const CorrectorImage& image, std::string& strOut)
{
    std::vector<EventRecord> records;
    SelectEventRecords(image, records);
    return BuildEventsTable(records, strOut);
}

// Clears strOut first, unlike the archive builders, which append. Each row shows the time to the
// second, the eight alarm bits, then the service bits.
int BuildEventsTable(const std::vector<EventRecord>& records, std::string& strOut)
{
    strOut.clear();
    strOut += rpt::kTableStart;
    strOut += rpt::kEventsHeader1;
    strOut += FormatText(rpt::kEventsNames, kEventNameCount);
    strOut += rpt::kRowEnd;
    strOut += rpt::kPlainRowStart;
    for (const char* pszName : g_astrEventNames)
        AppendNameCell(strOut, pszName);
    strOut += rpt::kRowEnd;

    // Service bit 1 (a reading) has no column.
    static const int kServiceBits[7] = {0, 2, 3, 4, 5, 6, 7};
    for (const EventRecord& ev : records)
    {
        const DeviceStamp& s = ev.Stamp.Stamp;
        strOut += rpt::kRowStart;
        AppendDataCell(strOut, FormatText(rpt::kEventsDate, s.Day, s.Month, 2000 + s.Year, s.Hour, ev.Stamp.Minute,
                                          ev.Stamp.Second));
        for (int nBit = 0; nBit < 8; ++nBit)
            AppendFlagCell(strOut, (ev.AlarmEvents >> nBit) & 1);
        for (int nBit : kServiceBits)
            AppendFlagCell(strOut, (ev.ServiceEvents >> nBit) & 1);
        strOut += rpt::kRowEnd;
    }
    strOut += rpt::kEventsTableEnd;
    return static_cast<int>(records.size());
}

// Returns false only for an unknown type. A damaged ring index still returns true, with the body
// set to a message quoting the index word, so that message shows instead of a table.
bool BuildArchiveReportBody(const CorrectorImage& image, int nType, const DeviceStamp& from, const DeviceStamp& to,
                            bool bService, std::string& strBody)
{
    if (nType != rtDaily && nType != rtMonthly && nType != rtEvents)
        return false;
    const uint16_t nIndex = DamagedIndexOf(image, nType);
    if (!RingIndexValid(nIndex, SlotsOf(nType)))
    {
        strBody = FormatText(rpt::kDamagedIndex, nIndex);
        return true;
    }
    if (nType == rtEvents)
    {
        std::vector<EventRecord> events;
        SelectEventRecords(image, events);
        return BuildEventsReportBody(image.m_Tech, events, strBody);
    }
    std::vector<ArchiveRecord> records;
    SelectArchiveRecords(image, nType, from, to, records);
    return BuildArchiveReportBody(image.m_Tech, nType, from, to, records, bService, strBody);
}

// The rows are built into their own string so that an empty selection can replace the whole body
// with the empty-archive text, dropping the heading and table header.
bool BuildArchiveReportBody(const TechParams& tech, int nType, const DeviceStamp& from, const DeviceStamp& to,
                            const std::vector<ArchiveRecord>& records, bool bService, std::string& strBody)
{
    std::string strHeading;
    if ((nType != rtDaily && nType != rtMonthly) || !BuildArchiveHeading(strHeading, from, to, nType, tech))
        return false;
    std::string strRows;
    if (BuildArchiveRows(records, strRows, bService) < 1)
    {
        strBody = rpt::kEmptyArchive;
        return true;
    }
    strBody = strHeading;
    BuildArchiveTableHeader(strBody, bService);
    strBody += strRows;
    strBody += rpt::kTableEnd;
    return true;
}

bool BuildEventsReportBody(const TechParams& tech, const std::vector<EventRecord>& records, std::string& strBody)
{
    std::string strHeading, strTable;
    BuildArchiveHeading(strHeading, DeviceStamp{}, DeviceStamp{}, rtEvents, tech);
    strBody = BuildEventsTable(records, strTable) > 0 ? strHeading + strTable : std::string(rpt::kEmptyArchive);
    return true;
}

// Drops a record only when it shares the day (or month) of the last record kept, so only adjacent
// duplicates go and the records must come in date order. The first record of each run is the one
// kept.
void KeepFirstOfEachDate(std::vector<ArchiveRecord>& records, int nType)
{
    const bool bMonthly = nType == rtMonthly;
    std::vector<ArchiveRecord> kept;
    kept.reserve(records.size());
    for (const ArchiveRecord& rec : records)
        if (kept.empty() ||
            !(bMonthly ? SameMonth(kept.back().Stamp, rec.Stamp) : SameDay(kept.back().Stamp, rec.Stamp)))
            kept.push_back(rec);
    records.swap(kept);
}
