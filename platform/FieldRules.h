#pragma once
// The rules behind the numeric edit fields of every dialog, as functions over the
// field's text, so the dialogs only wire them to their widgets:
//   FilterIntEdit / FilterFloatEdit on every text change: the value to store and
//     the one character to delete, or where to cut the text;
//   CheckFieldRange when a dialog accepts its fields: the range check and message.
// Positions count characters (code points) of the UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/MessageHost.h"

struct EditFix
{
    enum Kind
    {
        None,
        DeleteChar, // delete the one character at nPos
        Truncate,   // keep the first nPos characters
        ToPoint,    // the character at nPos becomes '.'
        ToSpace,    // the character at nPos becomes ' '
    };
    Kind kind = None;
    int nPos = 0;
};

// The text after the fix.
std::string ApplyEditFix(const std::string& strText, const EditFix& fix);

// Leading digits after an optional sign (blanks before them skipped); 0 when there
// are none; clamped to the int range.
int FieldIntValue(const std::string& strText);
// Optional sign, digits, optional '.' and digits, optional exponent; reading stops at
// the first character that does not fit; 0 when nothing fits. The point is always '.'.
float FieldFloatValue(const std::string& strText);

// The text's value times 10^nDecimals, as typed: "1.005" with 3 decimals gives
// exactly 1005 (through binary floating point it would be 1004.999..., cut to 1004).
// Optional blanks and sign, digits, optional '.' and digits; reading stops at the first
// character that does not fit; digits beyond nDecimals are cut (toward zero); 0 when
// nothing fits; clamped to +-10^15.
long long FieldScaledValue(const std::string& strText, int nDecimals);

// nValue receives the value of the text as it is (before the fix). Deletes the first
// character not in strAllowed, or a '-' anywhere but first; else cuts a text longer
// than nMaxLen (-1: no limit).
EditFix FilterIntEdit(const std::string& strText, int& nValue, const std::string& strAllowed, int nMaxLen);
// As above for decimals: also deletes a second '.'; else cuts the decimals beyond
// nMaxDecimals (-1: no limit). Where '.' is allowed and ',' is not, a comma (the
// separator an operator in a Russian locale types) becomes the point; a comma after the
// point is a second separator and is deleted.
EditFix FilterFloatEdit(const std::string& strText, float& fValue, const std::string& strAllowed, int nMaxDecimals);

// Decimal: fMin <= value <= fMax. Integer: the limits cut toward zero, the leading
// digits compared.
bool IsFieldInRange(const std::string& strText, float fMin, float fMax, bool bDecimal);
// "Значение поля "<name>" должно находиться в пределах <min> - <max>!" with whole
// limits for an integer field, six decimals for a decimal one.
std::string FieldRangeMessage(const std::string& strName, float fMin, float fMax, bool bDecimal);
// In range: true. Else the message above (caption "Контроль значений", information
// icon) and false; the field keeps its text.
bool CheckFieldRange(IMessageHost& host, const std::string& strText, const std::string& strName, float fMin, float fMax,
                     bool bDecimal);
// A decimal field whose value is kept as an integer of nDecimals places
// (FieldScaledValue): that exact integer is compared with the limits, so what passes is
// what is stored. Single precision would let 10000000.5 pass a limit of 10000000.
bool IsScaledFieldInRange(const std::string& strText, int nDecimals, float fMin, float fMax);
// Digits after the point beyond nDecimals, other than trailing zeros: a value the field
// cannot hold ("7.25" in a field of tenths).
bool HasExtraDecimals(const std::string& strText, int nDecimals);
// "Значение поля "<name>" должно быть кратно 0.1!" (0.001 for three decimals).
std::string FieldStepMessage(const std::string& strName, int nDecimals);
// As CheckFieldRange for such a field, with the decimal range message. A value with
// more decimals than the field holds is refused first with the step message: it is
// neither cut nor rounded, so what is written is what the field shows.
bool CheckScaledFieldRange(IMessageHost& host, const std::string& strText, const std::string& strName, int nDecimals,
                           float fMin, float fMax);

// Reverses the byte order in place (an IPv4 address between network order and the
// order the address field keeps); returns pBuffer.
void* ReverseBytes(void* pBuffer, size_t nLength);
