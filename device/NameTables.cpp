/*
 * Defines the UTF-8 report column headings whose order the header ties to flag bits; the archive
 * table's first four entries repeat the current table.
 */
#include "device/NameTables.h"

// In order these name bits 0-3: temperature, battery, short circuit, line break.
const char* const g_astrCurrentDsNames[kCurrentDsNameCount] = {"t", "Бат", "КЗ", "Обрыв"};

// clang-format off
const char* const g_astrArchiveDsNames[kArchiveDsNameCount] = {
    "t", "Бат", "КЗ", "Обрыв", "Доступ", "Чтение", "Сброс", "Калибр.",
    "Запись<BR>(без дост.)", "Запись<BR>(дост.)", "Запись<BR>(тех.реж.)", "Уст.<BR>даты/врем.",
};
// clang-format on

// clang-format off
const char* const g_astrEventNames[kEventNameCount] = {
    "t<BR>(появ.)", "Бат<BR>(появ.)", "КЗ<BR>(появ.)", "Обрыв<BR>(появ.)",
    "t<BR>(проп.)", "Бат<BR>(проп.)", "КЗ<BR>(проп.)", "Обрыв<BR>(проп.)",
    "Доступ", "Сброс", "Калибр.",
    "Запись<BR>(без дост.)", "Запись<BR>(дост.)", "Запись<BR>(тех.реж.)", "Уст.<BR>даты/врем.",
};
// clang-format on
