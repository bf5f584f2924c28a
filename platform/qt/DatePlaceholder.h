#pragma once
// A date picker that has no date to show yet (the clock not read, a report type without
// dates) shows a blank rather than its first possible day, which an operator would
// take for a date the device gave. A picker has no empty state of its own: its range
// starts a day earlier while it waits, and that day reads as a blank.

#include <QDate>

class QDateEdit;

void ShowNoDate(QDateEdit* pPicker);
// The picker's own range again, and the date (an invalid date: the blank stays).
void ShowDate(QDateEdit* pPicker, const QDate& date);
// The date the picker holds: while blank, the one it had before.
QDate PickerDate(const QDateEdit* pPicker);
