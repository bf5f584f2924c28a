/*
 * Applies the edit-field rules by walking the UTF-8 text one code point at a time. Each index in a
 * returned EditFix therefore counts characters, not bytes, and an empty EditFix means the text
 * passes.
 */
#include "platform/TextRules.h"

#include "platform/Cp1251.h"

int TextLength(const std::string& strText)
{
    int nCount = 0;
    // Counts code points: "ая" is four bytes but two characters.
    for (size_t nPos = 0; nPos < strText.size(); ++nCount)
        NextUtf8CodePoint(strText, nPos);
    return nCount;
}

EditFix CutAtFirstNotIn(const std::string& strText, const std::u32string& strAllowed)
{
    int nIndex = 0;
    for (size_t nPos = 0; nPos < strText.size(); ++nIndex)
    {
        // nIndex counts the characters already passed, so "12a3" checked against digits is cut at
        // 2.
        if (strAllowed.find(NextUtf8CodePoint(strText, nPos)) == std::u32string::npos)
            return {EditFix::Truncate, nIndex};
    }
    return {};
}

namespace {

bool IsBlank(char32_t ch)
{
    return ch == U' ' || (ch >= U'\t' && ch <= U'\r') || ch == U'\u00a0';
}

bool IsControl(char32_t ch)
{
    return ch < 0x20 || (ch >= 0x7f && ch < 0xa0);
}

} // namespace

EditFix TrimBlanksRule(const std::string& strText)
{
    if (strText.empty())
        return {};
    size_t nPos = 0;
    // A leading blank is handled first, so in " x " index 0 is deleted before the trailing blank
    // is looked at.
    if (IsBlank(NextUtf8CodePoint(strText, nPos)))
        return {EditFix::DeleteChar, 0};
    int nLast = 0;
    char32_t chLast = 0;
    // Walks to the end to find the last code point; nLast ends as the character count, so the last
    // index is nLast - 1.
    for (nPos = 0; nPos < strText.size(); ++nLast)
        chLast = NextUtf8CodePoint(strText, nPos);
    if (IsBlank(chLast))
        return {EditFix::DeleteChar, nLast - 1};
    return {};
}

EditFix NoControlCharsRule(const std::string& strText)
{
    int nIndex = 0;
    char32_t chBefore = 0;
    for (size_t nPos = 0; nPos < strText.size(); ++nIndex)
    {
        const char32_t ch = NextUtf8CodePoint(strText, nPos);
        if (IsControl(ch))
        {
            // A tab or a line end parts words: it becomes a space, and the rest of a run
            // of them ("\r\n") goes, so the words keep one space between them.
            char32_t chAfter = U' '; // the first character after the run; the end counts as a blank
            // Skips the rest of the control run; if the run reaches the end of the text, chAfter
            // stays a space.
            for (size_t nNext = nPos; nNext < strText.size();)
            {
                chAfter = NextUtf8CodePoint(strText, nNext);
                if (!IsControl(chAfter))
                    break;
                chAfter = U' ';
            }
            // For "a\r\nb", '\r' is followed by the run's end at 'b', so it becomes a space; on
            // the next call '\n' follows that space and is deleted.
            if (nIndex == 0 || chBefore == U' ' || chAfter == U' ')
                return {EditFix::DeleteChar, nIndex};
            return {EditFix::ToSpace, nIndex};
        }
        chBefore = ch;
    }
    return {};
}

EditFix DigitsOnlyRule(const std::string& strText)
{
    return CutAtFirstNotIn(strText, U"0123456789");
}

EditFix MaxLengthRule(const std::string& strText, int nMax)
{
    // Lengths are compared in characters, so truncating at nMax keeps the first nMax characters.
    if (TextLength(strText) > nMax)
        return {EditFix::Truncate, nMax};
    return {};
}
