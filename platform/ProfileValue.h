#pragma once
// Reading a stored profile text as a number, shared by every IProfile store.

#include <string>

// Decimal text, surrounding blanks allowed; anything else (or out of int range)
// gives nDefault, as an absent value would.
int ProfileTextToInt(const std::string& strText, int nDefault);
