/*
 * Gathers the main window's numeric command and control ids in frame_id, and its UTF-8 texts,
 * printf-style formats and profile keys in frame_text, all as compile-time constants with no code.
 * Each command id in the table is distinct, while some control ids repeat between windows.
 */
#pragma once
// The main window's command ids and texts, as the program has always had them.

namespace frame_id {

// File
constexpr int kOpen = 32781;
constexpr int kSave = 32782;
constexpr int kPrint = 57607;
constexpr int kPageSetup = 32813;
constexpr int kPrintPreview = 57609;
constexpr int kExit = 57665;
// View
constexpr int kViewToolbar = 59392;
constexpr int kViewStatusBar = 59393;
constexpr int kViewNodeInfo = 32772;
constexpr int kViewMonitor = 32773;
// Node base, connection
constexpr int kNodeBase = 32774;
constexpr int kConnect = 32776;
constexpr int kDisconnect = 32777;
constexpr int kStop = 32778;
// Reports and actions
constexpr int kArchiveReport = 32815;
constexpr int kArchivePlot = 32821;
constexpr int kDeviceSettings = 32806;
constexpr int kReadCurrent = 32807;
constexpr int kWriteCurrent = 32814;
constexpr int kReadState = 32820;
constexpr int kSetClock = 32818;
constexpr int kReset = 32819;
constexpr int kReadArchive = 32817;
// Program settings
constexpr int kChannel = 32771;
// The five text size commands take consecutive values, largest first; all five have the FrameCheck
// rule in CommandTable, so they are never disabled.
constexpr int kFontLargest = 32808;
constexpr int kFontLarge = 32809;
constexpr int kFontMedium = 32810;
constexpr int kFontSmall = 32811;
constexpr int kFontSmallest = 32812;
constexpr int kParams = 32816;
// Technological mode (no menu item), service, help
constexpr int kTechMode = 32805;
constexpr int kRemoteModem = 32783;
constexpr int kHelp = 57667;
constexpr int kAbout = 57664;
// Monitor menu
constexpr int kMonitorClear = 32793;
// The monitor's two commands have no CommandTable entry, so CommandEnabled reports them enabled;
// the monitor dialog uses them as object names of its menu actions.
constexpr int kMonitorSave = 32794;

// Node information bar and link state bar fields
constexpr int kNodeField = 1000;
constexpr int kDeviceField = 1001;
constexpr int kBaudField = 1012;
constexpr int kPortField = 1013;
constexpr int kDataLampWell = 1014;
// SetLamp accepts only kSendLamp, kReceiveLamp and kBusyLamp; the two wells are plain sunken
// fields that the lamps are laid over.
constexpr int kSendLamp = 1029;
constexpr int kReceiveLamp = 1030;
constexpr int kBusyLampWell = 1015;
constexpr int kBusyLamp = 1006;
constexpr int kProgressField = 1017;
constexpr int kPhaseField = 1018;
constexpr int kStatusField = 1007;
// Monitor log, about box
constexpr int kMonitorLog = 1001;
constexpr int kAboutVersion = 1000;
constexpr int kAboutDate = 1001;

} // namespace frame_id

namespace frame_text {

inline constexpr const char* kCaption = "Терван";
inline constexpr const char* kReady = "Готово";

// Popups
inline constexpr const char* kMenuFile = "Файл";
inline constexpr const char* kMenuView = "Вид";
inline constexpr const char* kMenuNodes = "Узлы учета";
inline constexpr const char* kMenuLink = "Соединение";
inline constexpr const char* kMenuReports = "Отчеты и действия";
inline constexpr const char* kMenuSettings = "Настройки программы";
inline constexpr const char* kMenuFontSize = "Размер шрифта";
inline constexpr const char* kMenuTechMode = "Технологический режим";
inline constexpr const char* kMenuService = "Сервис";
// "&" marks the mnemonic letter, as in CommandTable's menu texts, where "\t" separates the
// accelerator text.
inline constexpr const char* kMenuHelp = "&Help";

// Toolbar texts
inline constexpr const char* kToolOpen = "Открыть";
inline constexpr const char* kToolSave = "Сохранить";
inline constexpr const char* kToolPrint = "Печать";
inline constexpr const char* kToolNodes = "Узлы учета";
inline constexpr const char* kToolConnect = "Уст.связь";
inline constexpr const char* kToolDisconnect = "Раз.связь";
inline constexpr const char* kToolStop = "Стоп";
inline constexpr const char* kToolAbout = "About";

// Link state bar
inline constexpr const char* kPortFormat = "COM %d";
inline constexpr const char* kBaudFormat = "%d";
inline constexpr const char* kLampMissing = "Не могу зажечь/погасить лампочку";

// About box
inline constexpr const char* kAboutTitle = "О программе";
inline constexpr const char* kAboutProduct = "Терван";
// CAboutDlg fills this by replacing the literal "%s", not through printf.
inline constexpr const char* kAboutVersionFormat = "Version %s";
inline constexpr const char* kAboutVersion = "1.5";
inline constexpr const char* kAboutDate = "Feb  1 2006";

// The command line (kvelmar --help, --version); printed before any window is made.
inline constexpr const char* kUsage =
    "Использование: kvelmar [ФАЙЛ]\n"
    "Окно оператора корректоров Терван: база узлов учета, связь, чтение и запись,\n"
    "отчеты, графики, печать, монитор обменов.\n"
    "\n"
    "  ФАЙЛ        открыть при запуске сохраненную страницу (.xls) или файл данных (.tbf)\n"
    "  --help      показать эту справку и выйти\n"
    "  --version   показать версию и выйти\n"
    "\n"
    "Параметры Qt (например -platform offscreen) принимаются тоже.\n";
// A printf-style format taking one string.
inline constexpr const char* kVersionLine = "kvelmar %s\n";

// Monitor
inline constexpr const char* kMonitorTitle = "Монитор обменов";
inline constexpr const char* kMonitorMenu = "Операции";
inline constexpr const char* kMonitorClear = "Очистить содержимое";
inline constexpr const char* kMonitorSave = "Сохранить содержимое как...";
inline constexpr const char* kMonitorSaveTitle = "Сохранить...";
// A Qt file dialog filter in "description (*.ext)" form; SaveTo also forces the ".txt" extension,
// whatever the dialog returns.
inline constexpr const char* kMonitorFilter = "Текстовые файлы (*.txt)";
// SaveTo shows this with kCaptionError when the chosen path holds no '/'.
inline constexpr const char* kMonitorSaveFailed = "Ошибка выполнения!";
inline constexpr const char* kMonitorCreateFailed = "Ошибка создания окна монитора обмена!";

inline constexpr const char* kCaptionError = "Ошибка";
inline constexpr const char* kCaptionInfo = "Информация";

// Profile sections and values
inline constexpr const char* kViewSection = "Settings/View";
inline constexpr const char* kShowToolbar = "ShowToolbar";
inline constexpr const char* kShowStatusBar = "ShowStatusBar";
inline constexpr const char* kShowNodeInfoBar = "ShowNodeInfoBar";
inline constexpr const char* kScreenSection = "Settings/Screen";
// The monitor stores here its saveGeometry() bytes as base64 text.
inline constexpr const char* kPosition = "Position";
inline constexpr const char* kMonitorViewSection = "Settings/View/IoMonitor";
inline constexpr const char* kMonitorScreenSection = "Settings/Screen/IoMonitor";
// The monitor writes kVisibleStyle or 0 here and shows itself at start for any nonzero value.
inline constexpr const char* kShow = "Show";
inline constexpr const char* kBrowserSection = "Settings/Browser";
inline constexpr const char* kFontSize = "FontSize";

// What a bar toggle stores: the window's visibility style bit, or 0.
constexpr int kVisibleStyle = 268435456;

} // namespace frame_text
