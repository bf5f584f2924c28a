#include <gtest/gtest.h>

#include <string>

#include "platform/FormatText.h"

// Arguments are read twice (once to measure, once to write): every length must come out
// whole and with the same arguments, including those past any small fixed buffer.
TEST(FormatText, WritesTheWholeTextAtEveryLength)
{
    for (const size_t nLength : {0u, 1u, 255u, 256u, 257u, 1023u, 1024u, 1025u, 70000u})
    {
        const std::string strArg(nLength, 'x');
        EXPECT_EQ(FormatText("[%s|%d]", strArg.c_str(), 42), "[" + strArg + "|42]") << nLength;
        EXPECT_EQ(FormatText("%s", strArg.c_str()), strArg) << nLength;
    }
}

TEST(FormatText, KeepsUtf8TextsAndNumbersAsPrintfWritesThem)
{
    EXPECT_EQ(FormatText("не удалось открыть историю %s: %s", "/tmp/история.db", "нет доступа"),
              "не удалось открыть историю /tmp/история.db: нет доступа");
    EXPECT_EQ(FormatText("%02d:%02d.%03d %.2X %5.1f%%", 7, 5, 9, 0xAB, 12.5), "07:05.009 AB  12.5%");
}
