/*
 * Reads, filters and checks the text of numeric edit fields. The filters return an EditFix that
 * names a character position, counted in code points as Decode and NextUtf8CodePoint see them;
 * ApplyEditFix turns that position back into bytes with ByteOffset and edits the text. The
 * Field*Value readers take the leading number the same forgiving way: blanks, sign, digits, point.
 * The Check functions compare the value with limits and, on failure, show a message built by
 * FillRangeText.
 */
#include "platform/FieldRules.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/Cp1251.h"
#include "platform/PlatformTexts.h"

namespace {

std::u32string Decode(std::string_view str)
{
    std::u32string strOut;
    size_t nPos = 0;
    while (nPos < str.size())
        strOut += NextUtf8CodePoint(str, nPos);
    return strOut;
}

// Byte offset of character nChar (the text's end when past it).
size_t ByteOffset(const std::string& str, int nChar)
{
    size_t nPos = 0;
    // Example: in "аb", where the first letter takes two bytes, character 1 starts at byte 2.
    for (int i = 0; i < nChar && nPos < str.size(); ++i)
        NextUtf8CodePoint(str, nPos);
    return nPos;
}

size_t SkipBlanks(const std::string& str)
{
    size_t nPos = 0;
    // isspace looks at single bytes, so a multi-byte blank such as U+00A0 is not skipped.
    while (nPos < str.size() && std::isspace(static_cast<unsigned char>(str[nPos])))
        ++nPos;
    return nPos;
}

size_t SkipDigits(const std::string& str, size_t nPos)
{
    while (nPos < str.size() && str[nPos] >= '0' && str[nPos] <= '9')
        ++nPos;
    return nPos;
}

// The point is '.' whatever locale the window has set.
locale_t CLocale()
{
    // The locale is made once, on the first call, and never freed; strtof_l below reads with it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

std::string FormatLimit(float fValue, bool bDecimal)
{
    char szBuffer[64];
    std::to_chars_result result;
    if (bDecimal)
        result = std::to_chars(szBuffer, szBuffer + sizeof(szBuffer), static_cast<double>(fValue),
                               std::chars_format::fixed, 6);
    else
        result = std::to_chars(szBuffer, szBuffer + sizeof(szBuffer), static_cast<int>(fValue));
    return std::string(szBuffer, result.ptr);
}

// Fills the %s and the two number slots of a range text in order; the field name is
// inserted as text, never read as a format.
std::string FillRangeText(const char* pszFormat, const std::string& strName, const std::string& strMin,
                          const std::string& strMax)
{
    const std::string strValues[3] = {strName, strMin, strMax};
    std::string strOut;
    int nNext = 0;
    for (const char* p = pszFormat; *p != '\0'; ++p)
    {
        // Only the first three slots are filled, from strValues in order; any later slot stays as
        // written.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 'f') && nNext < 3)
        {
            strOut += strValues[nNext++];
            ++p;
        }
        else
        {
            strOut += *p;
        }
    }
    return strOut;
}

} // namespace

std::string ApplyEditFix(const std::string& strText, const EditFix& fix)
{
    // A position past the end gives the text's length, so DeleteChar then removes nothing and
    // Truncate keeps the whole text.
    const size_t nBegin = ByteOffset(strText, fix.nPos);
    switch (fix.kind)
    {
    case EditFix::DeleteChar:
    {
        size_t nEnd = nBegin;
        if (nEnd < strText.size())
            NextUtf8CodePoint(strText, nEnd);
        // Removes exactly one character, with all of its bytes.
        return strText.substr(0, nBegin) + strText.substr(nEnd);
    }
    case EditFix::Truncate:
        return strText.substr(0, nBegin);
    case EditFix::ToPoint:
    case EditFix::ToSpace:
    {
        size_t nEnd = nBegin;
        // There is nothing to replace at or past the end.
        if (nEnd >= strText.size())
            return strText;
        NextUtf8CodePoint(strText, nEnd);
        return strText.substr(0, nBegin) + (fix.kind == EditFix::ToPoint ? "." : " ") + strText.substr(nEnd);
    }
    case EditFix::None:
        break;
    }
    return strText;
}

int FieldIntValue(const std::string& strText)
{
    size_t nPos = SkipBlanks(strText);
    bool bNegative = false;
    if (nPos < strText.size() && (strText[nPos] == '-' || strText[nPos] == '+'))
        bNegative = strText[nPos++] == '-';
    long long nValue = 0;
    for (; nPos < strText.size() && strText[nPos] >= '0' && strText[nPos] <= '9'; ++nPos)
        nValue = std::min<long long>(nValue * 10 + (strText[nPos] - '0'), 1LL + INT_MAX);
    nValue = bNegative ? -nValue : nValue;
    return static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX));
}

long long FieldScaledValue(const std::string& strText, int nDecimals)
{
    constexpr long long kLimit = 1000000000000000LL;
    size_t nPos = SkipBlanks(strText);
    bool bNegative = false;
    if (nPos < strText.size() && (strText[nPos] == '-' || strText[nPos] == '+'))
        bNegative = strText[nPos++] == '-';
    long long nValue = 0;
    // The magnitude is capped at 10^15 instead of overflowing.
    for (; nPos < strText.size() && strText[nPos] >= '0' && strText[nPos] <= '9'; ++nPos)
        nValue = std::min(nValue * 10 + (strText[nPos] - '0'), kLimit);
    int nTaken = 0;
    if (nPos < strText.size() && strText[nPos] == '.')
    {
        // Decimals past nDecimals are dropped, not rounded: with 2 decimals, "1.239" gives 123.
        for (++nPos; nTaken < nDecimals && nPos < strText.size() && strText[nPos] >= '0' && strText[nPos] <= '9';
             ++nPos, ++nTaken)
            nValue = std::min(nValue * 10 + (strText[nPos] - '0'), kLimit);
    }
    // Pads the missing places: with 2 decimals, "1.2" gives 120 and "5" gives 500.
    for (; nTaken < nDecimals; ++nTaken)
        nValue = std::min(nValue * 10, kLimit);
    return bNegative ? -nValue : nValue;
}

float FieldFloatValue(const std::string& strText)
{
    // Take the longest prefix of the decimal form, then convert just that: nothing
    // beyond it (hexadecimal, "inf", a comma) may change the value.
    const size_t nStart = SkipBlanks(strText);
    size_t nPos = nStart;
    if (nPos < strText.size() && (strText[nPos] == '-' || strText[nPos] == '+'))
        ++nPos;
    const size_t nIntEnd = SkipDigits(strText, nPos);
    size_t nEnd = nIntEnd;
    bool bDigits = nIntEnd > nPos;
    if (nEnd < strText.size() && strText[nEnd] == '.')
    {
        const size_t nFracEnd = SkipDigits(strText, nEnd + 1);
        bDigits = bDigits || nFracEnd > nEnd + 1;
        nEnd = nFracEnd;
    }
    // A sign or point alone, as in "-.", gives 0.
    if (!bDigits)
        return 0.0f;
    if (nEnd < strText.size() && (strText[nEnd] == 'e' || strText[nEnd] == 'E'))
    {
        size_t nExp = nEnd + 1;
        if (nExp < strText.size() && (strText[nExp] == '-' || strText[nExp] == '+'))
            ++nExp;
        const size_t nExpEnd = SkipDigits(strText, nExp);
        // An 'e' with no digits after it is left out, so "1e" reads as 1.
        if (nExpEnd > nExp)
            nEnd = nExpEnd;
    }
    const std::string strNumber = strText.substr(nStart, nEnd - nStart);
    return strtof_l(strNumber.c_str(), nullptr, CLocale());
}

EditFix FilterIntEdit(const std::string& strText, int& nValue, const std::string& strAllowed, int nMaxLen)
{
    // nValue is read from the text as it stands, before any character is refused.
    nValue = FieldIntValue(strText);
    const std::u32string strChars = Decode(strText);
    const std::u32string strOk = Decode(strAllowed);
    for (size_t i = 0; i < strChars.size(); ++i)
    {
        const char32_t ch = strChars[i];
        // '-' passes only at index 0 and only when strAllowed lists it; only the first bad
        // character is reported.
        if (strOk.find(ch) == std::u32string::npos || (ch == '-' && i != 0))
            return {EditFix::DeleteChar, static_cast<int>(i)};
    }
    // The length limit counts code points; a negative nMaxLen means no limit.
    if (nMaxLen >= 0 && strChars.size() > static_cast<size_t>(nMaxLen))
        return {EditFix::Truncate, nMaxLen};
    return {};
}

EditFix FilterFloatEdit(const std::string& strText, float& fValue, const std::string& strAllowed, int nMaxDecimals)
{
    fValue = FieldFloatValue(strText);
    const std::u32string strChars = Decode(strText);
    const std::u32string strOk = Decode(strAllowed);
    // When the allowed set has a point but no comma, a comma typed before any point becomes a
    // point; a comma after a point is then refused like any other character not allowed.
    const bool bCommaIsPoint = strOk.find(U'.') != std::u32string::npos && strOk.find(U',') == std::u32string::npos;
    bool bPoint = false;
    for (size_t i = 0; i < strChars.size(); ++i)
    {
        const char32_t ch = strChars[i];
        if (ch == ',' && bCommaIsPoint && !bPoint)
            return {EditFix::ToPoint, static_cast<int>(i)};
        if (strOk.find(ch) == std::u32string::npos || (ch == '-' && i != 0) || (ch == '.' && bPoint))
            return {EditFix::DeleteChar, static_cast<int>(i)};
        // Once a point is seen, a second point is refused.
        bPoint = bPoint || ch == '.';
    }
    const size_t nPoint = strChars.find(U'.');
    // Example: "3.14159" with 2 decimals gives Truncate at 1 + 2 + 1 = 4, leaving "3.14".
    if (nMaxDecimals >= 0 && nPoint != std::u32string::npos &&
        strChars.size() - nPoint - 1 > static_cast<size_t>(nMaxDecimals))
        return {EditFix::Truncate, static_cast<int>(nPoint) + nMaxDecimals + 1};
    return {};
}

bool IsFieldInRange(const std::string& strText, float fMin, float fMax, bool bDecimal)
{
    if (bDecimal)
    {
        const float fValue = FieldFloatValue(strText);
        return fMin <= fValue && fValue <= fMax;
    }
    const int nValue = FieldIntValue(strText);
    // Integer limits are cut toward zero, as FormatLimit prints them.
    return static_cast<int>(fMin) <= nValue && nValue <= static_cast<int>(fMax);
}

std::string FieldRangeMessage(const std::string& strName, float fMin, float fMax, bool bDecimal)
{
    return FillRangeText(bDecimal ? platform_text::kFloatRangeFormat : platform_text::kIntRangeFormat, strName,
                         FormatLimit(fMin, bDecimal), FormatLimit(fMax, bDecimal));
}

bool CheckFieldRange(IMessageHost& host, const std::string& strText, const std::string& strName, float fMin, float fMax,
                     bool bDecimal)
{
    if (IsFieldInRange(strText, fMin, fMax, bDecimal))
        return true;
    host.MessageBox(FieldRangeMessage(strName, fMin, fMax, bDecimal), platform_text::kCaptionValueCheck,
                    MsgIcon::Information);
    return false;
}

bool IsScaledFieldInRange(const std::string& strText, int nDecimals, float fMin, float fMax)
{
    // Compares whole scaled numbers, so float error in the limits does not decide the result: with
    // 2 decimals, a limit of 0.1 becomes llround(10.0000001) = 10, and "0.1" reads as 10.
    double dScale = 1;
    for (int i = 0; i < nDecimals; ++i)
        dScale *= 10;
    const long long nValue = FieldScaledValue(strText, nDecimals);
    return std::llround(static_cast<double>(fMin) * dScale) <= nValue &&
           nValue <= std::llround(static_cast<double>(fMax) * dScale);
}

bool HasExtraDecimals(const std::string& strText, int nDecimals)
{
    // The same reading as FieldScaledValue: blanks, sign, digits, point, digits.
    size_t nPos = SkipBlanks(strText);
    if (nPos < strText.size() && (strText[nPos] == '-' || strText[nPos] == '+'))
        ++nPos;
    nPos = SkipDigits(strText, nPos);
    if (nPos >= strText.size() || strText[nPos] != '.')
        return false;
    const size_t nFirst = nPos + 1;
    const size_t nEnd = SkipDigits(strText, nFirst);
    // Digits past the allowed places count only when they are not zero: with 2 decimals, "1.250"
    // passes and "1.251" does not.
    for (size_t i = nFirst + static_cast<size_t>(std::max(nDecimals, 0)); i < nEnd; ++i)
        if (strText[i] != '0')
            return true;
    return false;
}

std::string FieldStepMessage(const std::string& strName, int nDecimals)
{
    std::string strStep = "1";
    // With 3 decimals the step is "0.001". It fills the first number slot, and the second slot
    // stays empty.
    if (nDecimals > 0)
        strStep = "0." + std::string(static_cast<size_t>(nDecimals - 1), '0') + "1";
    return FillRangeText(platform_text::kFloatStepFormat, strName, strStep, std::string());
}

bool CheckScaledFieldRange(IMessageHost& host, const std::string& strText, const std::string& strName, int nDecimals,
                           float fMin, float fMax)
{
    // The step is checked first, so a text with too many places gets the step message rather than
    // the range one.
    if (HasExtraDecimals(strText, nDecimals))
    {
        host.MessageBox(FieldStepMessage(strName, nDecimals), platform_text::kCaptionValueCheck, MsgIcon::Information);
        return false;
    }
    if (IsScaledFieldInRange(strText, nDecimals, fMin, fMax))
        return true;
    host.MessageBox(FieldRangeMessage(strName, fMin, fMax, true), platform_text::kCaptionValueCheck,
                    MsgIcon::Information);
    return false;
}

void* ReverseBytes(void* pBuffer, size_t nLength)
{
    uint8_t* pBytes = static_cast<uint8_t*>(pBuffer);
    // Reverses the bytes in place and returns the same pointer, so the call can swap the byte
    // order of a value inside an expression.
    std::reverse(pBytes, pBytes + nLength);
    return pBuffer;
}
