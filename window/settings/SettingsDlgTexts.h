/*
 * Dialog labels, captions, messages and default modem strings shared by the settings dialogs. Each
 * one is a UTF-8 byte string that the dialogs convert with QString::fromUtf8, so this file must
 * stay saved as UTF-8 for the Cyrillic to show correctly. Being inline constexpr, each pointer has
 * a single definition however many files include the header.
 */
#pragma once
// Texts of the channel, remote modem, polling and parameters dialogs (UTF-8).

namespace settings_dlg_text {

inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Отмена";
inline constexpr const char* kRestoreDefault = "Восстановить строку по умолчанию";

// Default initialisation strings, kept exactly as they are sent. The remote one is what the
// Restore button in the remote modem dialog writes into its field.
inline constexpr const char* kDefaultInitString = "AT&FL1E0V1&D2X4S7=120S10=90";
inline constexpr const char* kDefaultRemoteInit = "AT&F&R1E0V0&D0X0S0=2S7=120&W";

// Channel settings.
inline constexpr const char* kChannelTitle = "Настройки канала связи";
inline constexpr const char* kComPort = "СОМ - порт:"; // Cyrillic С, О, М as the program has always shown them
inline constexpr const char* kComDevice = "Устройство порта:";
// Adjacent literals are joined by the compiler into one string.
inline constexpr const char* kComDeviceHint =
    "Файл устройства, через который открывается выбранный COM-порт: последовательный порт "
    "или USB-адаптер из списка, или путь, введенный вручную.";
inline constexpr const char* kBaudRate = "Скорость обмена:";
inline constexpr const char* kNumOfTry = "Число попыток запросов";
inline constexpr const char* kErrTimeout = "Длит-ть между повторами запросов (сек)";
inline constexpr const char* kInitString = "Строка инициализации местного модема:";
inline constexpr const char* kDialMode = "Режим набора номера:";
inline constexpr const char* kTone = "Тональный";
inline constexpr const char* kPulse = "Импульсный";
inline constexpr const char* kHardwareTout = "Аппаратный тайм-аут на чтение (мс):";
inline constexpr const char* kUseCalc = "Использовать расчетный";
inline constexpr const char* kModemTimeout = "Тайм-аут на модемное соединение: (сек.)";

// Remote modem.
inline constexpr const char* kRemoteTitle = "Настройка удаленного модема";
inline constexpr const char* kRemoteGroup = "Строка инициализации:";

// Current values polling.
inline constexpr const char* kPollTitle = "Текущие показания";
// Label of the loop check box in the polling dialog. The period field follows it.
inline constexpr const char* kPollLoop = "Циклический опрос с периодом (сек.):";

// Program parameters.
inline constexpr const char* kParamsTitle = "Параметры";
inline constexpr const char* kReadArchive = "Считывать весь архив при установке связи с прибором";
inline constexpr const char* kFastArchive = "Быстрое чтение архива";
inline constexpr const char* kPrintNs = "Печатать служебные ДС в архивных отчетах";
inline constexpr const char* kCheckStatus = "Проверять статус прибора при открытии меню (если связь установлена)";
inline constexpr const char* kNetAddress = "Сетевой адрес прибора";
// Names the two accepted forms of the history location, which the parameters dialog trims before
// storing.
inline constexpr const char* kHistory = "История (файл SQLite или адрес postgresql://):";
// Shown by the parameters dialog when ShownHistoryLocation changes the typed location. The dialog
// stays open until the text is changed.
inline constexpr const char* kHistoryPassword =
    "Пароль в адресе истории не хранится в параметрах программы. Уберите его из адреса и укажите в файле ~/.pgpass.";
// Caption of the information message above.
inline constexpr const char* kCaptionInfo = "Информация";

} // namespace settings_dlg_text
