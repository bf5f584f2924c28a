/*
 * Builds the link state bar as a plain widget of sunken QLabel fields and three lamp labels,
 * placed by hand: Layout, run on each resize, sets them from the right edge leftwards and gives
 * the status field what is left. Each lamp keeps its LampIcon as an int "lamp" property, so
 * SetLamp redraws only on change and Lamp reads it back. Fields and lamps are found again by their
 * control ids through DlgItem.
 */
#include "window/LinkStateBar.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include "platform/qt/CtrlId.h"
#include "window/FrameTexts.h"

using namespace frame_id;

namespace {

constexpr int kLampSize = 12;
constexpr int kSendLampOffset = 10;
constexpr int kReceiveLampOffset = 42;
constexpr int kLampTop = 2;
constexpr int kDataWellWidth = 64; // room for the two lamps at their offsets
constexpr int kBusyWellWidth = 24;

// Idle and any value outside the enumerators get the idle lamp file.
const char* LampFile(LampIcon which)
{
    switch (which)
    {
    case LampIcon::Lit:
        return ":/kvelmar/lamp_lit.svg";
    case LampIcon::Dark:
        return ":/kvelmar/lamp_dark.svg";
    case LampIcon::Busy:
        return ":/kvelmar/lamp_busy.svg";
    case LampIcon::Idle:
        break;
    }
    return ":/kvelmar/lamp_idle.svg";
}

} // namespace

const QIcon& LampIconOf(LampIcon which)
{
    // Built once and indexed by static_cast<int>(which), so element i must be the icon of the
    // enumerator whose value is i.
    static const QIcon icons[] = {QIcon(LampFile(LampIcon::Lit)), QIcon(LampFile(LampIcon::Dark)),
                                  QIcon(LampFile(LampIcon::Busy)), QIcon(LampFile(LampIcon::Idle))};
    return icons[static_cast<int>(which)];
}

CLinkStateBar::CLinkStateBar(QWidget* pParent) : QWidget(pParent)
{
    SetCtrlId(this, 134);
    // Each sample is the widest text the field is sized for; the status field has none, so Layout
    // sizes it.
    AddField(kBaudField, Qt::AlignCenter, QStringLiteral("115200"));
    AddField(kPortField, Qt::AlignCenter, QStringLiteral("COM 88"));
    AddField(kDataLampWell, Qt::AlignCenter, QString())->setFixedWidth(kDataWellWidth);
    AddLamp(kSendLamp, LampIcon::Dark);
    AddLamp(kReceiveLamp, LampIcon::Dark);
    AddField(kBusyLampWell, Qt::AlignCenter, QString())->setFixedWidth(kBusyWellWidth);
    AddLamp(kBusyLamp, LampIcon::Idle);
    AddField(kProgressField, Qt::AlignCenter, QStringLiteral("Осталось 9999 сек."));
    AddField(kPhaseField, Qt::AlignCenter, QStringLiteral("Установка соед.(аппаратн.)"));
    AddField(kStatusField, Qt::AlignLeft | Qt::AlignVCenter, QString());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QLabel* CLinkStateBar::AddField(int nId, Qt::Alignment align, const QString& strWidest)
{
    auto* pLabel = new QLabel(this);
    SetCtrlId(pLabel, nId);
    pLabel->setAlignment(align);
    pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pLabel->setTextFormat(Qt::PlainText);
    const QFontMetrics metrics(pLabel->font());
    if (!strWidest.isEmpty())
        pLabel->setFixedWidth(metrics.horizontalAdvance(strWidest) + 2 * metrics.averageCharWidth());
    // Tall enough for text with 6 pixels spare and for a lamp with kLampTop above and below: a
    // 13-pixel font gives max(19, 16) = 19.
    pLabel->setFixedHeight(qMax(metrics.height() + 6, kLampSize + 2 * kLampTop));
    return pLabel;
}

QLabel* CLinkStateBar::AddLamp(int nId, LampIcon icon)
{
    auto* pLamp = new QLabel(this);
    SetCtrlId(pLamp, nId);
    pLamp->setFixedSize(kLampSize, kLampSize);
    pLamp->setProperty("lamp", static_cast<int>(icon));
    pLamp->setPixmap(LampIconOf(icon).pixmap(QSize(kLampSize, kLampSize), devicePixelRatioF()));
    return pLamp;
}

bool CLinkStateBar::SetText(int nId, const QString& strText)
{
    auto* pLabel = DlgItem<QLabel>(this, nId);
    if (!pLabel)
        return false;
    // Unchanged text touches neither the label nor its tooltip.
    if (pLabel->text() != strText)
    {
        pLabel->setText(strText);
        // A field narrower than its text (the status text at the window's first size)
        // shows the whole of it when the pointer rests on it.
        pLabel->setToolTip(strText);
    }
    return true;
}

QString CLinkStateBar::Text(int nId) const
{
    const auto* pLabel = DlgItem<QLabel>(this, nId);
    return pLabel ? pLabel->text() : QString();
}

bool CLinkStateBar::SetLamp(int nId, LampIcon icon)
{
    auto* pLamp = DlgItem<QLabel>(this, nId);
    // kBaudField is a QLabel too, but only the three lamp ids pass, so a text field never gets a
    // pixmap.
    if (!pLamp || (nId != kSendLamp && nId != kReceiveLamp && nId != kBusyLamp))
        return false;
    if (pLamp->property("lamp").toInt() != static_cast<int>(icon))
    {
        pLamp->setProperty("lamp", static_cast<int>(icon));
        pLamp->setPixmap(LampIconOf(icon).pixmap(QSize(kLampSize, kLampSize), devicePixelRatioF()));
    }
    return true;
}

LampIcon CLinkStateBar::Lamp(int nId) const
{
    const auto* pLamp = DlgItem<QLabel>(this, nId);
    return pLamp ? static_cast<LampIcon>(pLamp->property("lamp").toInt()) : LampIcon::Idle;
}

QSize CLinkStateBar::sizeHint() const
{
    // A base of 200 plus the current widths of the fixed fields; the height follows the status
    // field, or is 20 without it.
    int nWidth = 200;
    for (int nId : {kBaudField, kPortField, kDataLampWell, kBusyLampWell, kProgressField, kPhaseField})
        if (const auto* p = DlgItem<QLabel>(this, nId))
            nWidth += p->width();
    const auto* pStatus = DlgItem<QLabel>(this, kStatusField);
    return QSize(nWidth, pStatus ? pStatus->height() : 20);
}

QSize CLinkStateBar::minimumSizeHint() const
{
    // Zero minimum width lets the bar shrink; Layout then hides the status field.
    return QSize(0, sizeHint().height());
}

void CLinkStateBar::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Layout();
}

void CLinkStateBar::Layout()
{
    if (!m_bReady)
        return;
    // From the right edge: baud, port, the data lamps' well, the busy lamp's well,
    // progress, phase; the status text gets what is left, nothing when there is none.
    int x = width();
    // Moves a field to the left of x and returns its new left edge; a missing field leaves x
    // unchanged and returns 0.
    auto place = [&x](QWidget* pField) {
        if (!pField)
            return 0;
        x -= pField->width();
        pField->move(x, 0);
        return x;
    };
    place(DlgItem<QLabel>(this, kBaudField));
    place(DlgItem<QLabel>(this, kPortField));
    // At width 800 with baud and port 60 wide, data well 64, busy well 24, progress 120 and phase
    // 180, x goes 740, 680, 616 (send lamp at 626, receive at 658), 592 (busy lamp at 598), 472,
    // 292, and the status field gets 0 to 292.
    const int xData = place(DlgItem<QLabel>(this, kDataLampWell));
    if (auto* p = DlgItem<QLabel>(this, kSendLamp))
        p->setGeometry(xData + kSendLampOffset, kLampTop, kLampSize, kLampSize);
    if (auto* p = DlgItem<QLabel>(this, kReceiveLamp))
        p->setGeometry(xData + kReceiveLampOffset, kLampTop, kLampSize, kLampSize);
    auto* pBusyWell = DlgItem<QLabel>(this, kBusyLampWell);
    const int xBusy = place(pBusyWell);
    if (auto* p = DlgItem<QLabel>(this, kBusyLamp); p && pBusyWell)
        p->setGeometry(xBusy + (pBusyWell->width() - kLampSize) / 2, kLampTop, kLampSize, kLampSize);
    place(DlgItem<QLabel>(this, kProgressField));
    auto* pPhase = DlgItem<QLabel>(this, kPhaseField);
    place(pPhase);
    if (auto* p = DlgItem<QLabel>(this, kStatusField))
    {
        p->setGeometry(0, 0, qMax(0, x), pPhase ? pPhase->height() : p->height());
        // When the right-hand fields fill the bar, x is 0 or less and the status field is hidden
        // at width 0.
        p->setVisible(x > 0);
    }
    // Lamps sit on top of their wells.
    for (int nId : {kSendLamp, kReceiveLamp, kBusyLamp})
        if (auto* p = DlgItem<QLabel>(this, nId))
            p->raise();
}
