/*
 * Holds the fixed texts and printf formats used by the report bodies, the data-file functions and
 * the dialogs: page markup pieces, titles, column headers, cell formats, messages and file
 * filters. The formats are filled through FormatText with the values the callers pass, such as the
 * device's year with 2000 added.
 */
#pragma once
// Texts of the reports and file commands (UTF-8; a page becomes code page 1251 once,
// when the template is put around its body).

#include "device/DataFileLayout.h"
#include "platform/PlatformTexts.h"

namespace rpt {

inline constexpr const char* kEmptyArchive = "<PRE>Архив пуст!</PRE>\r\n";
// A damaged data file can carry an index word whose slot lies outside its ring; such
// an archive is shown as empty, and the page says why.
inline constexpr const char* kDamagedIndex =
    "<PRE>Архив пуст! Индекс архива 0x%.4X указывает за пределы архива (файл поврежден).</PRE>\r\n";
// Stands in a cell for a value that is absent; FixedText also returns it when formatting fails.
inline constexpr const char* kMissing = "-----";
inline constexpr const char* kNbsp = "&nbsp;";
// AppendFlagCell writes this for a set bit and kNbsp for a clear one.
inline constexpr const char* kFlagSet = "*";

inline constexpr const char* kTableStart = "\r\n<P>\r\n\r\n<TABLE cellSpacing=0 cellPadding=0 border=1>\r\n";
inline constexpr const char* kRowStart = "<TR valign=middle align=center>\r\n";
inline constexpr const char* kPlainRowStart = "<TR>\r\n";
inline constexpr const char* kRowEnd = "</TR>\r\n";
inline constexpr const char* kTableEnd = "</TABLE>\r\n\r\n</P>\r\n\r\n\r\n";
inline constexpr const char* kEventsTableEnd = "\r\n</TABLE>\r\n<P>\r\n\r\n";
// Ends the PRE block that each title opens, so it must follow the title and come before
// kTableStart.
inline constexpr const char* kSerialLine = "  СЕРИЙНЫЙ НОМЕР: %s\r\n</PRE>\r\n";
inline constexpr const char* kPageClosing = "\r\n</BODY>\r\n</HTML>";
inline constexpr const char* kScale = "71";

// Current values.
inline constexpr const char* kCurrentTitle =
    "\r\n<PRE>                 ОТЧЕТ\r\n   о текущих параметрах газопотребления\r\n        за ";
// %.2d only sets a minimum of two digits, so the year with 2000 added prints in full, as in
// 05-03-2024г. 07:09:30.
inline constexpr const char* kCurrentClock = "%.2d-%.2d-%.2dг. %.2d:%.2d:%.2d\r\n\r\n";
// The header rows leave out their closing tag; the current body adds kRowEnd after the group
// cells.
inline constexpr const char* kCurrentHeader1 =
    "<TR valign=middle align=center>\r\n\t<TH rowspan=2 width=120>Дата/Время</TH>\r\n"
    "\t<TH>t</TH>\r\n\t<TH>V</TH>\r\n\t<TH>Vс</TH>\r\n";
inline constexpr const char* kCurrentAccum = "\t<TH colspan=%d>Накопл. ДС</TH>\r\n";
inline constexpr const char* kCurrentNow = "\t<TH colspan=%d>Текущие ДС</TH>\r\n";
// Holds only the units of t, V and Vс; the flag name cells follow, one per name, for both groups.
inline constexpr const char* kCurrentHeader2 =
    "<TR valign=middle align=center>\r\n\t<TH width=70>°C</TH>\r\n\t<TH width=70>м3</TH>\r\n"
    "\t<TH width=70>м3</TH>\r\n";
// Filled as day/month/year : hour, for example 05/03/2024 : 07.
inline constexpr const char* kCurrentDate = "%.2d/%.2d/%.2d : %.2d";

// Daily and monthly archives.
inline constexpr const char* kDailyTitle =
    "\r\n<PRE>                         ОТЧЕТ\r\n         о суточных параметрах газопотребления\r\n           с ";
inline constexpr const char* kDailyFrom = "%.2d-%.2d-%.2dг. ";
inline constexpr const char* kDailyTo = " по %.2d-%.2d-%.2dг.\r\n\r\n";
inline constexpr const char* kMonthlyTitle =
    "\r\n<PRE>                         ОТЧЕТ\r\n         о месячных параметрах газопотребления\r\n                с ";
inline constexpr const char* kMonthlyFrom = "%.2d-%.2dг. ";
inline constexpr const char* kMonthlyTo = " по %.2d-%.2dг.\r\n\r\n";
inline constexpr const char* kEventsTitle =
    "\r\n<PRE>                         ОТЧЕТ\r\n                  по архиву событий\r\n\r\n";
// Seven value columns follow the date, whose cell spans both header rows; kArchiveHeader2 gives
// seven unit cells to match, blank for K and C.
inline constexpr const char* kArchiveHeader1 =
    "<TR valign=middle align=center>\r\n\t<TH rowspan=2 width=120>Дата/Время</TH>\r\n"
    "\t<TH>t</TH>\r\n\t<TH>V</TH>\r\n\t<TH>Vс</TH>\r\n\t<TH>P</TH>\r\n\t<TH>Pб</TH>\r\n"
    "\t<TH>K</TH>\r\n\t<TH>C</TH>\r\n";
inline constexpr const char* kArchiveDs = "\t<TH colspan=%d>Диагн. ситуации</TH>\r\n";
inline constexpr const char* kArchiveHeader2 =
    "<TR valign=middle align=center>\r\n\t<TH width=70>°C</TH>\r\n\t<TH width=70>м3</TH>\r\n"
    "\t<TH width=70>м3</TH>\r\n\t<TH width=70>бар</TH>\r\n\t<TH width=70>бар</TH>\r\n"
    "\t<TH width=70>&nbsp;</TH>\r\n\t<TH width=70>&nbsp;</TH>\r\n";
inline constexpr const char* kArchiveDate = "&nbsp;%.2d/%.2d/%.2d : %.2d";
inline constexpr const char* kTotals = "Итого:";
inline constexpr const char* kAverages = "Среднее:";
inline constexpr const char* kSpanCell = "\t<TD colspan=%d>&nbsp;</TD>\r\n";

// Events archive.
inline constexpr const char* kEventsHeader1 =
    "<TR valign=middle align=center>\r\n\t<TH rowspan=2 width=150>Дата/Время</TH>\r\n";
inline constexpr const char* kEventsNames = "\t<TH colspan=%d>Наименования событий</TH>\r\n";
// Event dates carry minutes and seconds, unlike the hourly archive dates.
inline constexpr const char* kEventsDate = "&nbsp;%.2d/%.2d/%.2d %.2d:%.2d:%.2d";

// Report types of the archive report dialog.
inline constexpr const char* kTypeNames[5] = {"Суточный", "Месячный", "Архив событий", "Настройки", "Текущие"};
inline constexpr const char* kArchiveEmptyMsg = "Архив в приборе пуст!";

// Files.
inline constexpr const char* kDataMarker = kDataFileMarker;
inline constexpr const char* kBadFormat = "Файл %s имеет недопустимый формат. Операция будет прекращена.";
// %lld takes the byte count as long long, which is the cast ReadDataFileFrom makes; %d takes
// kDataFileSize.
inline constexpr const char* kShortDataFile =
    "Файл %s поврежден: в нем %lld байт вместо %d. Операция будет прекращена.";
inline constexpr const char* kSaveTitle = "Сохранить...";
inline constexpr const char* kOpenTitle = "Открыть...";
inline constexpr const char* kExcelFilter = "Таблица Excel(*.xls)";
inline constexpr const char* kExcelPattern = "*.xls";
inline constexpr const char* kDataFilter = "Двоичные файлы Терван(*.tbf)";
inline constexpr const char* kDataPattern = "*.tbf";
// Given with its point, as ForceExtension expects.
inline constexpr const char* kDataExt = ".tbf";
inline constexpr const char* kExcelExt = ".xls";

inline constexpr const char* kCaptionError = platform_text::kCaptionError;
inline constexpr const char* kCaptionInfo = platform_text::kCaptionInfo;

} // namespace rpt
