#pragma once
// Typing rules of the node and device edit fields. Every text lands in a 50-byte
// cp1251 field of NodeBase.dat, so no field keeps more than 49 characters.

#include <string>

#include "platform/FieldRules.h"

constexpr int kNodeTextMax = 49;

// Name and note: at most 49 characters, no control characters, and only characters
// cp1251 can hold (anything else would come back from the file as '?').
EditFix NodeTextRule(const std::string& strText);
// The number and address fields first lose blanks around a pasted text.
// Telephone: at most 49 characters; cut at the first that is not a digit, ',', 'w',
// 'W' or '+'.
EditFix PhoneRule(const std::string& strText);
// Network number: cut at the first non-digit; a value above 255 loses its last digit;
// at most 49 characters. Leading zeros stay.
EditFix NetNumberRule(const std::string& strText);
// Port: cut at the first non-digit; at most 49 characters.
EditFix PortRule(const std::string& strText);
// Address being typed: digits and dots only, at most 15 characters.
EditFix IpAddressRule(const std::string& strText);

// Four decimal numbers 0..255 joined by dots, nothing else: no blanks, no leading zeros
// (which other readers take for octal), no shortened forms.
bool IsDottedIpv4(const std::string& strText);
