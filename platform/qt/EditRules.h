#pragma once
// Typing rules on edit fields: a rule looks at the field's whole text after every
// change and says what to delete (one character, or everything from a position on).
// The fix is applied and the rule asked again until it has nothing more to remove, so
// pasted text is filtered the same way as typed text. The caret is left where the last
// removal happened.

#include <QLineEdit>

#include <functional>
#include <string>

#include "platform/FieldRules.h"

using EditRule = std::function<EditFix(const std::string& strText)>;

void BindEditRule(QLineEdit* pEdit, EditRule rule);

// Common rules.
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
