/*
 * Holds the UTF-8 texts of kvelmar-batch --all: help paragraphs, argument and lock errors, the
 * reasons a whole archive was read, progress, console line formats and the CSV header of the
 * summary. Most of them are printf-style formats, so every %s, %d and %.1f must keep its order and
 * type for the arguments the callers pass. kHelpAllNotes lists exit code 3 for a directory that
 * another run holds, in addition to 0, 1 and 2.
 */
#pragma once
// Texts of kvelmar-batch --all (UTF-8 on the console and in summary.csv).

namespace collect_text {

// The part of kvelmar-batch --help about --all.
inline constexpr const char* kHelpAll =
    "\n"
    "Все приборы базы узлов учета:\n"
    "  kvelmar-batch --all [--base ФАЙЛ] --out КАТАЛОГ [--jobs N] [--full] [--csv]\n"
    "                [--port УЗЕЛ=COMn|ПУТЬ ...]\n";
// The help describes the layout of the output: each device's files go in KATALOG/<node>/<device>/
// and the summary goes in KATALOG/summary.csv.
inline constexpr const char* kHelpAllOption = "читать все приборы всех узлов; файлы каждого прибора - в\n"
                                              "КАТАЛОГ/<узел>/<прибор>/, сводка - в КАТАЛОГ/summary.csv";
// States the --jobs range of 1 to 1024. The default is one job per line, capped at 256; devices on
// one line are read in turn, and the devices of a node with a modem share one call.
inline constexpr const char* kHelpJobs = "сколько линий читать одновременно, 1..1024 (по умолчанию -\n"
                                         "все линии, не больше 256). Приборы за разными линиями (каждый\n"
                                         "UDP/TCP адрес, каждый порт, каждый модем) читаются\n"
                                         "параллельно, за одной линией - по очереди; приборы\n"
                                         "одного узла с модемом читаются за один звонок";
// Explains incremental reading. Without --full only new archive records are read, and a data file
// that is not continued is kept beside the new one with the serial and date in its name.
inline constexpr const char* kHelpFull = "читать весь архив, даже если есть файл прежнего чтения\n"
                                         "(без --full читаются только новые записи архива; если\n"
                                         "прибор не продолжает прежнее чтение, архив читается\n"
                                         "целиком, а прежний data.tbf сохраняется рядом как\n"
                                         "data-<серийный номер>-<дата>.tbf)";
inline constexpr const char* kHelpPort = "порт прямого соединения или модема узла (по умолчанию -\n"
                                         "порт из настроек)";
inline constexpr const char* kHelpCsv = "также current.csv, daily.csv, monthly.csv, events.csv\n"
                                        "(UTF-8, даты ISO 8601 с секундами, десятичная точка);\n"
                                        "годится и для чтения одного прибора";
inline constexpr const char* kHelpQuiet = "печатать только приборы, которые не прочитаны";
inline constexpr const char* kHelpLog = "дописывать в ФАЙЛ строку каждого прибора со временем";
// Multi-line notes that end in a newline, unlike the single-line option texts above.
inline constexpr const char* kHelpAllNotes =
    "На терминале строка каждого читаемого прибора обновляется на месте; в журнал или\n"
    "файл печатается одна строка на прибор, когда он прочитан. Каталог читает один\n"
    "запуск: второй запуск с тем же --out сразу завершается с кодом 3. Файлы прибора\n"
    "заменяются разом: и после прерванного запуска каталог прибора - либо целиком\n"
    "прежний, либо целиком новый.\n"
    "Код завершения с --all: 0 - все приборы прочитаны, 1 - хотя бы один не прочитан,\n"
    "2 - неверные параметры, 3 - каталог читает другой запуск.\n";

// Takes no arguments: it names every option that is valid only together with --all.
inline constexpr const char* kOnlyWithAll = "--jobs, --full, --port, --quiet и --log задаются только с --all";
// The %s is the node name as given to --port.
inline constexpr const char* kNoPortNode = "--port: узел \"%s\" не найден в базе или не прямое соединение/модем";
inline constexpr const char* kBadPort = "--port: недопустимый порт \"%s\"";
inline constexpr const char* kBaseEmpty = "в базе узлов учета %s нет приборов";
inline constexpr const char* kBaseMissing = "база узлов учета %s не найдена";
// The first %s is the directory. The second is either empty or kBusyPid formatted with the other
// run's process id.
inline constexpr const char* kBusy = "каталог %s читает другой запуск kvelmar-batch%s; этот запуск ничего не делает";
inline constexpr const char* kBusyPid = " (pid %d)";
inline constexpr const char* kLockFailed = "каталог не заблокирован: %s";
inline constexpr const char* kLogUnopened = "журнал %s не открыт: %s";
inline constexpr const char* kArchiveFailed = "архив не прочитан";
// The %s is the connection type text that was not recognised.
inline constexpr const char* kUnknownType = "неизвестный тип соединения \"%s\"";

// Why the whole archive was read although an earlier reading was there.
inline constexpr const char* kWhyForced = "задан --full";
inline constexpr const char* kWhyBadFile = "файл прежнего чтения не прочитан";
inline constexpr const char* kWhyNoArchive = "в прежнем чтении нет архива";
// Takes two %s: the earlier serial number, then the current one.
inline constexpr const char* kWhySerial = "другой серийный номер (был %s, стал %s)";
inline constexpr const char* kWhyReset = "прибор был сброшен";
inline constexpr const char* kWhyIndexBack = "индексы архивов пошли назад";
inline constexpr const char* kWhyClockBack = "часы прибора отстают от прежнего чтения";
// The %d is the limit in days since the earlier reading.
inline constexpr const char* kWhyTooOld = "с прежнего чтения прошло больше %d суток";
// The %s is one of kRingDaily, kRingMonthly or kRingEvents.
inline constexpr const char* kWhyMovedOn = "%s ушел дальше, чем показывают индексы";
// Also takes a ring name from the three texts below.
inline constexpr const char* kWhyRingFull = "%s заполнен новыми записями целиком";
inline constexpr const char* kRingDaily = "суточный архив";
inline constexpr const char* kRingMonthly = "месячный архив";
inline constexpr const char* kRingEvents = "архив событий";
// The earlier data file, kept when the new one does not continue it.
inline constexpr const char* kKeptAs = "прежний файл данных сохранен как %s";
inline constexpr const char* kNoSerial = "unknown";

// The progress of a device being read, on a terminal.
inline constexpr const char* kPhaseConnect = "связь";
// The %d counts the devices whose rows are not shown on the terminal.
inline constexpr const char* kMoreRows = "... и еще приборов: %d";

// Console lines (stdout).
inline constexpr const char* kDeviceOk = "%s / %s: успешно, записей архива %d, запросов %d, %.1f с%s";
// Takes node, device and the error text of the failed reading.
inline constexpr const char* kDeviceFailed = "%s / %s: ошибка: НЕ успешно: %s";
inline constexpr const char* kFullBecause = " (весь архив: %s)";
inline constexpr const char* kNoteAfter = " (%s)";
inline constexpr const char* kMisplacedNote = "записей архива с датой не на своем месте: %d, сохранены как прочитаны";
// Takes the total, ok and failed device counts, then the summary path.
inline constexpr const char* kTotal = "итог: приборов %d, успешно %d, НЕ успешно %d; сводка %s";

// Lists the eleven column names in the order SummaryCsv writes its fields, ending in CRLF like
// every data row.
inline constexpr const char* kSummaryHeader =
    "node,device,channel,status,error,records,requests,seconds,archive,reason,started\r\n";

} // namespace collect_text
