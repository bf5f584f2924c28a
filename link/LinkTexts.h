/*
 * Collects the Russian user-facing texts of the device link: captions, status and progress lines,
 * exchange-log lines, archive-reading notes and write messages. Several are printf-style formats
 * whose arguments the link passes in a fixed order. Texts meant for the exchange log end in a line
 * break, while status, phase and message texts do not. The operation-status table and the archive
 * tables are looked up by position, so their order is part of what they mean.
 */
#pragma once
// Every Russian text of the device link in one place (UTF-8; the host shows them).

#include "platform/PlatformTexts.h"

namespace link_text {

// Captions.
inline constexpr const char* kCaptionError = platform_text::kCaptionError;
// Caption of the message box that follows a reset.
inline constexpr const char* kCaptionInfo = platform_text::kCaptionInfo;
inline constexpr const char* kCaptionStopQuestion = "Остановит процесс";

// Status line: the operation that runs, indexed by LinkOp.
inline constexpr const char* kOperationStatus[] = {
    "Попытка соединения с прибором...",     // 0 connect
    "Запись настроек в прибор...",          // 1 settings
    "Запись параметров индикации...",       // 2 indication
    "Запись настроек в прибор...",          // 3 settings + indication
    "Установка технологического режима...", // 4
    "Установка режима калибровки...",       // 5
    "Выполнение сброса...",                 // 6
    "Запись текущего времени...",           // 7
    "Запись ресурса батареи...",            // 8
    "Запись номера корректора...",          // 9
    "Чтение текущих показаний...",          // 10
    "Запись текущих показаний...",          // 11
    "Чтение индексов и состояний...",       // 12
    "Чтение техн. параметров...",           // 13
    "Чтение архива прибора...",             // 14
    "Инициализация удаленного модема...",   // 15
};
// Must equal the number of entries in kOperationStatus; the worker checks an operation number
// against it before it looks up its status text.
inline constexpr int kOperationCount = 16;

// Status line: how the operation ended.
inline constexpr const char* kDoneByUser = "Операция завершена по желанию пользователя!";
// The worker picks the stop text first, then the broadcast text, and otherwise one of these two by
// the operation's result.
inline constexpr const char* kDoneOk = "Операция успешно завершена!";
inline constexpr const char* kDoneFailed = "Операция завершена НЕ успешно!";
// A write to the broadcast address went out, but no corrector confirms such a write.
inline constexpr const char* kDoneBroadcast =
    "Запись отправлена по широковещательному адресу 0: прибор ее не подтверждает!";
inline constexpr const char* kDisconnectedByUser = "Соединение разорвано пользователем...";
inline constexpr const char* kConnectionBroken = "Произошел разрыв соединения...";

// Progress line.
inline constexpr const char* kConnected = "Связь установлена";
// One integer, the seconds left.
inline constexpr const char* kCountdown = "Осталось %d сек.";
// Two integers, the current one and the total, such as 3 and 10.
inline constexpr const char* kRecordOf = "Запись %d из %d";
inline constexpr const char* kSectorOf = "Сектор %d из %d";

// Channel messages.
inline constexpr const char* kNoTransportLib = "Не была загружена библиотека транспорта!";
inline constexpr const char* kNullTransport = "Недопустимое значение указателя на интерфейс передачи (NULL)!";
inline constexpr const char* kConnectFailed = "Не удалось установить соединение!";
inline constexpr const char* kTimeoutMarker = "тайм-аут"; // looked for in the transport's error text
// Lines are split by \r\n and the two choices map to the Yes and No buttons.
inline constexpr const char* kStopModemQuestion =
    "В данный момент установлено соединение между модемами. Однако, связь с прибором не "
    "установлена.\r\n"
    "- Для того, чтобы остановить процесс и разорвать модемное соединение \"Да\"\r\n"
    "- Для того, чтобы остановить процесс без разрыва модемного соединения нажмите \"Нет\"\r\n";

// Exchange log.
inline constexpr const char* kByteLineFormat = "%s ->: %.2d мин. :%.2d с. :%.3d мс==>>  %s \r\n";
// "In " is padded to the width of "Out" so the columns of kByteLineFormat line up.
inline constexpr const char* kLabelOut = "Out";
inline constexpr const char* kLabelIn = "In ";
// Takes the text, an error code, then kModemUp or kModemDown.
inline constexpr const char* kEventLineFormat = "%s (код ошибки %d), модемное соединение %s.";
inline constexpr const char* kModemUp = "установлено";
inline constexpr const char* kModemDown = "отсутствует";
inline constexpr const char* kLogHwConnect = "Установка соединения (аппаратное)...\r\n";
inline constexpr const char* kPhaseHwConnect = "Установка соед.(аппаратн.)";
inline constexpr const char* kLogBroadcastWrite =
    "Широковещательная запись (адрес 0): ответа нет, запись не подтверждена.\r\n";

// Block reads: log line and phase text.
inline constexpr const char* kLogIndication = "Чтение параметров индикации...\r\n";
inline constexpr const char* kPhaseIndication = "Чтение индикации";
inline constexpr const char* kLogSettings = "Чтение настроек...\r\n";
inline constexpr const char* kPhaseSettings = "Чтение настроек";
inline constexpr const char* kLogIndexes = "Чтение индексов архивов...\r\n";
inline constexpr const char* kPhaseIndexes = "Чтение индексов архивов";
inline constexpr const char* kLogTech = "Чтение техн. параметров...\r\n";
inline constexpr const char* kPhaseTech = "Чтение техн. параметров";

// Archive reading, indexed by archive number - 1.
inline constexpr const char* kLogArchive[] = {
    "Чтение сут. архива...\r\n",
    "Чтение мес. архива...\r\n",
    "Чтение архива событий...\r\n",
};
// The same order as kLogArchive: daily, monthly, events.
inline constexpr const char* kPhaseArchive[] = {
    "Чтение сут. архива",
    "Чтение мес. архива",
    "Чтение архива событий",
};
// Looked up as [nArchive - 1], so archive numbers run from 1 to 3.
inline constexpr const char* kArchiveOfName[] = {"суточного архива", "месячного архива", "архива событий"};
// Arguments in order: slot number, archive name, then day, month, year and hour of the record's
// date.
inline constexpr const char* kLogRecordMisplaced =
    "Запись %d %s: дата %02d.%02d.%02d %02d ч не на своем месте и после повторного чтения; оставлена как "
    "прочитана.\r\n";
// Archive name, then the number of records read again.
inline constexpr const char* kLogRingMoved =
    "Во время чтения %s в прибор записаны новые записи: повторно прочитано записей: %d.\r\n";
// Archive name only; it has no line break, as it is not a log line.
inline constexpr const char* kRingKeepsMoving = "Индекс %s менялся при каждом повторном чтении: архив не прочитан.";
// Arguments in order: day, month, year, hour and minute of the corrector's clock, then the archive
// name; logged once for each reading.
inline constexpr const char* kLogClockBehind =
    "Часы прибора показывают %02d.%02d.%02d %02d:%02d, а большая часть записей %s позже: часы прибора, "
    "видимо, сбиты. Записи оставлены как прочитаны.\r\n";
// One integer: the count of records kept out of place.
inline constexpr const char* kLogMisplacedTotal = "Записей архива с датой не на своем месте: %d.\r\n";
inline constexpr const char* kBadArchive = "Недопустимый тип архива при чтении!";
inline constexpr const char* kLogArchiveRunsRefused =
    "Прибор отказал в чтении нескольких записей архива одним запросом: архив читается по одной "
    "записи (сектору).\r\n";

// Writes.
inline constexpr const char* kLogWriteClock = "Запись текущего времени...\r\n";
inline constexpr const char* kPhaseWriteClock = "Запись текущего времени";
inline constexpr const char* kLogWriteBattery = "Запись ресурса батареи...\r\n";
inline constexpr const char* kPhaseWriteBattery = "Запись ресурса батареи";
inline constexpr const char* kLogWriteSerial = "Запись номера корректора...\r\n";
inline constexpr const char* kPhaseWriteSerial = "Запись номера корректора";
// Shown after a reset only when the advice is switched on and the operation was not stopped.
inline constexpr const char* kResetAdvice =
    "После выполнения операции СБРОС рекомендуется проверить текущую дату/время в приборе и "
    "при необходимости выполнить ее установку!";

} // namespace link_text
