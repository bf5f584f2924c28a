/*
 * Holds the UTF-8 texts of the node base: the connection type names kept in records, the file
 * name, messages about a damaged or unsaved base, window captions, and the messages of the table
 * import. The messages are printf formats, and each slot must get an argument of the matching
 * type.
 */
#pragma once
// Texts of the node base (UTF-8).

#include "platform/PlatformTexts.h"

namespace node_text {

// Connection types as NodeInfo::szConnType holds them (in cp1251 in the record).
inline constexpr const char* kDirect = "прямое";
inline constexpr const char* kModem = "модем";
inline constexpr const char* kUdp = "IP network(UDP)";
inline constexpr const char* kTcp = "IP network(TCP)";

// This is the bare file name; DataPaths builds its full paths from the same name.
inline constexpr const char* kFileName = "NodeBase.dat";
inline constexpr const char* kCaptionError = platform_text::kCaptionError;
inline constexpr const char* kCaptionInfo = platform_text::kCaptionInfo;

// A damaged base is refused whole and kept on disk as it is.
inline constexpr const char* kDamaged = "Файл базы узлов учета %s поврежден: %s. Файл оставлен без изменений.";
// The texts from here down to kBadDeviceCount fill the second slot of kDamaged, after the file
// path. %zu takes a size_t byte count and each %d an int.
inline constexpr const char* kTooShort = "файл короче заголовка (%zu байт)";
inline constexpr const char* kBadNodeCount = "недопустимое число узлов (%d)";
inline constexpr const char* kNodeCut = "файл обрывается на узле %d";
inline constexpr const char* kBadDeviceCount = "недопустимое число устройств узла %d (%d)";
// The single slot takes the path of the base that could not be read.
inline constexpr const char* kNotSaved =
    "Файл базы узлов учета %s не был прочитан, поэтому изменения базы не сохранены.";
// The first slot takes the path in the program directory, the second the user's path the base was
// written to.
inline constexpr const char* kCopiedToUser =
    "Файл базы узлов учета %s нельзя изменить: каталог программы закрыт для записи. База узлов учета "
    "сохранена в файле %s и в дальнейшем читается из него.";

// Each caption takes two texts, the name first.
inline constexpr const char* kNodeCaption = "Узел учета: %s (%s)";
inline constexpr const char* kDeviceCaption = "Прибор: %s (сет. адрес %s)";

// The node base as a table (NodeCsv.h): the header's columns, and what is wrong with a
// line of it.
inline constexpr const char* kCsvColumns[] = {"Узел учета",      "Тип соединения", "Телефон",
                                              "Примечание узла", "Прибор",         "Сетевой номер",
                                              "IP адрес",        "IP порт",        "Примечание прибора"};
// These locate a fault by line and column, by line alone, or by a column of the base; their last
// slot takes one of the reasons below.
inline constexpr const char* kCsvFieldFault = "строка %d, поле \"%s\": %s";
inline constexpr const char* kCsvLineFault = "строка %d: %s";
inline constexpr const char* kCsvBaseFault = "поле \"%s\": %s";
inline constexpr const char* kCsvEmpty = "таблица пуста: нет даже заголовка";
inline constexpr const char* kCsvBadHeader = "заголовок должен состоять из столбцов %s";
inline constexpr const char* kCsvFieldCount = "полей %d, а должно быть %d";
inline constexpr const char* kCsvOpenQuote = "кавычка не закрыта до конца файла";
inline constexpr const char* kCsvNotUtf8 = "текст не в кодировке UTF-8";
inline constexpr const char* kCsvRequired = "поле обязательно";
// Reasons with a %s take the text of the field at fault. They restate the limits that the field
// rules and IsDottedIpv4 check.
inline constexpr const char* kCsvBadText =
    "\"%s\": не больше 49 символов, без управляющих символов, только символы кодировки cp1251";
inline constexpr const char* kCsvBadConnType =
    "\"%s\" - не тип соединения; допустимы: прямое, модем, IP network(UDP), IP network(TCP)";
inline constexpr const char* kCsvBadPhone = "\"%s\": допустимы только цифры, ',', 'w', 'W' и '+', не больше 49";
inline constexpr const char* kCsvPhoneRequired = "при телефонном соединении поле обязательно";
inline constexpr const char* kCsvBadNet = "\"%s\": ожидается число 0 - 255";
inline constexpr const char* kCsvBadPort = "\"%s\": ожидается число 1 - 65535";
inline constexpr const char* kCsvBadAddress =
    "\"%s\": ожидается адрес IPv4 - четыре числа 0 - 255, разделенные точками";
inline constexpr const char* kCsvBadKeptPort = "\"%s\": допустимы только цифры, не больше 49";
inline constexpr const char* kCsvBadKeptAddress = "\"%s\": допустимы только цифры и точки, не больше 15";
// kCsvDiffers takes the new text, the earlier line's number and that line's text;
// kCsvDiffersFromBase takes the new text and the text held in the base.
inline constexpr const char* kCsvDiffers = "\"%s\" отличается от строки %d того же узла (\"%s\")";
inline constexpr const char* kCsvDiffersFromBase = "\"%s\" отличается от узла в базе (\"%s\")";
inline constexpr const char* kCsvNodeExists = "узел учета \"%s\" уже есть в базе";
inline constexpr const char* kCsvDeviceExists = "прибор \"%s\" уже есть в узле \"%s\"";

} // namespace node_text
