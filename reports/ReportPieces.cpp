/*
 * Small formatting helpers shared by the report bodies: table cells with a tab indent and CRLF,
 * fixed-point numbers that do not depend on the locale, and the serial-number line.
 */
#include "reports/ReportPieces.h"

#include <charconv>
#include <cstring>

#include "platform/Cp1251.h"
#include "platform/FormatText.h"
#include "reports/ReportTexts.h"

std::string FixedText(double dValue, int nDecimals)
{
    char szBuf[400];
    // to_chars ignores the locale; if the text does not fit in the buffer, the cell reads as
    // dashes instead.
    const auto result = std::to_chars(szBuf, szBuf + sizeof(szBuf), dValue, std::chars_format::fixed, nDecimals);
    if (result.ec != std::errc())
        return rpt::kMissing;
    return std::string(szBuf, result.ptr);
}

void AppendDataCell(std::string& strOut, const std::string& strText)
{
    strOut += "\t<TD>";
    strOut += strText;
    strOut += "</TD>\r\n";
}

void AppendHeadCell(std::string& strOut, const std::string& strText)
{
    strOut += "\t<TH>";
    strOut += strText;
    strOut += "</TH>\r\n";
}

void AppendNameCell(std::string& strOut, const char* pszName)
{
    strOut += "\t<TH width=60><NOBR>";
    strOut += pszName;
    strOut += "</NOBR></TH>\r\n";
}

void AppendFlagCell(std::string& strOut, bool bSet)
{
    AppendDataCell(strOut, bSet ? rpt::kFlagSet : rpt::kNbsp);
}

std::string SerialText(const TechParams& tech)
{
    // The buffer is one byte longer than the field and zeroed, so a serial that fills the whole
    // field still ends in a zero.
    char szSerial[sizeof(tech.SerialNo) + 1] = {};
    std::memcpy(szSerial, tech.SerialNo, sizeof(tech.SerialNo));
    return Cp1251ToUtf8(szSerial);
}

std::string SerialLine(const TechParams& tech)
{
    return FormatText(rpt::kSerialLine, SerialText(tech).c_str());
}
