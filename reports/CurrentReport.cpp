#include "reports/CurrentReport.h"

#include "device/NameTables.h"
#include "platform/FormatText.h"
#include "reports/ReportPieces.h"
#include "reports/ReportTexts.h"

// Writes the current-values page body: the title with the device clock, the serial line, a two-row
// header whose accumulated and current flag groups each span kCurrentDsNameCount columns, and one
// data row. The text is built in a local string and swapped into strBody at the end.
void BuildCurrentValuesBody(const CorrectorImage& image, std::string& strBody)
{
    const DeviceStamp& stamp = image.m_Tech.Clock.Stamp;
    const CurrentValues& current = image.m_Current;
    std::string strOut = rpt::kCurrentTitle;
    strOut += FormatText(rpt::kCurrentClock, stamp.Day, stamp.Month, 2000 + stamp.Year, stamp.Hour,
                         image.m_Tech.Clock.Minute, image.m_Tech.Clock.Second);
    strOut += SerialLine(image.m_Tech);
    strOut += rpt::kTableStart;

    strOut += rpt::kCurrentHeader1;
    strOut += FormatText(rpt::kCurrentAccum, kCurrentDsNameCount);
    strOut += FormatText(rpt::kCurrentNow, kCurrentDsNameCount);
    strOut += rpt::kRowEnd;

    strOut += rpt::kCurrentHeader2;
    // The names are written twice, first under the accumulated group and then under the current
    // one, matching the two flag loops below.
    for (int nPass = 0; nPass < 2; ++nPass)
        for (const char* pszName : g_astrCurrentDsNames)
            AppendNameCell(strOut, pszName);
    strOut += rpt::kRowEnd;

    // The instant temperature is always printed; only the archives mark a missing one.
    strOut += rpt::kRowStart;
    // The date cell shows only day, month, year and hour; the title above also has minutes and
    // seconds.
    AppendDataCell(strOut, FormatText(rpt::kCurrentDate, stamp.Day, stamp.Month, 2000 + stamp.Year, stamp.Hour));
    AppendDataCell(strOut, FixedText(current.t * 0.01, 2));
    AppendDataCell(strOut, FixedText(current.V * 0.1, 1));
    AppendDataCell(strOut, FixedText(current.Vc * 0.1, 1));
    for (int nBit = 0; nBit < kCurrentDsNameCount; ++nBit)
        AppendFlagCell(strOut, (current.AccumFlags >> nBit) & 1);
    for (int nBit = 0; nBit < kCurrentDsNameCount; ++nBit)
        AppendFlagCell(strOut, (current.CurrentFlags >> nBit) & 1);
    strOut += rpt::kRowEnd;
    strOut += rpt::kTableEnd;
    strBody.swap(strOut);
}
