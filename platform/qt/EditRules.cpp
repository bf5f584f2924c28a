#include "platform/qt/EditRules.h"

#include <memory>

void BindEditRule(QLineEdit* pEdit, EditRule rule)
{
    auto pBusy = std::make_shared<bool>(false);
    QObject::connect(pEdit, &QLineEdit::textChanged, pEdit, [pEdit, rule = std::move(rule), pBusy]() {
        if (*pBusy)
            return;
        std::string strText = pEdit->text().toStdString();
        int nCaret = -1;
        for (;;)
        {
            const EditFix fix = rule(strText);
            if (fix.kind == EditFix::None)
                break;
            std::string strFixed = ApplyEditFix(strText, fix);
            if (strFixed == strText) // a rule that asks for nothing to change is done
                break;
            strText = std::move(strFixed);
            nCaret = fix.nPos;
        }
        if (nCaret < 0)
            return;
        // One update of the field for the whole run of removals.
        *pBusy = true;
        pEdit->setText(QString::fromStdString(strText));
        // The caret counts UTF-16 units, the rule counts characters.
        pEdit->setCursorPosition(
            static_cast<int>(QString::fromStdString(ApplyEditFix(strText, {EditFix::Truncate, nCaret})).size()));
        *pBusy = false;
    });
}
