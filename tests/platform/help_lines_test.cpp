// The two-column help lines of the command-line programs.

#include <gtest/gtest.h>

#include "platform/HelpLines.h"

namespace {

struct HelpLineCase
{
    const char* pszName;
    const char* pszDescription;
    HelpColumns columns;
    const char* pszExpected;
};

TEST(HelpLinesTest, ColumnsWrapsAndWideNames)
{
    const HelpLineCase kCases[] = {
        // Padded to the column; further lines indented to it.
        {"--a N", "one\ntwo", {10, 0, 2}, "  --a N   one\n          two\n"},
        // Cyrillic letters are two bytes and one column each.
        {"--b ФАЙЛ", "x", {12, 0, 2}, "  --b ФАЙЛ  x\n"},
        // Too wide for the column: the gap behind it, or the wide column when that fits.
        {"--long-name", "x", {10, 0, 3}, "  --long-name   x\n"},
        {"--long-name", "x", {10, 16, 2}, "  --long-name   x\n"},
        {"--long-name", "x", {10, 14, 2}, "  --long-name  x\n"},
        // A description that starts with a line break starts below the name.
        {"--long-name", "\nx\ny", {6, 0, 2}, "  --long-name\n      x\n      y\n"},
        // No description: the name alone.
        {"fault FAULT", "", {6, 0, 2}, "  fault FAULT\n"},
        {"fault FAULT", nullptr, {6, 0, 2}, "  fault FAULT\n"},
    };
    for (const HelpLineCase& test : kCases)
    {
        std::string strHelp = "before\n";
        AppendHelpLine(strHelp, test.pszName, test.pszDescription, test.columns);
        EXPECT_EQ(strHelp, std::string("before\n") + test.pszExpected) << test.pszName;
    }
}

} // namespace
