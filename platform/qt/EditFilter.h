#pragma once
// The numeric field rules wired to line edits: the typing filters run on every edit
// the user makes, the range check when a dialog accepts its fields.

#include <QLineEdit>
#include <string>

// Digits (and what else strAllowed holds), a '-' only first, at most nMaxLen characters
// (-1: no limit). Only the user's typing is filtered: a value the dialog puts into the
// field is shown as it is.
void WireIntFilter(QLineEdit* pEdit, const std::string& strAllowed, int nMaxLen);
// As above for decimals: one '.', at most nMaxDecimals typed after it (-1: no limit); a
// comma typed or pasted becomes the point. Pasted decimals beyond the limit stay for the
// dialog's check (CheckScaledEditRange) to refuse.
void WireFloatFilter(QLineEdit* pEdit, const std::string& strAllowed, int nMaxDecimals);

// The range check of the field with its message (owned by the edit's window); on
// failure the field keeps its text and takes the focus.
bool CheckEditRange(QLineEdit* pEdit, const std::string& strName, float fMin, float fMax, bool bDecimal);
// The same for a decimal field stored as an integer of nDecimals places: that integer is
// what is compared with the limits.
bool CheckScaledEditRange(QLineEdit* pEdit, const std::string& strName, int nDecimals, float fMin, float fMax);

inline constexpr const char* kDigits = "0123456789";
inline constexpr const char* kDecimalChars = "0123456789.";
