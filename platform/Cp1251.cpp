/*
 * Converts text one character at a time: UTF-8 is decoded to code points and each code point
 * becomes one cp1251 byte, and the reverse. ASCII maps to itself and 0xC0..0xFF to a run of 64
 * consecutive letters. The 64 bytes between go through one table, searched in both directions.
 */
#include "platform/Cp1251.h"

#include <cstdint>

namespace {

// Unicode of the cp1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char32_t ByteToUnicode(uint8_t nByte)
{
    if (nByte < 0x80)
        return nByte;
    // Example: 0xC0 gives U+0410 and 0xFF gives U+044F.
    if (nByte >= 0xC0)
        return 0x0410 + (nByte - 0xC0);
    return kHighHalf[nByte - 0x80];
}

// 0 when the character has no cp1251 form.
uint8_t UnicodeToByte(char32_t ch)
{
    if (ch < 0x80)
        return static_cast<uint8_t>(ch);
    if (ch >= 0x0410 && ch <= 0x044F)
        return static_cast<uint8_t>(0xC0 + (ch - 0x0410));
    // This is a linear search of the 64 table entries. A code point found nowhere returns 0, which
    // Utf8ToCp1251 tells apart from U+0000 by checking the code point itself.
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] == ch)
            return static_cast<uint8_t>(0x80 + i);
    return 0;
}

} // namespace

void AppendUtf8(std::string& str, char32_t ch)
{
    if (ch < 0x80)
    {
        str += static_cast<char>(ch);
    }
    else if (ch < 0x800)
    {
        // Two bytes hold 11 bits: U+0410 gives 0xD0 0x90.
        str += static_cast<char>(0xC0 | (ch >> 6));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    }
    else if (ch < 0x10000)
    {
        str += static_cast<char>(0xE0 | (ch >> 12));
        str += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    }
    else
    {
        str += static_cast<char>(0xF0 | (ch >> 18));
        str += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// A broken sequence consumes one byte only, so the next character is still read.
char32_t NextUtf8CodePoint(std::string_view str, size_t& nPos)
{
    // The caller must keep nPos below the text size, because str[nPos] is read without a check.
    const uint8_t nLead = static_cast<uint8_t>(str[nPos]);
    int nTail = 0;
    char32_t ch = 0;
    char32_t nMin = 0;
    if (nLead < 0x80)
    {
        ++nPos;
        return nLead;
    }
    if ((nLead & 0xE0) == 0xC0)
    {
        nTail = 1;
        ch = nLead & 0x1F;
        nMin = 0x80;
    }
    else if ((nLead & 0xF0) == 0xE0)
    {
        nTail = 2;
        ch = nLead & 0x0F;
        nMin = 0x800;
    }
    else if ((nLead & 0xF8) == 0xF0)
    {
        nTail = 3;
        ch = nLead & 0x07;
        nMin = 0x10000;
    }
    else
    {
        ++nPos;
        return 0xFFFD;
    }
    // The lead byte at nPos needs nTail more bytes, the last of them at nPos + nTail.
    if (nPos + nTail >= str.size()) // cut short by the end of the text
    {
        ++nPos;
        return 0xFFFD;
    }
    for (int i = 1; i <= nTail; ++i)
    {
        const uint8_t nByte = static_cast<uint8_t>(str[nPos + i]);
        if ((nByte & 0xC0) != 0x80)
        {
            ++nPos;
            return 0xFFFD;
        }
        ch = (ch << 6) | (nByte & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 minimum), values past U+10FFFF
    // and UTF-16 surrogates.
    if (ch < nMin || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    {
        ++nPos;
        return 0xFFFD;
    }
    nPos += nTail + 1;
    return ch;
}

std::string Utf8ToCp1251(std::string_view strUtf8)
{
    std::string strOut;
    strOut.reserve(strUtf8.size());
    size_t nPos = 0;
    while (nPos < strUtf8.size())
    {
        const char32_t ch = NextUtf8CodePoint(strUtf8, nPos);
        const uint8_t nByte = UnicodeToByte(ch);
        // Each code point gives exactly one byte, so the output is never longer than the input and
        // the reserve above is enough.
        strOut += (nByte != 0 || ch == 0) ? static_cast<char>(nByte) : '?';
    }
    return strOut;
}

std::string Cp1251ToUtf8(std::string_view strCp1251)
{
    std::string strOut;
    strOut.reserve(strCp1251.size() * 2);
    // Every byte maps, so no input is lost; a zero byte stays a zero byte.
    for (char c : strCp1251)
        AppendUtf8(strOut, ByteToUnicode(static_cast<uint8_t>(c)));
    return strOut;
}
