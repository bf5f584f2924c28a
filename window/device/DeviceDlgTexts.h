/*
 * String constants for the corrector's settings, technological-mode, clock and current-totals
 * dialogs, grouped by the dialog that uses them. Form labels, combo entries, the field names
 * handed to the range checks, and %1 templates filled in with QString::arg all live here. The two
 * shared captions are taken from platform_text, so the dialogs need only this namespace.
 */
#pragma once
// Texts of the corrector's dialogs (UTF-8).

#include "platform/PlatformTexts.h"

namespace device_dlg_text {

// Settings.
inline constexpr const char* kSettingsTitle = "Настройки";
inline constexpr const char* kLabelP = "P, (бар)";
inline constexpr const char* kLabelPb = "Pб, (бар)";
inline constexpr const char* kLabelK = "K";
inline constexpr const char* kLabelB = "B, (м.куб.)";
inline constexpr const char* kLabelBt = "Bт, (м.куб.)";
inline constexpr const char* kLabelTmin = "Tmin, (гр. С)";
inline constexpr const char* kLabelTmax = "Tmax, (гр. С)";
inline constexpr const char* kLabelLineControl = "Контроль КЗ, обрыва:";
inline constexpr const char* kLabelFlowmeter = "№ расходомера:";
inline constexpr const char* kLabelReportHour = "Час отчета:";
inline constexpr const char* kLabelNetAddress = "Сетевой адрес:";
inline constexpr const char* kLabelIndicated = "Число индиц. параметров:";
// The settings dialog adds these entries in array order and treats an entry's position as the
// number stored in B, so reordering them changes which weight a stored value means.
inline constexpr const char* kPulseWeights[] = {"0.01", "0.1", "1", "10", "100"};
// Same positional rule for Bt; only the first entry differs from kPulseWeights.
inline constexpr const char* kTestPulseWeights[] = {"0", "0.1", "1", "10", "100"};
// The position of each entry is the stored LineControl number (0 to 3).
inline constexpr const char* kLineControls[] = {"нет", "КЗ", "Обрыв", "КЗ + Обрыв"};
inline constexpr const char* kWrite = "Записать";
// Fill picks kWriteAll when the state block has the access-open bit and kWriteIndicated otherwise,
// since only the indication count is stored with access closed.
inline constexpr const char* kWriteAll = "Записать все настройки";
inline constexpr const char* kWriteIndicated = "Записать число индиц. параметров";
inline constexpr const char* kClose = "Закрыть";
// Field names of the range messages.
inline constexpr const char* kFieldP = "P";
inline constexpr const char* kFieldPb = "Pб";
inline constexpr const char* kFieldK = "K";
inline constexpr const char* kFieldTmin = "Tmin";
inline constexpr const char* kFieldTmax = "Tmax";
inline constexpr const char* kFieldReportHour = "Час отчета";
inline constexpr const char* kFieldNetAddress = "Сетевой адрес";
inline constexpr const char* kFieldIndicated = "Число индиц. параметров:";
// Shown after both temperatures have passed their own -99..99 checks but Tmin is equal to or above
// Tmax.
inline constexpr const char* kTminNotBelowTmax = "Значение Tmin должно быть меньше Tmax!";

// Technological mode.
inline constexpr const char* kTechTitle = "Технологический режим";
inline constexpr const char* kClockTitle = "Установка текущей даты/времени";
inline constexpr const char* kGroupClock = "Текущие дата/время";
inline constexpr const char* kGroupModes = "Режимы";
inline constexpr const char* kGroupParams = "Параметры";
// The %1 in this and the next line gets kOn or kOff from the matching state bit in RefreshStatus.
inline constexpr const char* kTechModeLine = "Технологический режим: %1";
inline constexpr const char* kCalibrationLine = "Режим калибровки: %1";
// The %1 gets kResetDone or kResetNotDone from the reset-done state bit.
inline constexpr const char* kResetLine = "Сброс: %1";
inline constexpr const char* kOn = "ВКЛ.";
inline constexpr const char* kOff = "Выкл.";
inline constexpr const char* kResetDone = "ВЫПОЛНЕН";
inline constexpr const char* kResetNotDone = "Не выполнен";
inline constexpr const char* kSwitchOn = "Включить";
inline constexpr const char* kExecute = "Выполнить";
inline constexpr const char* kRefresh = "Обновить";
inline constexpr const char* kSystemTime = "Системное время";
inline constexpr const char* kStopProcess = "Остановить процесс";
inline constexpr const char* kLabelDate = "Дата:";
inline constexpr const char* kLabelTime = "Время:";
inline constexpr const char* kLabelBattery = "Ресурс батареи (час.)";
inline constexpr const char* kLabelSerial = "№ корректора";
// Field name for the battery range check, 0 to 70128 hours.
inline constexpr const char* kFieldBattery = "Ресурс батареи";

// Current totals.
inline constexpr const char* kCurrentTitle = "Запись текущих показаний";
inline constexpr const char* kLabelV = "V, (м.куб.)";
inline constexpr const char* kLabelVc = "Vc, (м.куб.)";
// Field names for the tenths range checks in the current-totals dialog.
inline constexpr const char* kFieldV = "V";
inline constexpr const char* kFieldVc = "Vc";
inline constexpr const char* kClearAccum = "Сбросить накопленные ДС";
inline constexpr const char* kClearCurrent = "Сбросить текущие ДС";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Отмена";

// Aliased so the dialogs can take every caption from this namespace.
inline constexpr const char* kCaptionInfo = platform_text::kCaptionInfo;
// After a reset (the technological mode dialog gives it itself).
inline constexpr const char* kResetAdvice =
    "После выполнения операции СБРОС рекомендуется проверить текущую дату/время в приборе и "
    "при необходимости выполнить ее установку!";
// Caption of the range and Tmin/Tmax messages.
inline constexpr const char* kCaptionValueCheck = platform_text::kCaptionValueCheck;

} // namespace device_dlg_text
