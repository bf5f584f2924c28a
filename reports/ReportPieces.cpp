#include "reports/ReportPieces.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Cp1251.h"
#include "reports/ReportTexts.h"

std::string FormatText(const char* pszFormat, ...)
{
    char szBuf[256];
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    const int nLen = std::vsnprintf(szBuf, sizeof(szBuf), pszFormat, args);
    va_end(args);
    std::string strOut;
    if (nLen < 0)
    {
        va_end(copy);
        return strOut;
    }
    if (static_cast<size_t>(nLen) < sizeof(szBuf))
    {
        strOut.assign(szBuf, static_cast<size_t>(nLen));
    }
    else
    {
        std::vector<char> big(static_cast<size_t>(nLen) + 1);
        std::vsnprintf(big.data(), big.size(), pszFormat, copy);
        strOut.assign(big.data(), static_cast<size_t>(nLen));
    }
    va_end(copy);
    return strOut;
}

std::string FixedText(double dValue, int nDecimals)
{
    char szBuf[400];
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
    char szSerial[sizeof(tech.SerialNo) + 1] = {};
    std::memcpy(szSerial, tech.SerialNo, sizeof(tech.SerialNo));
    return Cp1251ToUtf8(szSerial);
}

std::string SerialLine(const TechParams& tech)
{
    return FormatText(rpt::kSerialLine, SerialText(tech).c_str());
}
