/*
 * Holds the Russian texts of the batch program as C strings. They cover the help page, the
 * wrappers for usage and run errors, the labels for the link's messages, the reasons for rejecting
 * the command line or failing a run, and the step and summary lines written to standard output.
 * Most are printf-style formats, and each %s and %d must match, in order, the arguments its caller
 * passes.
 */
#pragma once
// Texts of kvelmar-batch (UTF-8 on the console).

namespace batch_text {

// The help page lists the channel options, of which exactly one must be given, then the output
// directory, the other flags, the files written and the exit codes: 0 for success, 1 for an error,
// 2 for bad parameters. It also states that yes/no questions are always answered no and that
// channel settings come from a temporary copy of the user settings.
inline constexpr const char* kHelp =
    "Использование: kvelmar-batch КАНАЛ --out КАТАЛОГ [параметры]\n"
    "\n"
    "Читает корректор Терван без окна программы: устанавливает связь, читает весь архив\n"
    "и текущие показания и записывает в КАТАЛОГ файл данных и отчеты Excel.\n"
    "\n"
    "Канал (ровно один способ):\n"
    "  --tcp АДРЕС:ПОРТ          IP сеть, TCP (адрес IPv4)\n"
    "  --udp АДРЕС:ПОРТ          IP сеть, UDP (адрес IPv4)\n"
    "  --serial COMn|ПУТЬ        прямое соединение; ПУТЬ - устройство (/dev/ttyUSB0, pty)\n"
    "  --baud N                  скорость для --serial и --modem (по умолчанию из настроек)\n"
    "  --modem COMn|ПУТЬ --phone НОМЕР   модем; номер: цифры, '+', ',', 'w', 'W'\n"
    "  --node УЗЕЛ [--device ПРИБОР]     узел и прибор из базы узлов учета; без --device\n"
    "                            берется выбранный в базе прибор узла, иначе первый\n"
    "  --base ФАЙЛ               база узлов учета (по умолчанию NodeBase.dat рядом с программой)\n"
    "  --net АДРЕС               сетевой адрес прибора 0..255 (по умолчанию из настроек\n"
    "                            или из базы узлов)\n"
    "\n"
    "Прочее:\n"
    "  --out КАТАЛОГ             куда писать файлы (создается, если его нет)\n"
    "  --no-archive              не читать архив: только файл данных и текущие показания\n"
    "  --fast-archive            быстрое чтение архива: несколько записей за один запрос, если\n"
    "                            прибор это позволяет (иначе по одной); без параметра - как\n"
    "                            задано в параметрах программы\n"
    "  --verbose                 показывать ход операций в stderr\n"
    "  --help                    эта справка\n"
    "\n"
    "Записываются: data.tbf (файл данных), current.xls, daily.xls, monthly.xls, events.xls\n"
    "(суточный и месячный отчеты - за весь архив). На каждый шаг печатается строка,\n"
    "в конце - итог.\n"
    "\n"
    "Сообщения программы выводятся в stderr; вопросов не задается: на вопрос \"Да/Нет\"\n"
    "всегда отвечается \"Нет\", так что прибор ничего не меняет по вопросу.\n"
    "Настройки канала (тайм-ауты, число попыток) берутся из настроек пользователя, но\n"
    "программа работает с их временной копией ($KVELMAR_CONFIG указывает на нее) и\n"
    "никогда не меняет настройки пользователя. Последовательный порт, заданный путем,\n"
    "записывается в копию как Settings/CommPort/Device1.\n"
    "\n"
    "Код завершения: 0 - успех, 1 - ошибка (текст ошибки в stderr), 2 - неверные параметры.\n";

// Wraps a command-line problem and points the user to --help; kError wraps a failure during the
// run.
inline constexpr const char* kUsageError = "kvelmar-batch: %s (см. --help)\n";
inline constexpr const char* kError = "kvelmar-batch: ошибка: %s\n";
// Labels of the link's messages on the console.
inline constexpr const char* kLabelError = "ошибка: ";
// The error and warning prefixes take no format arguments.
inline constexpr const char* kLabelWarning = "предупреждение: ";

// These are the reasons for rejecting the command line set by ParseBatchOptions. kBadNumber takes
// the option first, then its value.
inline constexpr const char* kNeedChannel = "не задан канал связи";
inline constexpr const char* kTwoChannels = "задано больше одного канала связи";
inline constexpr const char* kNeedOut = "не задан каталог --out";
inline constexpr const char* kBadOption = "неизвестный параметр %s";
inline constexpr const char* kNoValue = "у параметра %s нет значения";
inline constexpr const char* kBadHostPort = "ожидается АДРЕС:ПОРТ, получено \"%s\"";
inline constexpr const char* kBadNumber = "недопустимое значение %s \"%s\"";
inline constexpr const char* kBadPhone = "недопустимый номер телефона \"%s\"";
inline constexpr const char* kNeedPhone = "для --modem нужен --phone";

// These are the reasons a run fails: a node or device not found, an unread node base, no transport
// library, a settings copy or output directory not created, no connection, current values not
// read, a file not written, an unknown connection type.
inline constexpr const char* kNoNode = "узел учета \"%s\" не найден в %s";
inline constexpr const char* kNoDevice = "прибор \"%s\" не найден в узле \"%s\"";
inline constexpr const char* kNodeEmpty = "в узле \"%s\" нет приборов";
inline constexpr const char* kBaseUnread = "база узлов учета %s не прочитана";
inline constexpr const char* kNoTransport = "библиотека транспорта не загружена";
inline constexpr const char* kConfigCopy = "не удалось создать временную копию настроек: %s";
inline constexpr const char* kOutDir = "не удалось создать каталог %s: %s";
inline constexpr const char* kConnectFailed = "связь с прибором не установлена";
inline constexpr const char* kCurrentFailed = "текущие показания не прочитаны";
inline constexpr const char* kWriteFailed = "не удалось записать %s";
inline constexpr const char* kOutNotDir = "%s - не каталог";
inline constexpr const char* kBadConnType = "неизвестный тип связи \"%s\" у узла \"%s\"";

// Step lines (stdout).
inline constexpr const char* kStepConnect = "связь: %s, адрес %d, серийный номер %s\n";
// Gives the daily, monthly and event record counts read from the archive.
inline constexpr const char* kStepArchive = "архив: суточных записей %d, месячных %d, событий %d\n";
// Counts archive records whose date is out of place and notes that they are saved as read.
inline constexpr const char* kStepMisplaced =
    "архив: записей архива с датой не на своем месте: %d, сохранены как прочитаны\n";
inline constexpr const char* kStepCurrent = "текущие показания: прочитаны\n";
inline constexpr const char* kStepFile = "записан: %s\n";
// Names where the previous data file is kept.
inline constexpr const char* kStepKept = "прежний файл данных сохраняется как %s\n";
// The final line gives the file count and directory on success, or the reason on failure.
inline constexpr const char* kSummary = "итог: успешно, файлов %d в %s\n";
inline constexpr const char* kSummaryFailed = "итог: НЕ успешно: %s\n";

} // namespace batch_text
