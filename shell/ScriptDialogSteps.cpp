#include "shell/ScriptDialogSteps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include "platform/qt/CtrlId.h"
#include "shell/MainFrame.h"

namespace {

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

} // namespace

DialogStepResult RunDialogStep(CMainFrame& frame, const QString& strVerb, const QString& strArg, QString& strError)
{
    QWidget* pModal = QApplication::activeModalWidget();
    if (strVerb == QLatin1String("open"))
    {
        const int nId = strArg.toInt();
        QTimer::singleShot(0, &frame, [&frame, nId] { frame.RunCommand(nId); });
        return DialogStepResult::Done;
    }
    if (strVerb == QLatin1String("wait-dialog"))
    {
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
        {
            strError = QStringLiteral("message box \"%1\": %2").arg(pBox->windowTitle(), pBox->text());
            return DialogStepResult::Failed;
        }
        if (strArg == QLatin1String("-"))
            return pModal ? DialogStepResult::Wait : DialogStepResult::Done;
        return pModal && pModal->isVisible() && pModal->windowTitle() == strArg ? DialogStepResult::Done
                                                                                : DialogStepResult::Wait;
    }
    if (strVerb == QLatin1String("set") || strVerb == QLatin1String("click"))
    {
        const int nId = strArg.section(QLatin1Char(' '), 0, 0).toInt();
        QWidget* pControl = qobject_cast<QDialog*>(pModal) ? DlgItem(pModal, nId) : nullptr;
        if (!pControl)
        {
            strError = QStringLiteral("no control %1 in the dialog open").arg(nId);
            return DialogStepResult::Failed;
        }
        if (strVerb == QLatin1String("click"))
        {
            auto* pButton = qobject_cast<QAbstractButton*>(pControl);
            if (!pButton || !pButton->isEnabled())
            {
                strError = QStringLiteral("control %1 is not a button that can be pressed").arg(nId);
                return DialogStepResult::Failed;
            }
            QTimer::singleShot(0, pButton, &QAbstractButton::click);
            return DialogStepResult::Done;
        }
        if (!SetControl(pControl, strArg.section(QLatin1Char(' '), 1)))
        {
            strError =
                QStringLiteral("control %1 does not take \"%2\"").arg(nId).arg(strArg.section(QLatin1Char(' '), 1));
            return DialogStepResult::Failed;
        }
        return DialogStepResult::Done;
    }
    if (strVerb == QLatin1String("wait-connected"))
    {
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
        {
            strError = QStringLiteral("message box \"%1\": %2").arg(pBox->windowTitle(), pBox->text());
            return DialogStepResult::Failed;
        }
        if (frame.IsBusy())
            return DialogStepResult::Wait;
        if (frame.m_bDeviceConnected)
            return DialogStepResult::Done;
        strError = QStringLiteral("the corrector is not connected");
        return DialogStepResult::Failed;
    }
    return DialogStepResult::NotMine;
}
