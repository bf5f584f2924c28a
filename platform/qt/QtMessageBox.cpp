/*
 * Shows modal message boxes, or hands them to a test hook when one is set. CWidgetMessageHost
 * routes IMessageHost calls here with its widget as the owner.
 */
#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QPushButton>

static MessageBoxHook& Hook()
{
    // A function-local static exists from its first use, whatever order static objects start in.
    static MessageBoxHook hook;
    return hook;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

int ShowMessageBox(QWidget* pParent, const std::string& strText, const std::string& strCaption, MsgIcon icon,
                   MsgButtons buttons)
{
    if (Hook())
        return Hook()(strText, strCaption, icon, buttons);
    // Information is also what an icon value outside the four cases gets.
    QMessageBox::Icon qIcon = QMessageBox::Information;
    switch (icon)
    {
    case MsgIcon::Error:
        qIcon = QMessageBox::Critical;
        break;
    case MsgIcon::Information:
        qIcon = QMessageBox::Information;
        break;
    case MsgIcon::Question:
        qIcon = QMessageBox::Question;
        break;
    case MsgIcon::Warning:
        qIcon = QMessageBox::Warning;
        break;
    }
    QMessageBox box(qIcon, QString::fromStdString(strCaption), QString::fromStdString(strText), QMessageBox::NoButton,
                    pParent);
    // Texts carry names the operator typed (a node called "<b>x</b>"): shown as typed.
    box.setTextFormat(Qt::PlainText);
    if (buttons == MsgButtons::YesNo)
    {
        box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        QAbstractButton* pNo = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        // Escape presses No, so it answers IDNO.
        box.setEscapeButton(pNo);
    }
    else
    {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    }
    // With a parent only that window is blocked; without one, the whole application is.
    box.setWindowModality(pParent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    QAbstractButton* pClicked = box.clickedButton();
    if (buttons == MsgButtons::YesNo)
        return (pClicked && box.buttonRole(pClicked) == QMessageBox::YesRole) ? IDYES : IDNO;
    // A box closed without a button click gives IDCANCEL; for Yes/No, anything but the Yes button
    // gives IDNO.
    return pClicked ? IDOK : IDCANCEL;
}

int CWidgetMessageHost::MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon,
                                   MsgButtons buttons)
{
    return ShowMessageBox(m_pOwner, strText, strCaption, icon, buttons);
}
