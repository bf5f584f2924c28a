/*
 * Console texts of the base subcommand, as printf format strings: the help page, three wrappers
 * that each take a whole message as their single %s, the messages themselves, and the stdout lines
 * of list and of a finished change. The placeholders of each string fix the order and the types of
 * the arguments a caller must pass, so an edited text must keep its %s and %d fields in the same
 * order.
 */
#pragma once
// Texts of kvelmar-batch base (UTF-8 on the console).

namespace base_text {

// Help page with one %s, filled with the list of table columns. It also states the exit codes 0, 1
// and 2, so its text has to follow any change in what the command returns.
inline constexpr const char* kHelp =
    "Использование:\n"
    "  kvelmar-batch base list [--base ФАЙЛ]\n"
    "  kvelmar-batch base export [--base ФАЙЛ] > ТАБЛИЦА.csv\n"
    "  kvelmar-batch base import ТАБЛИЦА.csv|- [--base ФАЙЛ]\n"
    "  kvelmar-batch base add --node УЗЕЛ [--type ТИП] [--phone НОМЕР] [--node-note ТЕКСТ]\n"
    "                         [--device ПРИБОР --net N [--ip АДРЕС] [--port N] [--device-note ТЕКСТ]]\n"
    "                         [--base ФАЙЛ]\n"
    "  kvelmar-batch base remove --node УЗЕЛ [--device ПРИБОР] [--base ФАЙЛ]\n"
    "\n"
    "База узлов учета без окна программы: тот же файл NodeBase.dat, что открывает окно.\n"
    "  list    - узлы и приборы базы;\n"
    "  export  - база таблицей CSV в stdout;\n"
    "  import  - база из таблицы CSV (\"-\" - из stdin) вместо прежней;\n"
    "  add     - новый узел, или новый прибор узла (у имеющегося узла поля узла можно\n"
    "            не указывать);\n"
    "  remove  - узел со всеми приборами, или один прибор узла.\n"
    "\n"
    "Таблица: UTF-8, строка заголовка, по строке на прибор (поля узла повторяются в\n"
    "каждой строке его приборов; узел без приборов - строка с пустыми полями прибора).\n"
    "Столбцы: %s.\n"
    "Разделитель - запятая или точка с запятой (как в заголовке). Поля проверяются по\n"
    "тем же правилам, что и в окнах узла и прибора: ТИП - прямое, модем, IP network(UDP)\n"
    "или IP network(TCP) (по умолчанию прямое); телефон обязателен для модема; сетевой\n"
    "номер 0..255; у узлов IP network - IP адрес IPv4 и порт 1..65535. Таблица с\n"
    "ошибками не записывается вовсе: называются все неверные строки и поля. Экспорт\n"
    "импортированной таблицы дает ту же таблицу; отметки выбранных в окне узла и прибора\n"
    "при импорте сбрасываются.\n"
    "\n"
    "ФАЙЛ по умолчанию - NodeBase.dat окна программы этого пользователя: в каталоге\n"
    "программы, если в него можно писать, иначе в $XDG_DATA_HOME/Tervan/Kvelmar/\n"
    "(~/.local/share/Tervan/Kvelmar/). Служба kvelmar-collect читает базу, указанную в\n"
    "/etc/kvelmar/collect.conf (KVELMAR_BASE).\n"
    "\n"
    "Код завершения: 0 - успех, 1 - ошибка (база не изменена), 2 - неверные параметры.\n";

// kUsageError sends the user to --help and fits parameter errors; kError marks a failure; kFault
// prints the message after the command prefix alone.
inline constexpr const char* kUsageError = "kvelmar-batch base: %s (см. kvelmar-batch base --help)\n";
inline constexpr const char* kError = "kvelmar-batch base: ошибка: %s\n";
inline constexpr const char* kFault = "kvelmar-batch base: %s\n";
inline constexpr const char* kNoCommand = "не задана команда (list, export, import, add, remove)";
inline constexpr const char* kBadCommand = "неизвестная команда %s";
inline constexpr const char* kBadOption = "неизвестный параметр %s";
inline constexpr const char* kNoValue = "у параметра %s нет значения";
inline constexpr const char* kFieldsOnlyAddRemove = "поля узла и прибора задаются только у add и remove";
inline constexpr const char* kNeedTable = "import: не задана таблица";
inline constexpr const char* kNeedNode = "не задан --node";
inline constexpr const char* kOnlyWithDevice = "--net, --ip, --port и --device-note - только с --device";
// Two strings: the table name, then the reason it could not be read.
inline constexpr const char* kTableUnread = "не удалось прочитать таблицу %s: %s";
inline constexpr const char* kBaseUnread = "база узлов учета %s не прочитана";
inline constexpr const char* kBaseUnsaved = "база узлов учета %s не записана";
// The table name as %s, then the count of errors as %d, in that order.
inline constexpr const char* kNotImported = "таблица %s не импортирована: ошибок %d, база не изменена";
// The node name first, then the base file; kNoDevice instead takes the device name first, then the
// node.
inline constexpr const char* kNoNode = "узел учета \"%s\" не найден в %s";
inline constexpr const char* kNoDevice = "прибор \"%s\" не найден в узле \"%s\"";

// Lines of list and of a done change (stdout).
inline constexpr const char* kListNode = "%s (%s%s%s)\n";
// The device name and its network number, both as strings, then two more strings. kListIp starts
// with a comma and takes an address and a port as strings.
inline constexpr const char* kListDevice = "  %s: сетевой номер %s%s%s\n";
inline constexpr const char* kListIp = ", %s:%s";
// Both counts as %d, then the base file.
inline constexpr const char* kListSummary = "узлов %d, приборов %d в %s\n";
inline constexpr const char* kImported = "импортировано: узлов %d, приборов %d в %s\n";
inline constexpr const char* kAddedNode = "добавлен узел \"%s\" в %s\n";
inline constexpr const char* kAddedDevice = "добавлен прибор \"%s\" узла \"%s\" в %s\n";
// The node name, the number of devices removed with it as %d, then the base file.
inline constexpr const char* kRemovedNode = "удален узел \"%s\" (приборов %d) из %s\n";
inline constexpr const char* kRemovedDevice = "удален прибор \"%s\" узла \"%s\" из %s\n";

} // namespace base_text
