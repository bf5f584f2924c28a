#include "platform/qt/EditFilter.h"

#include <memory>
#include <utility>

#include "platform/FieldRules.h"
#include "platform/qt/QtMessageBox.h"

namespace {

// Applies fixes until the text passes, as the repeated change notifications of a plain
// edit control would, and keeps the cursor where the user was typing.
// Characters an edit put into the field: the new text less what it shares with the old one
// at both ends. One for a key typed, more for a paste or a drop.
int InsertedLength(const QString& strOld, const QString& strNew)
{
    qsizetype nPrefix = 0;
    const qsizetype nShorter = std::min(strOld.size(), strNew.size());
    while (nPrefix < nShorter && strOld[nPrefix] == strNew[nPrefix])
        ++nPrefix;
    qsizetype nSuffix = 0;
    while (nSuffix < nShorter - nPrefix && strOld[strOld.size() - 1 - nSuffix] == strNew[strNew.size() - 1 - nSuffix])
        ++nSuffix;
    return static_cast<int>(strNew.size() - nPrefix - nSuffix);
}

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
    // A decimal typed beyond the field's last one is dropped at the key, where the user
    // sees it go. A pasted value keeps all its decimals: cutting "7.25" to "7.2" would
    // write a total nobody typed, so the dialog's check refuses it instead.
    // The text before the edit: the last two texts the field held are kept, so the edit's
    // own change notice may come before or after this one.
    auto pTexts = std::make_shared<std::pair<QString, QString>>(QString(), pEdit->text()); // before, now
    QObject::connect(pEdit, &QLineEdit::textEdited, pEdit, [pEdit, strAllowed, nMaxDecimals, pTexts] {
        const QString strNow = pEdit->text();
        const QString& strBefore = pTexts->second == strNow ? pTexts->first : pTexts->second;
        const bool bPasted = InsertedLength(strBefore, strNow) > 1;
        Refilter(pEdit, [&](const std::string& strText) {
            float fValue = 0;
            const EditFix fix = FilterFloatEdit(strText, fValue, strAllowed, nMaxDecimals);
            return bPasted && fix.kind == EditFix::Truncate ? EditFix{} : fix;
        });
    });
    QObject::connect(pEdit, &QLineEdit::textChanged, pEdit, [pTexts](const QString& strText) {
        if (strText != pTexts->second)
            *pTexts = {pTexts->second, strText};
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
