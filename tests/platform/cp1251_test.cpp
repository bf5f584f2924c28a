/*
 * Checks the cp1251 converters in both directions. Each single byte is compared with the system
 * iconv table and must convert back to itself. Sample texts cover ordinary text, characters cp1251
 * cannot hold, broken UTF-8 and an embedded zero.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/Cp1251.h"

namespace {

// glibc's own table is the independent reference for every assigned byte.
std::string IconvToUtf8(const std::string& strCp1251)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string strIn = strCp1251;
    // Each cp1251 byte is one character, and no UTF-8 character takes more than four bytes, so
    // this buffer always has room.
    std::string strOut(strIn.size() * 4, '\0');
    char* pIn = strIn.data();
    char* pOut = strOut.data();
    size_t nIn = strIn.size();
    size_t nOut = strOut.size();
    EXPECT_NE(iconv(cd, &pIn, &nIn, &pOut, &nOut), static_cast<size_t>(-1));
    iconv_close(cd);
    // nOut is the room iconv left unused, so this keeps only what it wrote: one byte in, two
    // written, leaves a two-byte result.
    strOut.resize(strOut.size() - nOut);
    return strOut;
}

} // namespace

TEST(Cp1251, EveryAssignedByteMatchesTheSystemTableAndRoundTrips)
{
    // Byte 0 is left out here; the embedded-zero case below covers it.
    for (int n = 1; n < 256; ++n)
    {
        const std::string strByte(1, static_cast<char>(n));
        const std::string strUtf8 = Cp1251ToUtf8(strByte);
        if (n != 0x98) // unassigned in cp1251
        {
            EXPECT_EQ(strUtf8, IconvToUtf8(strByte)) << "byte " << n;
        }
        // The round trip is asserted for 0x98 as well, so whatever Cp1251ToUtf8 gives for it must
        // convert back to that byte.
        EXPECT_EQ(Utf8ToCp1251(strUtf8), strByte) << "byte " << n;
    }
}

TEST(Cp1251, RussianTextsAndCharactersWithoutACp1251Form)
{
    struct Case
    {
        std::string strUtf8;
        std::string strCp1251;
    };
    // Each unconvertible or broken character becomes one '?', whatever its UTF-8 length.
    const Case cases[] = {
        {"Ошибка", "\xCE\xF8\xE8\xE1\xEA\xE0"},
        {"Ёё №5 «€»", "\xA8\xB8 \xB9"
                      "5 \xAB\x88\xBB"},
        {"日本", "??"},  // no cp1251 form
        {"a\xD0", "a?"}, // sequence cut short by the end
        {"\xD0"
         "b",
         "?b"},                      // lead byte without its tail
        {"\xF0\x9F\x98\x80x", "?x"}, // four-byte character is one '?'
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToCp1251(c.strUtf8), c.strCp1251) << c.strUtf8;
    EXPECT_EQ(Cp1251ToUtf8("\xCE\xF8\xE8\xE1\xEA\xE0"), "Ошибка");
}
