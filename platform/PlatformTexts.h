#pragma once
// Russian texts of the platform layer and the captions every subsystem shares (UTF-8).

namespace platform_text {

inline constexpr const char* kCaptionError = "Ошибка";
inline constexpr const char* kCaptionInfo = "Информация";
inline constexpr const char* kCaptionValueCheck = "Контроль значений";

// Range messages of the field checks; the quotes around the field name belong to the text.
inline constexpr const char* kIntRangeFormat = "Значение поля \"%s\" должно находиться в пределах %d - %d!";
inline constexpr const char* kFloatRangeFormat = "Значение поля \"%s\" должно находиться в пределах %f - %f!";
// A decimal field given more decimals than it holds; the step is 0.1, 0.01 ...
inline constexpr const char* kFloatStepFormat = "Значение поля \"%s\" должно быть кратно %s!";

// Making a folder and those above it.
inline constexpr const char* kDirNotMade = "не удалось создать каталог %s: %s";
inline constexpr const char* kNotDir = "%s не является каталогом";

} // namespace platform_text
