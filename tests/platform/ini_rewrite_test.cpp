// Settings files in layouts QSettings reads but does not write itself: a value already
// in such a file is rewritten where it stands and reads back.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/IniProfile.h"
#include "tests/support/TempDir.h"

TEST(IniRewrite, ExistingValueInAnyLayoutIsReplacedWhereItStands)
{
    struct Case
    {
        const char* pszBefore;
        const char* pszAfter; // the whole file after writing Settings/CommPort/Device1=b
    };
    const Case cases[] = {
        // The group named in the header holds part of the key.
        {"[Settings\\CommPort]\nDevice1=a\n", "[Settings\\CommPort]\nDevice1=b\n"},
        // The whole key in the top-level section, before any header.
        {"Settings\\CommPort\\Device1=a\n[Other]\nx=1\n", "Settings\\CommPort\\Device1=b\n[Other]\nx=1\n"},
        {"[General]\nSettings\\CommPort\\Device1=a\n", "[General]\nSettings\\CommPort\\Device1=b\n"},
        // Old Mac line ends and a stray CR before CR LF end lines, as QSettings reads them.
        {"[Settings]\rCommPort\\Device1=a\rx=1\r", "[Settings]\nCommPort\\Device1=b\nx=1\n"},
        {"[Settings]\r\r\nCommPort\\Device1=a\r\r\n", "[Settings]\n\nCommPort\\Device1=b\n\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszBefore);
        CTempDir dir{"kvelmar-ini"};
        const std::string strPath = dir.Path() + "/Kvelmar.conf";
        std::ofstream(strPath, std::ios::binary) << c.pszBefore;
        CIniProfile profile("Kvelmar", strPath);
        EXPECT_EQ(profile.GetString("Settings/CommPort", "Device1", ""), "a");
        ASSERT_TRUE(profile.WriteString("Settings/CommPort", "Device1", "b"));

        std::ifstream file(strPath, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.pszAfter);
        EXPECT_EQ(CIniProfile("Kvelmar", strPath).GetString("Settings/CommPort", "Device1", ""), "b");
    }
}
