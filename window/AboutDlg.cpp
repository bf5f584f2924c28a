/*
 * Builds the about box as a grid: a 32-pixel icon spanning three rows on the left, the product,
 * version and date labels stacked in the middle column, and an OK button on the right that closes
 * the dialog as accepted.
 */
#include "window/AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "platform/qt/CtrlId.h"
#include "window/FrameTexts.h"

using namespace frame_text;

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    SetCtrlId(this, 100);
    setWindowTitle(QString::fromUtf8(kAboutTitle));

    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(QIcon(QStringLiteral(":/kvelmar/kvelmar.svg")).pixmap(32, 32));
    auto* pProduct = new QLabel(QString::fromUtf8(kAboutProduct), this);
    // Only the literal "%s" is swapped for the version by QString::replace, so the format never
    // reaches a printf-style call.
    auto* pVersion = new QLabel(
        QString::fromUtf8(kAboutVersionFormat).replace(QLatin1String("%s"), QString::fromUtf8(kAboutVersion)), this);
    SetCtrlId(pVersion, frame_id::kAboutVersion);
    auto* pDate = new QLabel(QString::fromUtf8(kAboutDate), this);
    SetCtrlId(pDate, frame_id::kAboutDate);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetCtrlId(pButtons->button(QDialogButtonBox::Ok), 1); // IDOK
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(pIcon, 0, 0, 3, 1, Qt::AlignTop);
    pLayout->addWidget(pProduct, 0, 1);
    pLayout->addWidget(pVersion, 1, 1);
    pLayout->addWidget(pDate, 2, 1);
    pLayout->addWidget(pButtons, 0, 2, 3, 1, Qt::AlignTop);
    // Column 1 takes all spare width, so the icon and the button keep their own size.
    pLayout->setColumnStretch(1, 1);
    pLayout->setHorizontalSpacing(16);
    setSizeGripEnabled(false);
}
