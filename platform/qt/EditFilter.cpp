#include "platform/qt/EditFilter.h"

#include "platform/FieldRules.h"
#include "platform/qt/QtMessageBox.h"

namespace {

// Applies fixes until the text passes, as the repeated change notifications of a plain
// edit control would, and keeps the cursor where the user was typing.
template <class Filter>
void Refilter(QLineEdit* pEdit, Filter filter)
{
    std::string strText = pEdit->text().toStdString();
    int nCursor = pEdit->cursorPosition();
    bool bChanged = false;
    for (;;)
    {
        const EditFix fix = filter(strText);
        if (fix.kind == EditFix::None)
            break;
        if (fix.kind == EditFix::DeleteChar && fix.nPos < nCursor)
            --nCursor;
        if (fix.kind == EditFix::Truncate && nCursor > fix.nPos)
            nCursor = fix.nPos;
        strText = ApplyEditFix(strText, fix);
        bChanged = true;
    }
    if (!bChanged)
        return;
    pEdit->setText(QString::fromStdString(strText));
    pEdit->setCursorPosition(nCursor);
}

} // namespace

void WireIntFilter(QLineEdit* pEdit, const std::string& strAllowed, int nMaxLen)
{
    QObject::connect(pEdit, &QLineEdit::textEdited, pEdit, [pEdit, strAllowed, nMaxLen] {
        Refilter(pEdit, [&](const std::string& strText) {
            int nValue = 0;
            return FilterIntEdit(strText, nValue, strAllowed, nMaxLen);
        });
    });
}

void WireFloatFilter(QLineEdit* pEdit, const std::string& strAllowed, int nMaxDecimals)
{
    QObject::connect(pEdit, &QLineEdit::textEdited, pEdit, [pEdit, strAllowed, nMaxDecimals] {
        Refilter(pEdit, [&](const std::string& strText) {
            float fValue = 0;
            return FilterFloatEdit(strText, fValue, strAllowed, nMaxDecimals);
        });
    });
}

bool CheckEditRange(QLineEdit* pEdit, const std::string& strName, float fMin, float fMax, bool bDecimal)
{
    CWidgetMessageHost host(pEdit->window());
    if (CheckFieldRange(host, pEdit->text().toStdString(), strName, fMin, fMax, bDecimal))
        return true;
    pEdit->setFocus();
    pEdit->selectAll();
    return false;
}

bool CheckScaledEditRange(QLineEdit* pEdit, const std::string& strName, int nDecimals, float fMin, float fMax)
{
    CWidgetMessageHost host(pEdit->window());
    if (CheckScaledFieldRange(host, pEdit->text().toStdString(), strName, nDecimals, fMin, fMax))
        return true;
    pEdit->setFocus();
    pEdit->selectAll();
    return false;
}
