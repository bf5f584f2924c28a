/*
 * Console messages and CSV headers for the history listing command; the %s slots take an option
 * name or an error text, and each header ends in CRLF like the CSV rows below it.
 */
#pragma once
// Texts of kvelmar-batch history (UTF-8 on the console).

namespace history_command_text {

// Wraps any of the messages below that carry no newline of their own, prefixing them with
// "history: ".
inline constexpr const char* kUsage = "history: %s\n";
inline constexpr const char* kNeedWhat = "задайте, что вывести: runs, conflicts или rejected";
inline constexpr const char* kNeedSince = "history runs: задайте --since ДАТА";
inline constexpr const char* kOnlyRuns = "%s: только для history runs";
inline constexpr const char* kNotForRuns = "%s: не для history runs";
inline constexpr const char* kBothWho = "задайте не больше одного из --serial и --device";
inline constexpr const char* kFailed = "history: не выведено: %s\n";

// Fourteen column names, one per comma, in the order the runs rows are listed.
inline constexpr const char* kRunsHeader = "started,node,device,serial,channel,status,reason,records_new,misplaced,"
                                           "rejected,conflicts,requests,seconds,clock_offset\r\n";
inline constexpr const char* kConflictsHeader = "serial,kind,key,kept,offered\r\n";
inline constexpr const char* kRejectedHeader = "serial,kind,node,device,stored_at,data\r\n";

} // namespace history_command_text
