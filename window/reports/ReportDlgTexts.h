/*
 * UTF-8 texts of the archive report dialog and the report file dialog, converted with
 * QString::fromUtf8 where they are used. The two captions alias the platform's own, so message
 * boxes here carry the same titles.
 */
#pragma once
// Texts of the report dialogs (UTF-8).

#include "platform/PlatformTexts.h"

namespace report_dlg_text {

inline constexpr const char* kReportTitle = "Отчет";
inline constexpr const char* kGroupType = "Тип отчета:";
inline constexpr const char* kGroupRange = "Интервал дат:";
inline constexpr const char* kLabelFrom = "с:";
inline constexpr const char* kLabelTo = "по:";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Отмена";
// Shown by the archive report dialog's OK when the From date is after the To date.
inline constexpr const char* kBadRange = "Недопустимый диапазон дат: дата \"с:\" превышает дату \"по:\"!";
inline constexpr const char* kBadType = "Недопустимый тип архива!";

// The file dialogs' own labels.
inline constexpr const char* kFileLookIn = "Папка:";
// The file dialog puts kFileSave or kFileOpen on its accept button by mode, and reuses kCancel.
inline constexpr const char* kFileName = "Имя файла:";
inline constexpr const char* kFileType = "Тип файла:";
inline constexpr const char* kFileSave = "Сохранить";
inline constexpr const char* kFileOpen = "Открыть";

inline constexpr const char* kCaptionError = platform_text::kCaptionError;
inline constexpr const char* kCaptionInfo = platform_text::kCaptionInfo;

} // namespace report_dlg_text
