/*
 * Carries out the dialog-working script verbs one attempt at a time. RunDialogStep reads the
 * current modal widget afresh on each call, then acts on it, answers Wait with the state it waits
 * for, or answers NotMine for any other verb. Actions that may enter a nested exec(), such as
 * running a command or pressing a button, are posted with zero-delay timers, so the call returns
 * before that loop starts. DialogLoopsSettled gates every verb except open, and SetControl with
 * FindPath turns the text of a set step into a control value.
 */
#include "shell/ScriptDialogSteps.h"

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
#include "shell/MainFrame.h"

namespace {

// Walks the tree level by level, matching each path part exactly against column 0 and taking the
// first match. "A/B" finds the top-level item "A", then its child "B"; any part without a match
// gives null.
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

bool SetControl(QWidget* pControl, const QString& strText)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl))
    {
        pEdit->setText(strText);
        // Reads the text back, so a line edit that does not keep the text as given counts as
        // refused, for example one that cuts it to its maximum length.
        return pEdit->text() == strText;
    }
    if (auto* pDate = qobject_cast<QDateEdit*>(pControl))
    {
        // As typed: the dialog's own rules (clamping) then apply.
        const QDate date = QDate::fromString(strText, QStringLiteral("dd.MM.yyyy"));
        if (date.isValid())
            pDate->setDate(date);
        // Success only means the text parsed as two-digit day, two-digit month and four-digit
        // year; the date the control ends with may differ.
        return date.isValid();
    }
    if (auto* pCombo = qobject_cast<QComboBox*>(pControl))
    {
        // findText matches the whole text, case-sensitively by Qt's default flags. A non-editable
        // combo without such an entry refuses the text.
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
    int nModal = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible() && pWidget->isModal())
            ++nModal;
    // Loop level 1 is the application's loop. With one visible modal dialog the level must be 2.
    // If that dialog was just hidden, the count drops to 0 while the level is still 2, so this
    // stays false until its exec() returns.
    return QThread::currentThread()->loopLevel() == 1 + nModal;
}

DialogStepResult MessageBoxUp(QWidget* pModal, QString& strError)
{
    auto* pBox = qobject_cast<QMessageBox*>(pModal);
    if (!pBox)
        return DialogStepResult::Done;
    strError = QStringLiteral("message box \"%1\": %2").arg(pBox->windowTitle(), pBox->text());
    return DialogStepResult::Failed;
}

DialogStepResult WaitFor(const QString& strState, QString& strError)
{
    strError = strState;
    return DialogStepResult::Wait;
}

} // namespace

DialogStepResult RunDialogStep(CMainFrame& frame, const QString& strVerb, const QString& strArg, QString& strError)
{
    QWidget* pModal = QApplication::activeModalWidget();
    if (strVerb == QLatin1String("open"))
    {
        const int nId = strArg.toInt();
        // Posted rather than called, so that a modal dialog the command opens runs its exec()
        // under the event loop and not inside this step, and the script's timer keeps firing
        // within it. A non-numeric argument gives id 0.
        QTimer::singleShot(0, &frame, [&frame, nId] { frame.RunCommand(nId); });
        return DialogStepResult::Done;
    }
    if (strVerb == QLatin1String("wait-dialog"))
    {
        // Checked before any waiting, so an error box that appears in place of the expected dialog
        // ends the run at once instead of timing out.
        if (MessageBoxUp(pModal, strError) == DialogStepResult::Failed)
            return DialogStepResult::Failed;
        if (!DialogLoopsSettled())
            return WaitFor(QStringLiteral("a closed dialog has not left its loop"), strError);
        if (strArg == QLatin1String("-"))
            return pModal ? WaitFor(QStringLiteral("\"%1\" is still open").arg(pModal->windowTitle()), strError)
                          : DialogStepResult::Done;
        if (pModal && pModal->isVisible() && pModal->windowTitle() == strArg)
            return DialogStepResult::Done;
        return WaitFor(QStringLiteral("the dialog open is \"%1\"").arg(pModal ? pModal->windowTitle() : QString()),
                       strError);
    }
    if (strVerb == QLatin1String("set") || strVerb == QLatin1String("click"))
    {
        if (!DialogLoopsSettled())
            return WaitFor(QStringLiteral("a closed dialog has not left its loop"), strError);
        // The id is the first word. For set, everything after the first space, spaces included, is
        // the text.
        const int nId = strArg.section(QLatin1Char(' '), 0, 0).toInt();
        // Only a QDialog is searched, so a message box or no modal widget at all makes the step
        // wait rather than fail.
        QWidget* pControl = qobject_cast<QDialog*>(pModal) ? DlgItem(pModal, nId) : nullptr;
        if (!pControl)
            return WaitFor(QStringLiteral("no control %1 in the dialog open").arg(nId), strError);
        if (strVerb == QLatin1String("click"))
        {
            auto* pButton = qobject_cast<QAbstractButton*>(pControl);
            if (!pButton || !pButton->isEnabled())
                return WaitFor(QStringLiteral("control %1 is not a button that can be pressed").arg(nId), strError);
            // Deferred for the same reason as open: a dialog the click opens must not run its
            // exec() inside this call.
            QTimer::singleShot(0, pButton, &QAbstractButton::click);
            return DialogStepResult::Done;
        }
        if (!SetControl(pControl, strArg.section(QLatin1Char(' '), 1)))
            return WaitFor(
                QStringLiteral("control %1 does not take \"%2\"").arg(nId).arg(strArg.section(QLatin1Char(' '), 1)),
                strError);
        return DialogStepResult::Done;
    }
    if (strVerb == QLatin1String("wait-connected"))
    {
        if (MessageBoxUp(pModal, strError) == DialogStepResult::Failed)
            return DialogStepResult::Failed;
        if (!DialogLoopsSettled() || frame.IsBusy() || !frame.IsDeviceConnected())
            return WaitFor(QStringLiteral("the corrector is not connected"), strError);
        return DialogStepResult::Done;
    }
    return DialogStepResult::NotMine;
}
