#pragma once
// Russian texts of binding the transport library (UTF-8; the host shows them under
// platform_text::kCaptionError).

namespace binding_text {

inline constexpr const char* kLoadFailed = "Не удалось загрузить библиотеку транспорта!";
inline constexpr const char* kNoEntryPoint = "Не была загружена библиотека транспорта!";
inline constexpr const char* kCreateFailed = "Ошибка при создании транспорта!";

} // namespace binding_text
