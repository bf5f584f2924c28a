/*
 * UTF-8 texts for the node base dialogs: titles, buttons, delete confirmations, information panel
 * labels, and the labels and refusal messages of the node and device edit dialogs. Each one is a
 * narrow string that the node edit dialog turns into a QString with fromUtf8 before showing it.
 * Texts with %s hold printf-style placeholders that the caller fills in.
 */
#pragma once
// Texts of the node base dialogs (UTF-8).

#include "nodes/NodeTexts.h"

namespace node_dlg_text {

inline constexpr const char* kBaseTitle = "База узлов учета";
inline constexpr const char* kRootItem = "Все узлы";
inline constexpr const char* kAdd = "Добавить";
inline constexpr const char* kEdit = "Изменить";
inline constexpr const char* kDelete = "Удалить";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Отмена";

inline constexpr const char* kNothingChosen = "Ни одно из устройств не было выбрано!";
inline constexpr const char* kDeleteCaption = "Удаление";
// One %s placeholder, for the node's name.
inline constexpr const char* kDeleteNode = "Удалить узел учета \"%s\"?";
// Two %s placeholders in order: the device's name first, then the name of its node.
inline constexpr const char* kDeleteDevice = "Удалить устройство \"%s\" (узел учета \"%s\")?";

// Information panel lines.
inline constexpr const char* kPanelName = "Имя: ";
inline constexpr const char* kPanelConnType = "Тип соединения: ";
inline constexpr const char* kPanelPhone = "Телефон: ";
inline constexpr const char* kPanelNote = "Комментарий: ";
inline constexpr const char* kPanelNetAddress = "Сетевой адрес: ";
inline constexpr const char* kPanelIpAddress = "IP адрес: ";
inline constexpr const char* kPanelUdpPort = "UDP порт: ";
inline constexpr const char* kPanelIpPort = "IP порт: ";

// Node edit dialog.
inline constexpr const char* kNodeEditTitle = "Добавить/Редактировать";
inline constexpr const char* kNodeName = "Название узла учета:";
inline constexpr const char* kConnType = "Тип соединения:";
inline constexpr const char* kPhone = "Телефон:";
inline constexpr const char* kNote = "Примечание:";
// The node edit dialog refuses OK with this when the name field is empty after copying.
inline constexpr const char* kNodeNameRequired = "Обязательно должно быть заполнено поле 'Название узла учета'!";
// Shown only when the modem connection type is chosen and the telephone is empty.
inline constexpr const char* kPhoneRequired =
    "При телефонном соединении обязательно должно быть заполнено поле 'Телефон'!";
// The node edit dialog fills this through FillName, which replaces only the first %s. The text
// must keep a single placeholder, and the name has to go there.
inline constexpr const char* kNodeExists = "Узел учета с именем %s уже существует в базе данных! Измените имя!";

// Device edit dialog.
inline constexpr const char* kDeviceEditTitle = "Создать/Редактировать";
inline constexpr const char* kServiceGroup = "Служебная информация:";
inline constexpr const char* kDeviceName = "Название:";
inline constexpr const char* kNetNumber = "Сетевой номер (вычислителя):";
inline constexpr const char* kIpGroup = "IP network";
inline constexpr const char* kUdpPort = "UDP порт:";
inline constexpr const char* kIpPort = "IP порт:";
inline constexpr const char* kIpAddress = "IP адрес:";
inline constexpr const char* kDeviceNameRequired = "Обязательно должно быть заполнено поле 'Название'!";
inline constexpr const char* kNetNumberRequired = "Обязательно должно быть заполнено поле 'Сетевой номер'!";
// Field names in the range messages.
inline constexpr const char* kUdpPortField = "UDP порт";
inline constexpr const char* kIpPortField = "IP порт";
// Its wording states the accepted form: four numbers from 0 to 255 joined by dots.
inline constexpr const char* kBadIpAddress =
    "Значение поля \"IP адрес\" должно быть адресом IPv4: четыре числа 0 - 255, разделенные точками!";

} // namespace node_dlg_text
