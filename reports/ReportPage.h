#pragma once
// The page every report is shown in: a fixed template Excel also reads, the body,
// and the closing tags. Bodies are built as UTF-8; the finished page is code page
// 1251 bytes, the page's own encoding, and goes to disk unchanged.

#include <string>

// The 63 template lines in UTF-8, placeholders unreplaced (1791 bytes in cp1251).
const std::string& ReportPageTemplate();

// Template with "##ORIENTATION##" and "##SCALE##" replaced, the body, the closing text;
// converted to cp1251 once, here.
std::string ComposeReportPage(const std::string& strBodyUtf8, bool bLandscape, const std::string& strScale);
