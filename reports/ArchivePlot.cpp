/*
 * Turns archive rows into plot points, one per day or month of the period, walking the dates and
 * the oldest-first rows together in a single pass. Values are scaled the way the report page
 * prints them, and a missing temperature stays a gap. PlotFlagNames names the diagnostic bits that
 * a point keeps.
 */
#include "reports/ArchivePlot.h"

#include "device/ArchiveRing.h"
#include "device/NameTables.h"
#include "device/RegisterMap.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPieces.h"

namespace {

constexpr int kDiagBits = 4;

bool SameDate(const DeviceStamp& a, const DeviceStamp& b, int nType)
{
    // For monthly plots the day is ignored, so any row of the month matches.
    return a.Month == b.Month && a.Year == b.Year && (nType == rtMonthly || a.Day == b.Day);
}

} // namespace

ArchivePlotData BuildArchivePlot(const TechParams& tech, int nType, DeviceStamp from, DeviceStamp to,
                                 const std::vector<ArchiveRecord>& rows)
{
    ArchivePlotData plot;
    plot.nType = nType == rtMonthly ? rtMonthly : rtDaily;
    from.Hour = to.Hour = 0;
    if (plot.nType == rtMonthly)
        from.Day = to.Day = 1;
    plot.From = from;
    plot.To = to;
    plot.strSerial = SerialText(tech);

    size_t nRow = 0;
    for (DeviceStamp date = from; StampNotAfter(date, to) && plot.Points.size() < kMaxPlotPoints;)
    {
        PlotPoint point;
        point.Date = date;
        // Rows come oldest first; one that lies before the date (outside the period) is passed over.
        while (nRow < rows.size() && !SameDate(rows[nRow].Stamp, date, plot.nType) &&
               StampNotAfter(rows[nRow].Stamp, date))
            ++nRow;
        if (nRow < rows.size() && SameDate(rows[nRow].Stamp, date, plot.nType))
        {
            const ArchiveRecord& rec = rows[nRow++];
            point.bRow = true;
            // Stored values are tenths of m3, hundredths of a degree and thousandths of a bar: V
            // 1234 plots as 123.4.
            point.dV = rec.V * 0.1;
            point.dVc = rec.Vc * 0.1;
            point.bT = rec.t != kNoTemperature;
            point.dT = point.bT ? rec.t * 0.01 : 0.0;
            point.dP = rec.P * 0.001;
            // The mask keeps bits 0..3: Flags 0x0105 becomes 5.
            point.nFlags = static_cast<uint16_t>(rec.Flags & ((1u << kDiagBits) - 1));
        }
        plot.Points.push_back(point);
        const DeviceStamp before = date;
        StepStamp(date, plot.nType == rtMonthly ? 1 : 0);
        // A step that lands at or before the date it left means the stamp wrapped; going on would
        // start the dates over.
        if (!StampNotAfter(before, date))
            break; // past the last date the year byte can hold
    }
    return plot;
}

std::string PlotFlagNames(uint16_t nFlags)
{
    std::string strNames;
    for (int nBit = 0; nBit < kDiagBits; ++nBit)
        if ((nFlags >> nBit) & 1)
        {
            if (!strNames.empty())
                strNames += ", ";
            strNames += g_astrArchiveDsNames[nBit];
        }
    return strNames;
}
