#pragma once
// Texts of the history (UTF-8).

namespace hist {

inline constexpr const char* kNewerSchema =
    "история %s записана более новой версией программы (схема %d, эта программа знает схему %d)";
inline constexpr const char* kNotHistory = "%s не является историей показаний: %s";
inline constexpr const char* kOpenFailed = "не удалось открыть историю %s: %s";
inline constexpr const char* kWriteFailed = "не удалось записать в историю: %s";
inline constexpr const char* kReadFailed = "не удалось прочитать историю: %s";
inline constexpr const char* kNoSerial = "у показаний нет серийного номера корректора";
inline constexpr const char* kEmptyLocation = "не задано место истории";
inline constexpr const char* kNoHistoryTables = "в ней есть другие таблицы, но нет таблиц истории";

} // namespace hist
