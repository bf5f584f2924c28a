/*
 * Each rule takes the whole text of an edit field and returns the first EditFix that brings it
 * nearer to the field's rule, or an empty EditFix when the text already passes. Checks are
 * chained: a later check runs only while the earlier ones returned None. The number and address
 * rules trim blanks and check character classes before length, so a pasted text is trimmed before
 * it is cut. IsDottedIpv4 judges a finished address, while IpAddressRule only limits what may be
 * typed.
 */
#include "nodes/NodeFieldRules.h"

#include "platform/Cp1251.h"
#include "platform/TextRules.h"

namespace {

bool HasCp1251Form(char32_t ch)
{
    // '?' is what Utf8ToCp1251 gives for a character it cannot map, so the round trip below cannot
    // tell it apart and it is accepted outright.
    if (ch == U'?')
        return true;
    std::string strUtf8;
    AppendUtf8(strUtf8, ch);
    return Utf8ToCp1251(strUtf8) != "?";
}

} // namespace

EditFix NodeTextRule(const std::string& strText)
{
    // A line end pasted into a name would go into the file and make its tree row tall.
    EditFix fix = NoControlCharsRule(strText);
    if (fix.kind == EditFix::None)
        fix = MaxLengthRule(strText, kNodeTextMax);
    if (fix.kind != EditFix::None)
        return fix;
    // nIndex counts code points as NextUtf8CodePoint reads them, a broken byte counting as one,
    // which matches how ApplyEditFix turns a position back into a byte offset.
    int nIndex = 0;
    for (size_t nPos = 0; nPos < strText.size(); ++nIndex)
    {
        if (!HasCp1251Form(NextUtf8CodePoint(strText, nPos)))
            return {EditFix::DeleteChar, nIndex};
    }
    return {};
}

EditFix PhoneRule(const std::string& strText)
{
    EditFix fix = TrimBlanksRule(strText);
    if (fix.kind == EditFix::None)
        fix = MaxLengthRule(strText, kNodeTextMax);
    if (fix.kind != EditFix::None)
        return fix;
    return CutAtFirstNotIn(strText, U"0123456789,wW+");
}

EditFix NetNumberRule(const std::string& strText)
{
    EditFix fix = TrimBlanksRule(strText);
    if (fix.kind == EditFix::None)
        fix = DigitsOnlyRule(strText);
    if (fix.kind != EditFix::None)
        return fix;
    // A value above 255 loses its last character: "256" gives DeleteChar at index 2, leaving "25".
    // FieldIntValue caps long runs of digits, so the comparison cannot overflow.
    if (FieldIntValue(strText) > 255)
        return {EditFix::DeleteChar, TextLength(strText) - 1};
    return MaxLengthRule(strText, kNodeTextMax);
}

EditFix PortRule(const std::string& strText)
{
    EditFix fix = TrimBlanksRule(strText);
    if (fix.kind == EditFix::None)
        fix = DigitsOnlyRule(strText);
    if (fix.kind != EditFix::None)
        return fix;
    return MaxLengthRule(strText, kNodeTextMax);
}

EditFix IpAddressRule(const std::string& strText)
{
    EditFix fix = TrimBlanksRule(strText);
    if (fix.kind == EditFix::None)
        fix = CutAtFirstNotIn(strText, U"0123456789.");
    if (fix.kind != EditFix::None)
        return fix;
    return MaxLengthRule(strText, 15);
}

bool IsDottedIpv4(const std::string& strText)
{
    int nParts = 0;
    size_t nPos = 0;
    for (;;)
    {
        const size_t nStart = nPos;
        int nValue = 0;
        // Each group takes one to three digits, so "1234.0.0.1" fails when its fourth digit stands
        // where a dot must be.
        while (nPos < strText.size() && strText[nPos] >= '0' && strText[nPos] <= '9' && nPos - nStart < 3)
            nValue = nValue * 10 + (strText[nPos++] - '0');
        const size_t nDigits = nPos - nStart;
        // Refuses an empty group ("1..2.3"), a value such as 256 and a leading zero such as "01";
        // a lone "0" passes.
        if (nDigits == 0 || nValue > 255 || (nDigits > 1 && strText[nStart] == '0'))
            return false;
        if (++nParts == 4)
            return nPos == strText.size();
        if (nPos >= strText.size() || strText[nPos] != '.')
            return false;
        ++nPos;
    }
}
