/*
 * Lays out help lines in two columns. Name widths are counted in UTF-8 characters, so non-ASCII
 * names line up as well. Each description line after the first is indented to the normal column.
 */
#include "platform/HelpLines.h"

#include <string_view>

namespace {

// Counts the bytes that are not continuation bytes (10xxxxxx), which gives the number of code
// points: the two-byte letter "é" counts as 1.
size_t Width(std::string_view text)
{
    size_t nWidth = 0;
    for (char ch : text)
        nWidth += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    return nWidth;
}

} // namespace

void AppendHelpLine(std::string& strHelp, const std::string& strName, const char* pszDescription,
                    const HelpColumns& columns)
{
    std::string strLine = "  " + strName;
    std::string_view text = pszDescription != nullptr ? pszDescription : "";
    if (!text.empty() && text.front() == '\n')
    {
        strHelp += strLine + '\n';
        // After the name stands alone, the description line starts from width 0 and so begins
        // exactly at nColumn.
        strLine.clear();
        text.remove_prefix(1);
    }
    if (text.empty())
    {
        if (!strLine.empty())
            strHelp += strLine + '\n';
        return;
    }
    const size_t nWidth = Width(strLine);
    size_t nStart = columns.nColumn;
    // Example: nColumn 20, nGap 2, a line "  --long-option-name" of width 20: 22 > 20, so the
    // start moves to nWideColumn if that is at least 22, else to 22 itself (this is where
    // nWideColumn 0 leads).
    if (nWidth + columns.nGap > nStart)
        nStart = columns.nWideColumn >= nWidth + columns.nGap ? columns.nWideColumn : nWidth + columns.nGap;
    strLine.append(nStart - nWidth, ' ');
    for (bool bFirst = true; !text.empty(); bFirst = false)
    {
        const size_t nEnd = text.find('\n');
        // Lines after the first are indented to nColumn, not to the shifted start of the first
        // line.
        if (!bFirst)
            strLine.append(columns.nColumn, ' ');
        strLine.append(text.substr(0, nEnd));
        strLine += '\n';
        // A final line without '\n' ends the loop by using up the whole text.
        text.remove_prefix(nEnd == std::string_view::npos ? text.size() : nEnd + 1);
    }
    strHelp += strLine;
}
