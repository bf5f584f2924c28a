/*
 * Stores a control id on a widget twice: as the object name "id<n>", which DlgItem finds, and as a
 * property that CtrlIdOf reads back.
 */
#include "platform/qt/CtrlId.h"

#include <QVariant>

static const char* const kCtrlIdProperty = "ctrlId";

QString CtrlObjectName(int nId)
{
    return QStringLiteral("id%1").arg(nId);
}

void SetCtrlId(QWidget* w, int nId)
{
    w->setObjectName(CtrlObjectName(nId));
    w->setProperty(kCtrlIdProperty, nId);
}

int CtrlIdOf(const QWidget* w)
{
    return w ? w->property(kCtrlIdProperty).toInt() : 0;
}
