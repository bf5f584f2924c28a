#pragma once
// Russian texts of the device protocol layer (UTF-8; the host shows them). Notices
// go under platform_text::kCaptionInfo.

namespace device_text {

inline constexpr const char* kCaptionModbus = "Ошибка драйвера ModBus";

inline constexpr const char* kReadTooLarge = "Попытка чтения недопустимо большого числа байт данных!";
inline constexpr const char* kWriteTooLarge = "Попытка записи недопустимо большого числа байт данных!";
inline constexpr const char* kRegistersBytesMismatch = "Ошибка выполнения: несоответствие числа регистров и байт!";
// reply byte count, requested register count, start register
inline constexpr const char* kUnexpectedLengthFormat =
    "Неожиданная длина секции данных (%d байт) при попытке чтения %d регистров с начальным адресом %d!";
// exception code
inline constexpr const char* kExceptionFormat = "Прибор вернул необрабатываемый код ошибки! (код 0x%.2X)";
inline constexpr const char* kNotConnected = "Для получения данных необходимо установить связь с прибором!";
inline constexpr const char* kNoTransport = "Недопустимое значение указателя на интерфейс передачи (NULL)!";
// Address 0 is the broadcast address: every corrector on the line acts on a write to it
// and none answers, so a read there can never succeed.
inline constexpr const char* kBroadcastReadFormat =
    "Сетевой адрес прибора %d - широковещательный: на запрос чтения по этому адресу прибор не "
    "отвечает. Для чтения данных задайте сетевой адрес прибора!";

} // namespace device_text
