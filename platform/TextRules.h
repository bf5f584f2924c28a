#pragma once
// The common typing rules of edit fields over a UTF-8 text, each saying what to delete
// (platform/qt/EditRules.h applies them to a field as it is typed in). Toolkit-free, so
// a text that arrives otherwise (a node base imported from a spreadsheet) is held to the
// same rules: a text is acceptable where a rule asks for no fix.

#include <string>

#include "platform/FieldRules.h"

// Cuts the text at the first character that is not a decimal digit.
EditFix DigitsOnlyRule(const std::string& strText);
// Cuts the text at the first character not in strAllowed.
EditFix CutAtFirstNotIn(const std::string& strText, const std::u32string& strAllowed);
// Deletes a blank (also a tab, a line end, a no-break space) before or after the text:
// a number or address pasted with its surroundings keeps its digits.
EditFix TrimBlanksRule(const std::string& strText);
// The first control character (a pasted line end or tab) becomes a space; one at the
// start, at the end or beside a space is deleted, so a run of them leaves one space
// between words.
EditFix NoControlCharsRule(const std::string& strText);
// Keeps at most nMax characters.
EditFix MaxLengthRule(const std::string& strText, int nMax);
// Number of characters (code points) of a UTF-8 text.
int TextLength(const std::string& strText);
