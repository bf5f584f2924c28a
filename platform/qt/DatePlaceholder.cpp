/*
 * Makes a date picker show a blank by lowering its minimum one day and setting the date there,
 * where the special value text (a space) stands in for the date. The real minimum and the held
 * date stay as properties until ShowDate restores them.
 */
#include "platform/qt/DatePlaceholder.h"

#include <QDateEdit>
#include <QVariant>

namespace {

// Kept on the picker while it shows the blank: its own first day and its date.
constexpr const char* kFirstDay = "kvelmarFirstDay";
constexpr const char* kHeldDate = "kvelmarHeldDate";

} // namespace

void ShowNoDate(QDateEdit* pPicker)
{
    // Without this, a second call would store the blank day as the held date.
    if (pPicker->property(kFirstDay).isValid())
        return; // blank already
    const QDate first = pPicker->minimumDate();
    pPicker->setProperty(kFirstDay, first);
    pPicker->setProperty(kHeldDate, pPicker->date());
    pPicker->setSpecialValueText(QStringLiteral(" "));
    pPicker->setMinimumDate(first.addDays(-1));
    pPicker->setDate(first.addDays(-1));
}

void ShowDate(QDateEdit* pPicker, const QDate& date)
{
    if (!date.isValid())
        return;
    const QVariant first = pPicker->property(kFirstDay);
    if (first.isValid())
    {
        pPicker->setSpecialValueText(QString());
        pPicker->setMinimumDate(first.toDate());
        pPicker->setProperty(kFirstDay, QVariant());
        pPicker->setProperty(kHeldDate, QVariant());
    }
    pPicker->setDate(date);
}

QDate PickerDate(const QDateEdit* pPicker)
{
    const QVariant held = pPicker->property(kHeldDate);
    return held.isValid() ? held.toDate() : pPicker->date();
}
