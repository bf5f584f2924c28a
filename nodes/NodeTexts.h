#pragma once
// Texts of the node base (UTF-8).

#include "platform/PlatformTexts.h"

namespace node_text {

// Connection types as NodeInfo::szConnType holds them (in cp1251 in the record).
inline constexpr const char* kDirect = "прямое";
inline constexpr const char* kModem = "модем";
inline constexpr const char* kUdp = "IP network(UDP)";
inline constexpr const char* kTcp = "IP network(TCP)";

inline constexpr const char* kFileName = "NodeBase.dat";
inline constexpr const char* kCaptionError = platform_text::kCaptionError;
inline constexpr const char* kCaptionInfo = platform_text::kCaptionInfo;

// A damaged base is refused whole and kept on disk as it is.
inline constexpr const char* kDamaged = "Файл базы узлов учета %s поврежден: %s. Файл оставлен без изменений.";
inline constexpr const char* kTooShort = "файл короче заголовка (%zu байт)";
inline constexpr const char* kBadNodeCount = "недопустимое число узлов (%d)";
inline constexpr const char* kNodeCut = "файл обрывается на узле %d";
inline constexpr const char* kBadDeviceCount = "недопустимое число устройств узла %d (%d)";
inline constexpr const char* kNotSaved =
    "Файл базы узлов учета %s не был прочитан, поэтому изменения базы не сохранены.";
inline constexpr const char* kCopiedToUser =
    "Файл базы узлов учета %s нельзя изменить: каталог программы закрыт для записи. База узлов учета "
    "сохранена в файле %s и в дальнейшем читается из него.";

inline constexpr const char* kNodeCaption = "Узел учета: %s (%s)";
inline constexpr const char* kDeviceCaption = "Прибор: %s (сет. адрес %s)";

} // namespace node_text
