/*
 * Keeps each text as a printf-style template that callers fill through FormatText, grouped by
 * where it arises: call checks, replies, serial line, modem and network. Texts without
 * placeholders are handed out as they are, as CanExchange does with kNotOpen.
 */
#pragma once
// Every text the transport library shows: error texts (GetErrorText) and the event texts
// handed to the sink. UTF-8 here; they leave the library in code page 1251.
// Every text about a timeout contains "тайм-аут": the program looks for that word.

#include <string>

namespace ttext {

// Calls and parameters
inline constexpr const char* kStopped = "Операция прервана пользователем";
inline constexpr const char* kNotOpen = "Канал связи не открыт";
inline constexpr const char* kBadKind = "Неизвестный тип канала связи: %d";
inline constexpr const char* kBadExchangeParams = "Неверные параметры запроса к прибору";
inline constexpr const char* kBadFraming = "Неподдерживаемый формат кадра: %d";
inline constexpr const char* kBadAddress = "Неверный сетевой адрес прибора: %d";
inline constexpr const char* kBadFunction = "Функция ModBus %d не поддерживается";
// First the reply's length in bytes, then the buffer's capacity.
inline constexpr const char* kReplyTooLong = "Ответ прибора (%d байт) не помещается в буфер (%d байт)";
inline constexpr const char* kNoFrames = "Канал инициализации модема не передает запросы к прибору";
inline constexpr const char* kNoResources = "Не удалось создать объект синхронизации: %s";

// Replies
inline constexpr const char* kNoReply = "Нет ответа от прибора: тайм-аут %d мс, %d %s";
// Five values in order: bytes received, bytes expected, timeout in milliseconds, a count and its
// word.
inline constexpr const char* kPartialReply = "Неполный ответ прибора: получено %d из %d байт, тайм-аут %d мс, %d %s";
inline constexpr const char* kCrcError = "Ошибка CRC в ответе прибора";
inline constexpr const char* kNoise = "Посторонние байты вместо ответа прибора";
inline constexpr const char* kLineNotQuiet = "Поток посторонних байт на линии: запрос не передан";
inline constexpr const char* kForeignAddress = "Ответ с чужим адресом: ожидался прибор %d";
inline constexpr const char* kWrongFunction = "Ответ прибора с неверным кодом функции";
inline constexpr const char* kMismatch = "Ответ прибора не соответствует запросу";
inline constexpr const char* kWrongCount = "Ответ прибора с другим числом байт, чем запрошено";
inline constexpr const char* kDoubtfulReply = "После ответа прибора пришли лишние байты: ответ не принят";
inline constexpr const char* kDeviceBusy = "Прибор занят (исключение 6)";
inline constexpr const char* kAttemptsSuffix = " (%d %s)";

// Serial line
inline constexpr const char* kBadComNumber = "Неверный номер COM-порта: %d";
inline constexpr const char* kPortNotFound = "Порт %s: устройство не найдено";
inline constexpr const char* kPortNoAccess = "Порт %s: нет доступа (нужны права группы dialout)";
inline constexpr const char* kPortBusy = "Порт %s занят другой программой";
inline constexpr const char* kPortNotTty = "Порт %s: это не последовательный порт";
inline constexpr const char* kPortBadBaud = "Порт %s: скорость %d не поддерживается";
inline constexpr const char* kPortError = "Порт %s: %s";
inline constexpr const char* kPortGone = "Порт %s: устройство отключено";
// Only the port path; the timeout word is part of the fixed text.
inline constexpr const char* kWriteTimeout = "Порт %s: запрос не передан, тайм-аут передачи";

// Hayes modem
inline constexpr const char* kModemInit = "Инициализация модема...";
inline constexpr const char* kModemNoAnswer = "Модем не отвечает: тайм-аут %d с";
inline constexpr const char* kModemAnswered = "Модем ответил %s";
inline constexpr const char* kModemInitAnswered = "Модем ответил %s на строку инициализации";
// The refused number goes between the quotes; the text lists the characters a number may hold.
inline constexpr const char* kBadPhone = "Недопустимый номер телефона \"%s\": разрешены только цифры и символы + , w W";
inline constexpr const char* kNoPhone = "Не задан номер телефона";
inline constexpr const char* kDialing = "Набор номера %s...";
inline constexpr const char* kDialTimeout = "Нет соединения с удаленным модемом: тайм-аут %d с";
inline constexpr const char* kCarrierLost = "Потеря несущей: модемное соединение разорвано";
inline constexpr const char* kModemNotConnected = "Модемное соединение отсутствует";
inline constexpr const char* kHangUp = "Модемное соединение разорвано (отбой)";
inline constexpr const char* kRemoteInitDone = "Модем ответил OK: инициализация выполнена";

// Network
inline constexpr const char* kBadIp = "Неверный IP-адрес: \"%s\"";
inline constexpr const char* kBadPort = "Неверный номер IP-порта: %d";
inline constexpr const char* kConnecting = "Соединение с %s...";
inline constexpr const char* kConnected = "Соединение с %s установлено";
// The endpoint text and the number of seconds waited, as TcpChannel fills it.
inline constexpr const char* kConnectTimeout = "Не удалось соединиться с %s: тайм-аут %d с";
// The endpoint text and the system's error text for a socket, connect or SO_ERROR failure.
inline constexpr const char* kConnectFailed = "Не удалось соединиться с %s: %s";
inline constexpr const char* kPeerClosed = "Соединение закрыто прибором (%s)";
// Broken fills it from Send and Receive with the endpoint and the system error text.
inline constexpr const char* kNetBroken = "Соединение с %s разорвано: %s";
// What CanExchange reports once m_bBroken is set, without the reason given at the time.
inline constexpr const char* kConnectionLost = "Соединение с %s разорвано";
// The endpoint and a second part: a system error text, or the transfer-timeout phrase Send passes,
// so that text still carries the timeout word.
inline constexpr const char* kNetError = "Ошибка сети (%s): %s";

} // namespace ttext

// "попытка", "попытки" or "попыток", as the number asks.
const char* AttemptsWord(int nCount);
