/*
 * Message templates for history errors and notices, filled in by FormatText or Failed. The %s and
 * %d markers must match the arguments each caller passes.
 */
#pragma once
// Texts of the history (UTF-8).

namespace hist {

// Takes a location, then two schema numbers as ints.
inline constexpr const char* kNewerSchema =
    "история %s записана более новой версией программы (схема %d, эта программа знает схему %d)";
inline constexpr const char* kNotHistory = "%s не является историей показаний: %s";
inline constexpr const char* kOpenFailed = "не удалось открыть историю %s: %s";
// Failed replaces only the first %s, inserting plain text, so the read and write templates carry
// exactly one.
inline constexpr const char* kWriteFailed = "не удалось записать в историю: %s";
inline constexpr const char* kReadFailed = "не удалось прочитать историю: %s";
inline constexpr const char* kNoSerial = "у показаний нет серийного номера корректора";
inline constexpr const char* kEmptyLocation = "не задано место истории";
inline constexpr const char* kNoHistoryTables = "в ней есть другие таблицы, но нет таблиц истории";
inline constexpr const char* kEmptyHistory = "в ней нет таблиц истории";
inline constexpr const char* kMissing = "истории %s нет: %s";
inline constexpr const char* kBadLocation =
    "%s: место истории - путь к файлу SQLite или postgresql://... (другие адреса не принимаются)";
// Holds two %s: the serial, then the place text where that serial was last read.
inline constexpr const char* kSerialClash =
    "корректор с серийным номером %s уже отвечает в %s в тот же период; показания не добавлены в историю, "
    "чтобы не смешать два корректора (проверьте серийный номер)";
inline constexpr const char* kBadServerUrl = "адрес сервера не разобран (проверьте его запись)";
inline constexpr const char* kServerNotice = "история: сообщение сервера: %s";
// %lld takes a long long, which is why DamagedRow casts the key before formatting.
inline constexpr const char* kDamagedRow = "повреждена запись (корректор %s, ключ %lld)";

} // namespace hist
