/*
 * UTF-8 texts of the archive plot window and chart. Most are filled with QString::arg through the
 * %1, %2 and %3 markers. The history texts use printf-style %s and %d, so they need printf-style
 * filling.
 */
#pragma once
// Texts of the archive plots.

namespace plot_text {

inline constexpr const char* kTitle = "График";
// %1 and %2 are the first and last dates of the period, %3 is the serial number.
inline constexpr const char* kDailyTitle = "Суточный архив с %1 по %2, серийный номер %3";
inline constexpr const char* kMonthlyTitle = "Месячный архив с %1 по %2, серийный номер %3";
// Appended to the title only when the plot was built from the history.
inline constexpr const char* kHistoryNote = " (из истории)";
// Mixes two scripts, so the SVG export writes it as several text runs. JoinSvgTextRuns joins them
// back into one.
inline constexpr const char* kVc = "Vс";
inline constexpr const char* kV = "V";
inline constexpr const char* kT = "t";
inline constexpr const char* kP = "P";
inline constexpr const char* kFlags = "Диагн. ситуации";
inline constexpr const char* kVolumeAxis = "V, Vс, м3";
inline constexpr const char* kTAxis = "t, °C";
inline constexpr const char* kPAxis = "P, бар";
inline constexpr const char* kDateAxis = "Дата";
inline constexpr const char* kMonthAxis = "Месяц";
// %1 is the date, %2 the names of that day's diagnostic situations.
inline constexpr const char* kFlagTip = "%1: %2";
inline constexpr const char* kBuilding = "Построение графика...";
inline constexpr const char* kSavePng = "Сохранить PNG...";
inline constexpr const char* kSaveSvg = "Сохранить SVG...";
inline constexpr const char* kPrint = "Печать...";
inline constexpr const char* kCopy = "Копировать";
inline constexpr const char* kClose = "Закрыть";
inline constexpr const char* kPngFilter = "Рисунок PNG (*.png)";
inline constexpr const char* kSvgFilter = "Рисунок SVG (*.svg)";
inline constexpr const char* kSaveFailed = "Не удалось записать файл %1";
inline constexpr const char* kCaptionError = "Ошибка";
// Shown by SetPlot when no point in the period has an archive row.
inline constexpr const char* kNoRows = "В выбранном периоде нет записей архива.";
inline constexpr const char* kHistoryFailed = "История недоступна: %1";
inline constexpr const char* kHistoryNotKept = "Архив не сохранен в истории: %s";
inline constexpr const char* kHistoryMerged = "История: новых записей %d, уже сохраненных %d, расхождений %d";

} // namespace plot_text
