#pragma once
// Control ids on widgets: every control of a dialog or bar carries the number the
// program knows it by, so code and tests find it by that number.

#include <QObject>
#include <QString>
#include <QWidget>

// Marks w as control nId (its object name becomes "id<nId>").
void SetCtrlId(QWidget* w, int nId);
int CtrlIdOf(const QWidget* w); // 0 when it carries none
QString CtrlObjectName(int nId);

// The control nId under pParent, or null.
template <class T = QWidget>
T* DlgItem(const QObject* pParent, int nId)
{
    return pParent ? pParent->findChild<T*>(CtrlObjectName(nId)) : nullptr;
}
