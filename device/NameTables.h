#pragma once
// Column names of the reports (UTF-8; "<BR>" breaks a heading onto a second line).

constexpr int kCurrentDsNameCount = 4;
constexpr int kArchiveDsNameCount = 12; // the first 4 when service situations are not printed
constexpr int kEventNameCount = 15;

// Bits 0-3 of the current-values flag words.
extern const char* const g_astrCurrentDsNames[kCurrentDsNameCount];
// ArchiveRecord::Flags: entries 0-3 are bits 0-3, entries 4-11 are bits 8-15.
extern const char* const g_astrArchiveDsNames[kArchiveDsNameCount];
// Events report: columns 0-7 are AlarmEvents bits 0-7, columns 8-14 ServiceEvents bits
// 0, 2, 3, 4, 5, 6, 7 (the reading event has no column).
extern const char* const g_astrEventNames[kEventNameCount];
