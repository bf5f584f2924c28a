#pragma once
// The small pieces every report body is made of: cells, rows, numbers and dates.
// Numbers are written without the process locale (a point, no grouping), whatever
// locale the window toolkit has switched the program to.

#include <string>

#include "device/DeviceRecords.h"

// Same digits as printf's "%.Nf" in the classic locale.
std::string FixedText(double dValue, int nDecimals);

void AppendDataCell(std::string& strOut, const std::string& strText); // <TD>
void AppendHeadCell(std::string& strOut, const std::string& strText); // <TH> of totals rows
void AppendNameCell(std::string& strOut, const char* pszName);        // column name
void AppendFlagCell(std::string& strOut, bool bSet);

// The serial number: at most 8 characters, ending at the first zero byte (UTF-8).
std::string SerialText(const TechParams& tech);
std::string SerialLine(const TechParams& tech);
