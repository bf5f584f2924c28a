/*
 * Holds every user-facing string of the web program: console usage and errors, then page labels,
 * grouped by page. Strings with % fields are printf-style formats; most are filled through
 * FormatText, and those ending in a newline are passed to printf or fprintf directly by main.
 */
#pragma once
// Texts of kvelmar-web: its pages (UTF-8) and its console messages.

namespace web_text {

// Console.
inline constexpr const char* kUsage =
    "Использование:\n"
    "  kvelmar-web --history ИСТОРИЯ --users ФАЙЛ --listen АДРЕС:ПОРТ [--cert ФАЙЛ --key ФАЙЛ]\n"
    "              [--insecure-listen] [--no-users] [--chart-js ФАЙЛ]\n"
    "  kvelmar-web user add|remove NAME --users ФАЙЛ\n"
    "  kvelmar-web user list --users ФАЙЛ\n"
    "ИСТОРИЯ - файл SQLite или postgresql://...; открывается только для чтения.\n"
    "Без --cert/--key слушать можно только на петлевом адресе (127.0.0.1, ::1); --insecure-listen\n"
    "разрешает иное, когда TLS дает прокси перед программой. Без пользователей программа не\n"
    "запускается, пока не указано --no-users (вход тогда не нужен, только на петлевом адресе).\n"
    "Пароль пользователя читается с терминала без отображения или со стандартного ввода.\n";
// %s is the argument as given on the command line.
inline constexpr const char* kBadOption = "неизвестный параметр: %s";
inline constexpr const char* kNoValue = "у параметра %s нет значения";
inline constexpr const char* kNeedHistory = "не задана история (--history)";
inline constexpr const char* kNeedUsers = "не задан файл пользователей (--users)";
inline constexpr const char* kNeedListen = "не задан адрес (--listen АДРЕС:ПОРТ)";
// %s is the whole --listen value as given, before it is split.
inline constexpr const char* kBadListen = "неверный адрес %s (нужно АДРЕС:ПОРТ)";
inline constexpr const char* kCertPair = "--cert и --key задаются вместе";
// %s is the host from --listen; ListenRefusal returns this when there is no certificate and no
// --insecure-listen.
inline constexpr const char* kNotLoopback =
    "%s - не петлевой адрес: без TLS (--cert, --key) нужен --insecure-listen (TLS на прокси)";
// %s is the path of the users file, which loaded with no users.
inline constexpr const char* kNoUsersAnywhere = "в %s нет пользователей: добавьте (kvelmar-web user add) "
                                                "или укажите --no-users (только на петлевом адресе)";
inline constexpr const char* kNoUsersNotLoopback = "--no-users допускается только на петлевом адресе";
// Two %s fields: the host, then the reason, which is either the system error text or the names of
// the TLS options when the certificate could not be loaded.
inline constexpr const char* kCannotListen = "не удалось слушать %s: %s";
// The fields are the scheme (http or https), host:port with the port actually bound, and the
// history location as it is shown.
inline constexpr const char* kListening = "kvelmar-web: %s://%s, история %s\n";
// Wraps every console error from Usage and Fail, with a line end added.
inline constexpr const char* kError = "kvelmar-web: %s\n";
inline constexpr const char* kUserCommand = "команда user: add, remove или list";
// %s is the rejected name; the rules it states are those that UsableUserName checks.
inline constexpr const char* kBadUserName =
    "неверное имя пользователя \"%s\": 1-64 знака, буквы, цифры, точка, дефис, подчеркивание";
inline constexpr const char* kUserExists = "пользователь %s уже есть";
inline constexpr const char* kNoSuchUser = "пользователя %s нет";
inline constexpr const char* kPasswordPrompt = "Пароль для %s: ";
inline constexpr const char* kPasswordAgain = "Еще раз: ";
inline constexpr const char* kPasswordMismatch = "пароли не совпали";
// Matches main's check, which refuses passwords shorter than 8 bytes; for non-ASCII text that is
// fewer than 8 letters.
inline constexpr const char* kPasswordShort = "пароль короче 8 знаков";
inline constexpr const char* kPasswordNone = "пароль не прочитан";
inline constexpr const char* kHashFailed = "не удалось вычислить хэш пароля (мало памяти?)";
// %s is the file and %d the line number of a line that is not a user.
inline constexpr const char* kUsersBadLine = "%s, строка %d: не пользователь";
// The name, then kUserAdded or kUserRemoved, printed to standard output with a line end.
inline constexpr const char* kUsersDone = "%s: %s\n";
inline constexpr const char* kUserAdded = "добавлен";
inline constexpr const char* kUserRemoved = "удален";
// Reported when StartCrypto fails, which both the server and the user command check before using
// passwords.
inline constexpr const char* kCryptoInit = "не удалось запустить libsodium";

// Pages.
inline constexpr const char* kProduct = "Квелмар";
// These four labels build the sign-in form in CWebServer::SignInForm.
inline constexpr const char* kSignInTitle = "Вход";
inline constexpr const char* kUserName = "Пользователь";
inline constexpr const char* kPassword = "Пароль";
inline constexpr const char* kSignIn = "Войти";
inline constexpr const char* kSignOut = "Выйти";
inline constexpr const char* kSignInFailed = "Неверное имя или пароль.";
// %d is the seconds from the sign-in limit, the same value sent in Retry-After.
inline constexpr const char* kSignInSlowed = "Слишком много неудачных попыток: повторите через %d с.";
inline constexpr const char* kNavFleet = "Приборы";
inline constexpr const char* kNavRuns = "Опросы";
inline constexpr const char* kNavBilling = "Расчетный лист";
// The error handler puts this on every error response that has no body, whatever its status.
inline constexpr const char* kNotFound = "Страница не найдена.";
// %s carries the history's own error text.
inline constexpr const char* kHistoryError = "История недоступна: %s";
// %s is one of the short reasons below, such as a bad period or month.
inline constexpr const char* kBadRequest = "Неверный запрос: %s";
inline constexpr const char* kBadPeriod = "неверный период";
inline constexpr const char* kBadMonth = "неверный месяц";
inline constexpr const char* kUnknownDevice = "прибор не найден";

// Fleet.
inline constexpr const char* kFleetTitle = "Приборы";
// Each count line takes one %d.
inline constexpr const char* kCountDevices = "Приборов: %d";
inline constexpr const char* kCountRead = "опрошено за последние сутки: %d";
inline constexpr const char* kCountFailed = "с ошибкой: %d";
inline constexpr const char* kCountNever = "без опросов: %d";
inline constexpr const char* kFilterStatus = "Состояние";
inline constexpr const char* kFilterText = "Поиск";
inline constexpr const char* kFilterApply = "Показать";
inline constexpr const char* kStatusAll = "все";
inline constexpr const char* kStatusOk = "опрошен";
inline constexpr const char* kStatusFailed = "ошибка";
inline constexpr const char* kStatusNone = "нет опросов";
inline constexpr const char* kColNode = "Узел";
inline constexpr const char* kColDevice = "Прибор";
inline constexpr const char* kColSerial = "Зав. номер";
inline constexpr const char* kColLastRun = "Последний опрос";
inline constexpr const char* kColStatus = "Итог";
inline constexpr const char* kColReason = "Причина";
inline constexpr const char* kColGaps7 = "Нет суток из 7";
inline constexpr const char* kColGaps30 = "Нет суток из 30";
inline constexpr const char* kColMisplaced = "Не на месте";
inline constexpr const char* kColRejected = "Отклонено";
inline constexpr const char* kColConflicts = "Конфликты";
inline constexpr const char* kColFlagsDay = "ДС за сутки";
inline constexpr const char* kColFlagsWeek = "ДС за неделю";
inline constexpr const char* kColDrift = "Уход часов, с";
inline constexpr const char* kNoDevices = "В истории нет приборов.";

// Device.
inline constexpr const char* kDeviceTitle = "Прибор %s";
// %s is the device's place.
inline constexpr const char* kPlace = "Место: %s";
inline constexpr const char* kKindDaily = "Суточный архив";
inline constexpr const char* kKindMonthly = "Месячный архив";
inline constexpr const char* kKindEvents = "Архив событий";
inline constexpr const char* kFrom = "с";
inline constexpr const char* kTo = "по";
inline constexpr const char* kShow = "Показать";
inline constexpr const char* kDownload = "Скачать:";
inline constexpr const char* kPlot = "График";
inline constexpr const char* kPlotNoScript = "График строится в браузере с JavaScript; таблица ниже - те же данные.";
inline constexpr const char* kNothing = "За период записей нет.";

// Billing.
inline constexpr const char* kBillingTitle = "Расчетный лист: Vс, м3 по суткам, %02d.%04d";
inline constexpr const char* kMonth = "Месяц";
inline constexpr const char* kTotal = "Итого";
// Shown, and written into the xlsx, in place of a day with no record, so that a missing day never
// reads as zero.
inline constexpr const char* kMissing = "нет";
inline constexpr const char* kMissingDays = "Нет суток";
// %d is the number of missing days.
inline constexpr const char* kIncomplete = "неполный: нет суток %d";
inline constexpr const char* kMissingNote =
    "\"нет\" - суточной записи в истории нет (это не ноль); итог прибора с пропусками помечен.";

// Runs.
inline constexpr const char* kRunsTitle = "Опросы за %d сут.";
inline constexpr const char* kColStarted = "Начат";
inline constexpr const char* kColChannel = "Канал";
inline constexpr const char* kColNew = "Новых записей";
inline constexpr const char* kColSeconds = "Длительность, с";
inline constexpr const char* kNoRuns = "Опросов за период нет.";

// Spreadsheets.
inline constexpr const char* kSheetBilling = "Vс по суткам";
inline constexpr const char* kSheetDaily = "Суточный";
inline constexpr const char* kSheetMonthly = "Месячный";
inline constexpr const char* kSheetEvents = "События";
// %s is the reason CXlsxSheet gives on close.
inline constexpr const char* kXlsxFailed = "не удалось записать xlsx: %s";

} // namespace web_text
