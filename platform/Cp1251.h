#pragma once
// The one codec between the program's UTF-8 texts and code page 1251, the encoding
// of every byte that leaves the program: record fields, files, pages, transport texts.

#include <string>
#include <string_view>

// A character with no cp1251 form, or a broken UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1251(std::string_view strUtf8);
// Every cp1251 byte has a UTF-8 form (0x98, unassigned, maps to U+0098 as on Windows).
std::string Cp1251ToUtf8(std::string_view strCp1251);

// UTF-8 helpers shared with the other text formats of the platform layer.
// Decodes the character at nPos and moves past it; a broken sequence yields U+FFFD
// and consumes one byte.
char32_t NextUtf8CodePoint(std::string_view str, size_t& nPos);
void AppendUtf8(std::string& str, char32_t ch);
