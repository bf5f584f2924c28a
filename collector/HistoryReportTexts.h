/*
 * Console texts for the report command and for merging readings into the history: help sections,
 * option errors, notices while a report is built, and merge totals and notes. The %s slots take
 * paths, serials or node and device names, and %d takes counts. Texts ending in a newline are
 * printed as they are; the others are wrapped by a format that adds one, or go into a device's
 * line.
 */
#pragma once
// Texts of kvelmar-batch report and of --history (UTF-8 on the console).

namespace history_text {

// The part of kvelmar-batch --help about the history.
inline constexpr const char* kHelpHistory = "\nИстория показаний:\n";
// Help for the history option: the history is a SQLite file or a PostgreSQL URL, defaulting to
// DIR/history.sqlite with --all. Records are never deleted, and a record with a taken date but
// other data goes to conflicts.
inline constexpr const char* kHelpHistoryOption = "добавлять каждое успешное чтение в историю: файл SQLite или\n"
                                                  "postgresql://... (сервер PostgreSQL); с --all по умолчанию\n"
                                                  "КАТАЛОГ/history.sqlite. Записи не удаляются никогда; запись\n"
                                                  "с той же датой, но другими данными, откладывается в конфликты";
// States the same rules ParseReportOptions enforces, the two date forms and the 0/1/2 exit codes.
// It also gives the usage of the history runs, conflicts and rejected listings.
inline constexpr const char* kHelpReport =
    "\n"
    "Отчет из истории за любой период:\n"
    "  kvelmar-batch report --history ИСТОРИЯ (--device УЗЕЛ/ПРИБОР | --serial НОМЕР)\n"
    "                --daily|--monthly|--events --from ДАТА --to ДАТА --out ФАЙЛ.xls [--csv ФАЙЛ]\n"
    "                [--xlsx ФАЙЛ]\n"
    "  ДАТА - ГГГГ-ММ-ДД или ДД.ММ.ГГГГ. Страница та же, что в окне программы (с итогами и\n"
    "  средними, cp1251); --csv - те же строки в CSV (UTF-8), --xlsx - в таблице .xlsx.\n"
    "Код завершения report: 0 - отчет записан, 1 - не записан, 2 - неверные параметры.\n"
    "\n"
    "Что еще хранит история:\n"
    "  kvelmar-batch history runs --history ИСТОРИЯ --since ДАТА [--failed]\n"
    "      итог каждого прибора каждого запуска --all с ДАТЫ (только неуспешные с --failed)\n"
    "  kvelmar-batch history conflicts|rejected --history ИСТОРИЯ [--serial НОМЕР | --device УЗЕЛ/ПРИБОР]\n"
    "      записи, отложенные в конфликты (дата уже занята другими данными) или\n"
    "      отклоненные (дата вне календаря); байты записи - шестнадцатеричные.\n"
    "  Вывод - CSV (UTF-8). Код завершения: 0 - выведено, 1 - не выведено, 2 - неверные параметры.\n";

// Wraps whichever option error ParseReportOptions returned; the errors carry no newline
// themselves.
inline constexpr const char* kReportUsage = "report: %s\n";
inline constexpr const char* kNeedHistory = "не задана история (--history)";
inline constexpr const char* kNeedWho = "задайте ровно одно из --device УЗЕЛ/ПРИБОР и --serial НОМЕР";
inline constexpr const char* kBadDevice = "--device: ожидается УЗЕЛ/ПРИБОР, задано \"%s\"";
inline constexpr const char* kNeedType = "задайте ровно один вид отчета: --daily, --monthly или --events";
inline constexpr const char* kNeedPeriod = "задайте период: --from ДАТА --to ДАТА";
// Takes the option name first, then the value given, and names the 2000..2255 year range ParseDate
// accepts.
inline constexpr const char* kBadDate = "%s: недопустимая дата \"%s\" (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, 2000..2255 год)";
inline constexpr const char* kBackwards = "--from позже --to";
inline constexpr const char* kNeedOut = "не задан файл отчета (--out)";
// This and kUnknownSerial are followed directly by kHolds or kHoldsNothing, whose leading "; "
// continues the sentence.
inline constexpr const char* kUnknownDevice = "в истории нет показаний прибора %s/%s";
inline constexpr const char* kUnknownSerial = "в истории нет корректора %s";
inline constexpr const char* kHolds = "; в ней есть корректоры: %s";
// Appended inside kHolds' list with the number of serials past the first 20.
inline constexpr const char* kAndMore = " и еще %d";
inline constexpr const char* kHoldsNothing = "; в ней еще нет ни одного корректора";
inline constexpr const char* kNothingInPeriod = "за этот период в истории нет записей корректора %s\n";
// Points the user at the history conflicts listing for the kept and offered bytes.
inline constexpr const char* kConflictDays = "в истории есть конфликты за даты %s: в отчете первая записанная запись "
                                             "(kvelmar-batch history conflicts)\n";
// Takes node, device, then the comma-joined other serials.
inline constexpr const char* kOtherSerials = "у прибора %s/%s в истории были и другие корректоры: %s\n";
inline constexpr const char* kWritten = "отчет записан: %s (строк %d, корректор %s)\n";
inline constexpr const char* kNotWritten = "отчет не записан: %s\n";

// kvelmar-batch --history
inline constexpr const char* kMerged = "история %s: новых записей %d, уже были %d, конфликтов %d\n";
inline constexpr const char* kMergeFailed = "история: %s";
inline constexpr const char* kDeviceConflicts =
    "%s / %s: история: %d записей с уже занятой датой отложены в конфликты\n";
// Printed when a corrector has no usable serial: its readings are not merged, but its files are
// still written.
inline constexpr const char* kNoSerialSkipped =
    "история %s: у корректора нет серийного номера, показания в историю не добавлены (файлы записаны)\n";
inline constexpr const char* kRejectedLine = "история: записей без допустимой даты отложено: %d\n";
// Notes on a device's line of --all and in summary.csv.
inline constexpr const char* kNoSerialNote = "нет серийного номера корректора: в историю не добавлено";
inline constexpr const char* kRejectedNote = "записей без допустимой даты отложено: %d";
// Takes the place where the corrector was read before.
inline constexpr const char* kMovedNote = "корректор прежде читался в %s";
inline constexpr const char* kRunsNotKept = "история: итоги приборов не сохранены: %s";
inline constexpr const char* kTotalMerged = "история %s: новых записей %d, конфликтов %d\n";

} // namespace history_text
