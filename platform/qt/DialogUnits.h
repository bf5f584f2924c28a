#pragma once
// Sizes given in dialog units (a quarter of the average character width across, an
// eighth of the font height down), so a control keeps its proportions to the text at
// any font and scale.

#include <QFontMetrics>
#include <QSize>
#include <QWidget>

inline QSize DluSize(const QWidget* pWidget, int nWidth, int nHeight)
{
    const QFontMetrics fm = pWidget->fontMetrics();
    return QSize((nWidth * fm.averageCharWidth() + 3) / 4, (nHeight * fm.height() + 7) / 8);
}
