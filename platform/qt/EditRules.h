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
#include "platform/TextRules.h"

using EditRule = std::function<EditFix(const std::string& strText)>;

void BindEditRule(QLineEdit* pEdit, EditRule rule);
