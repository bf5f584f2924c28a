/*
 * Steps that drive modal dialogs the way an operator would. Each step first checks, through
 * DialogLoopsSettled, that no closed dialog is still inside its exec(), and then looks at
 * QApplication::activeModalWidget. SetStep and ClickStep find their control through
 * SettledControl, which reads the numeric id and calls DlgItem; SetStep then fills it with
 * SetControl, which acts by the control's type. Opening a command and pressing a button are queued
 * on a zero timer, so the modal loop they start runs after the step has returned. A step that
 * cannot finish yet returns Wait and leaves its reason in state.strError for the runner's deadline
 * message.
 */
#include "window/ScriptDialogSteps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "platform/qt/CtrlId.h"
#include "window/MainFrame.h"

namespace {

// Walks down one level per path part, starting at the top-level items, and takes the first item
// whose column 0 text equals the part; "A/B" finds top-level A, then its child B. It returns null
// as soon as a part has no match, and also for a path with no parts.
QTreeWidgetItem* FindPath(QTreeWidget* pTree, const QStringList& path)
{
    QTreeWidgetItem* pFound = nullptr;
    for (const QString& strPart : path)
    {
        const int nCount = pFound ? pFound->childCount() : pTree->topLevelItemCount();
        QTreeWidgetItem* pNext = nullptr;
        for (int i = 0; i < nCount && !pNext; ++i)
        {
            QTreeWidgetItem* pItem = pFound ? pFound->child(i) : pTree->topLevelItem(i);
            if (pItem->text(0) == strPart)
                pNext = pItem;
        }
        if (!pNext)
            return nullptr;
        pFound = pNext;
    }
    return pFound;
}

// Returns true only when the control took the text; any other control type never does.
bool SetControl(QWidget* pControl, const QString& strText)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl))
    {
        pEdit->setText(strText);
        // The text is read back, so an edit that shortens or changes it counts as not taken.
        return pEdit->text() == strText;
    }
    if (auto* pDate = qobject_cast<QDateEdit*>(pControl))
    {
        // As typed: the dialog's own rules (clamping) then apply.
        const QDate date = QDate::fromString(strText, QStringLiteral("dd.MM.yyyy"));
        if (date.isValid())
            pDate->setDate(date);
        return date.isValid();
    }
    if (auto* pCombo = qobject_cast<QComboBox*>(pControl))
    {
        // findText matches the whole entry text exactly; a non-editable combo box with no such
        // entry refuses the text.
        const int nIndex = pCombo->findText(strText);
        if (nIndex >= 0)
            pCombo->setCurrentIndex(nIndex);
        else if (pCombo->isEditable())
            pCombo->setEditText(strText);
        else
            return false;
        return true;
    }
    if (auto* pTree = qobject_cast<QTreeWidget*>(pControl))
    {
        QTreeWidgetItem* pItem = FindPath(pTree, strText.split(QLatin1Char('/')));
        if (pItem)
            pTree->setCurrentItem(pItem);
        return pItem != nullptr;
    }
    return false;
}

// Each visible modal dialog runs one event loop of its own above the application's; a
// loop more than that is a dialog that has been hidden but has not yet left exec().
bool DialogLoopsSettled()
{
    // Counts the visible modal top-level windows; each one should account for exactly one nested
    // loop.
    int nModal = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible() && pWidget->isModal())
            ++nModal;
    // Level 1 is the application's own loop, so two open dialogs give level 3; a higher level
    // means a hidden dialog has not yet returned from exec().
    return QThread::currentThread()->loopLevel() == 1 + nModal;
}

// A message box where a dialog is expected fails the step with its text.
bool MessageBoxUp(QWidget* pModal, StepState& state)
{
    auto* pBox = qobject_cast<QMessageBox*>(pModal);
    if (!pBox)
        return false;
    state.strError = QStringLiteral("message box \"%1\": %2").arg(pBox->windowTitle(), pBox->text());
    return true;
}

StepResult WaitFor(const QString& strState, StepState& state)
{
    state.strError = strState;
    return StepResult::Wait;
}

// The control ID (the first word of the argument) of the active modal dialog once every
// closed dialog has left its loop; null with the state waited for in the meantime.
QWidget* SettledControl(const QString& strArg, int& nId, StepState& state)
{
    // "12 some text" gives id 12; a first word that is not a number gives 0.
    nId = strArg.section(QLatin1Char(' '), 0, 0).toInt();
    if (!DialogLoopsSettled())
    {
        state.strError = QStringLiteral("a closed dialog has not left its loop");
        return nullptr;
    }
    QWidget* pModal = QApplication::activeModalWidget();
    QWidget* pControl = qobject_cast<QDialog*>(pModal) ? DlgItem(pModal, nId) : nullptr;
    if (!pControl)
        state.strError = QStringLiteral("no control %1 in the dialog open").arg(nId);
    return pControl;
}

} // namespace

// The command runs from a later timer event, so a modal dialog it opens spins its loop outside
// this step; the step is done at once, and wait-dialog then waits for the dialog.
StepResult OpenStep(CMainFrame& frame, const QString& strArg, StepState&)
{
    const int nId = strArg.toInt();
    QTimer::singleShot(0, &frame, [&frame, nId] { frame.RunCommand(nId); });
    return StepResult::Done;
}

StepResult WaitDialogStep(CMainFrame&, const QString& strArg, StepState& state)
{
    QWidget* pModal = QApplication::activeModalWidget();
    if (MessageBoxUp(pModal, state))
        return StepResult::Failed;
    if (!DialogLoopsSettled())
        return WaitFor(QStringLiteral("a closed dialog has not left its loop"), state);
    // "-" asks for no modal dialog at all.
    if (strArg == QLatin1String("-"))
        return pModal ? WaitFor(QStringLiteral("\"%1\" is still open").arg(pModal->windowTitle()), state)
                      : StepResult::Done;
    if (pModal && pModal->isVisible() && pModal->windowTitle() == strArg)
        return StepResult::Done;
    return WaitFor(QStringLiteral("the dialog open is \"%1\"").arg(pModal ? pModal->windowTitle() : QString()), state);
}

StepResult SetStep(CMainFrame&, const QString& strArg, StepState& state)
{
    int nId = 0;
    QWidget* pControl = SettledControl(strArg, nId, state);
    if (!pControl)
        return StepResult::Wait;
    // Everything after the id, spaces included: "12 Main line" gives "Main line". A refusal waits
    // instead of failing, so a control that is filled later can still take the text before the
    // deadline.
    const QString strText = strArg.section(QLatin1Char(' '), 1);
    if (!SetControl(pControl, strText))
        return WaitFor(QStringLiteral("control %1 does not take \"%2\"").arg(nId).arg(strText), state);
    return StepResult::Done;
}

StepResult ClickStep(CMainFrame&, const QString& strArg, StepState& state)
{
    int nId = 0;
    QWidget* pControl = SettledControl(strArg, nId, state);
    if (!pControl)
        return StepResult::Wait;
    auto* pButton = qobject_cast<QAbstractButton*>(pControl);
    if (!pButton || !pButton->isEnabled())
        return WaitFor(QStringLiteral("control %1 is not a button that can be pressed").arg(nId), state);
    // Queued, so a dialog that the click opens runs its loop after this step has returned.
    QTimer::singleShot(0, pButton, &QAbstractButton::click);
    return StepResult::Done;
}

StepResult WaitConnectedStep(CMainFrame& frame, const QString&, StepState& state)
{
    if (MessageBoxUp(QApplication::activeModalWidget(), state))
        return StepResult::Failed;
    // Also waits while an operation is still running, not only for the connected flag.
    if (!DialogLoopsSettled() || frame.IsBusy() || !frame.Session().Snapshot().bDeviceConnected)
        return WaitFor(QStringLiteral("the corrector is not connected"), state);
    return StepResult::Done;
}
