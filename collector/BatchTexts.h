/*
 * Holds every text the batch tool shows, as constexpr C strings grouped into the help, the run's
 * error formats, the labels of link messages, failure reasons and the step lines printed on
 * stdout. Many are printf-style formats filled by FormatText or printf at the call site, so each
 * text's number, kind and order of %s and %d placeholders must stay matched to the arguments
 * passed there. The option help texts carry only the description, not the option name.
 */
#pragma once
// Texts of kvelmar-batch (UTF-8 on the console).

namespace batch_text {

// The help (kvelmar-batch --help): the texts around the options and each option's line.
inline constexpr const char* kHelpUsage =
    "Использование: kvelmar-batch КАНАЛ --out КАТАЛОГ [параметры]\n"
    "\n"
    "Читает корректор Терван без окна программы: устанавливает связь, читает весь архив\n"
    "и текущие показания и записывает в КАТАЛОГ файл данных и отчеты Excel.\n"
    "\n"
    "Канал (ровно один способ):\n";
// Each option description is a bare text; one that runs over several lines holds its own "\n"
// breaks, and its continuation lines carry no indent in the string.
inline constexpr const char* kHelpTcp = "IP сеть, TCP (адрес IPv4)";
inline constexpr const char* kHelpUdp = "IP сеть, UDP (адрес IPv4)";
inline constexpr const char* kHelpSerial = "прямое соединение; ПУТЬ - устройство (/dev/ttyUSB0, pty)";
inline constexpr const char* kHelpBaud = "скорость для --serial и --modem (по умолчанию из настроек)";
inline constexpr const char* kHelpModem = "модем; номер: цифры, '+', ',', 'w', 'W'";
inline constexpr const char* kHelpNode = "узел и прибор из базы узлов учета; без --device\n"
                                         "берется выбранный в базе прибор узла, иначе первый";
inline constexpr const char* kHelpBase = "база узлов учета (по умолчанию NodeBase.dat окна программы:\n"
                                         "~/.local/share/Tervan/Kvelmar/, у переносной копии -\n"
                                         "рядом с программой); kvelmar-batch base - ее правка";
inline constexpr const char* kHelpNet = "сетевой адрес прибора 0..255 (по умолчанию из настроек\n"
                                        "или из базы узлов)";
// Starts with a blank line: it opens a second group of options after the channel options announced
// at the end of kHelpUsage.
inline constexpr const char* kHelpOther = "\nПрочее:\n";
inline constexpr const char* kHelpOut = "куда писать файлы (создается, если его нет)";
inline constexpr const char* kHelpNoArchive = "не читать архив: только файл данных и текущие показания";
inline constexpr const char* kHelpFastArchive = "быстрое чтение архива: несколько записей за один запрос, если\n"
                                                "прибор это позволяет (иначе по одной); без параметра - как\n"
                                                "задано в параметрах программы";
inline constexpr const char* kHelpVerbose = "показывать ход операций в stderr";
inline constexpr const char* kHelpHelp = "эта справка";
// The closing part of the help, with the files written, the exit codes and the pointer to the base
// subcommand; it starts and ends with a line end of its own.
inline constexpr const char* kHelpFiles =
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
    "Код завершения: 0 - успех, 1 - ошибка (текст ошибки в stderr), 2 - неверные параметры.\n"
    "\n"
    "База узлов учета без окна программы (таблица для электронных таблиц, добавление и\n"
    "удаление узлов и приборов): kvelmar-batch base --help.\n";

// Takes one %s, the reason. RunCollect prints it with BuildCollectPlan's error before returning
// exit code 2.
inline constexpr const char* kUsageError = "kvelmar-batch: %s (см. --help)\n";
inline constexpr const char* kError = "kvelmar-batch: ошибка: %s\n";
// Labels of the link's messages on the console.
inline constexpr const char* kLabelError = "ошибка: ";
// The message text follows directly after the label, hence the trailing space.
inline constexpr const char* kLabelWarning = "предупреждение: ";

// Plain texts with no placeholders, ready to serve as the reason in kUsageError.
inline constexpr const char* kNeedChannel = "не задан канал связи";
inline constexpr const char* kTwoChannels = "задано больше одного канала связи";
inline constexpr const char* kNeedOut = "не задан каталог --out";
inline constexpr const char* kBadOption = "неизвестный параметр %s";
inline constexpr const char* kNoValue = "у параметра %s нет значения";
// kBadHostPort takes the text as given; kBadNumber takes two %s, the second shown in quotes.
inline constexpr const char* kBadHostPort = "ожидается АДРЕС:ПОРТ, получено \"%s\"";
inline constexpr const char* kBadNumber = "недопустимое значение %s \"%s\"";
inline constexpr const char* kBadPhone = "недопустимый номер телефона \"%s\"";
inline constexpr const char* kNeedPhone = "для --modem нужен --phone";

// kNoNode takes the node name, then the base path; kNoDevice takes the device name, then the node
// name.
inline constexpr const char* kNoNode = "узел учета \"%s\" не найден в %s";
inline constexpr const char* kNoDevice = "прибор \"%s\" не найден в узле \"%s\"";
inline constexpr const char* kNodeEmpty = "в узле \"%s\" нет приборов";
// Filled with the base path when CNodeBase::Load fails in RunCollect.
inline constexpr const char* kBaseUnread = "база узлов учета %s не прочитана";
inline constexpr const char* kNoTransport = "библиотека транспорта не загружена";
// Takes the reason that CPrivateConfig::Create returned.
inline constexpr const char* kConfigCopy = "не удалось создать временную копию настроек: %s";
inline constexpr const char* kConnectFailed = "связь с прибором не установлена";
inline constexpr const char* kCurrentFailed = "текущие показания не прочитаны";
inline constexpr const char* kWriteFailed = "не удалось записать %s";
// Takes the path that turned out not to be a folder.
inline constexpr const char* kOutNotDir = "%s - не каталог";
inline constexpr const char* kBadConnType = "неизвестный тип связи \"%s\" у узла \"%s\"";

// Step lines (stdout).
inline constexpr const char* kStepConnect = "связь: %s, адрес %d, серийный номер %s\n";
// Takes three counts in this order: daily records, monthly records, events.
inline constexpr const char* kStepArchive = "архив: суточных записей %d, месячных %d, событий %d\n";
// Takes the count of archive records whose date was out of place.
inline constexpr const char* kStepMisplaced =
    "архив: записей архива с датой не на своем месте: %d, сохранены как прочитаны\n";
inline constexpr const char* kStepCurrent = "текущие показания: прочитаны\n";
inline constexpr const char* kStepFile = "записан: %s\n";
inline constexpr const char* kStepKept = "прежний файл данных сохраняется как %s\n";
// kSummary takes the file count, then the folder.
inline constexpr const char* kSummary = "итог: успешно, файлов %d в %s\n";
// RunCollect prints this on every failure after the reason, with "<3>" in front when stdout is the
// journal; it ends with its own line end.
inline constexpr const char* kSummaryFailed = "итог: НЕ успешно: %s\n";

} // namespace batch_text
