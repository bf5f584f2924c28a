// A plain message-box-sized sample, so the renderer always has something to draw.
#include <QLabel>

#include "tools/screens/ScreenRegistry.h"

KVELMAR_SCREEN(sample_label)
{
    auto p = std::make_unique<QLabel>(QStringLiteral("Контроль значений: образец надписи"));
    p->setMargin(12);
    return p;
}
