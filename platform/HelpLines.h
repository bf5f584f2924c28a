#pragma once
// The help texts of the command-line programs: each option or command and what it does,
// in two columns.

#include <string>

struct HelpColumns
{
    size_t nColumn = 0;     // where the description starts
    size_t nWideColumn = 0; // where it starts behind a name too wide for nColumn (0: nGap behind it)
    size_t nGap = 2;        // the least room between a name and its description
};

// Appends "  NAME  DESCRIPTION\n" with the description's further lines ('\n' apart)
// indented to the column. A description that starts with '\n' starts on the line after
// the name; without one the name stands alone. Widths count UTF-8 characters.
void AppendHelpLine(std::string& strHelp, const std::string& strName, const char* pszDescription,
                    const HelpColumns& columns);
