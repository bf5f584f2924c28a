#include "window/NodeInfoBar.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/CtrlId.h"
#include "window/FrameTexts.h"

CNodeInfoBar::CNodeInfoBar(QWidget* pParent) : QWidget(pParent)
{
    SetCtrlId(this, 128);
    // One above the other: the toolbar beside the bar is two lines high (images over
    // their texts), and side by side the two captions are cut on a 1024 pixel screen.
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 0, 6, 0);
    pLayout->setSpacing(0);
    for (int nId : {frame_id::kNodeField, frame_id::kDeviceField})
    {
        auto* pLabel = new QLabel(this);
        SetCtrlId(pLabel, nId);
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setMinimumWidth(pLabel->fontMetrics().averageCharWidth() * 24);
        pLayout->addWidget(pLabel, 1);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CNodeInfoBar::SetText(int nId, const QString& strText)
{
    if (auto* p = DlgItem<QLabel>(this, nId))
    {
        p->setText(strText);
        p->setToolTip(strText); // whole, should a long name still not fit
    }
}

QString CNodeInfoBar::Text(int nId) const
{
    const auto* p = DlgItem<QLabel>(this, nId);
    return p ? p->text() : QString();
}
