#include "window/reports/ReportFileDlg.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "platform/qt/NameIconProvider.h"
#include "platform/qt/QtMessageBox.h"
#include "reports/DataFile.h"
#include "window/reports/ReportDlgTexts.h"

namespace txt = report_dlg_text;

namespace {

// "Таблица Excel(*.xls)" already names its pattern; a description that does not gets
// it added, so the dialog filters by what the caller asked for.
QString FilterText(const FileDlgFilter& filter)
{
    QString strDescription = QString::fromStdString(filter.strDescription);
    const QString strPattern = QString::fromStdString(filter.strPattern);
    if (strDescription.endsWith(QLatin1Char('(') + strPattern + QLatin1Char(')')))
        return strDescription;
    return strDescription + QStringLiteral(" (") + strPattern + QLatin1Char(')');
}

} // namespace

CReportFileDlg::CReportFileDlg(const FileDlgData& data, QWidget* pParent) : QFileDialog(pParent)
{
    // The same dialog on every desktop, and one the tests can drive.
    setOption(QFileDialog::DontUseNativeDialog);
    UseNameIcons(this);
    setWindowTitle(QString::fromStdString(data.strTitle));
    setLabelText(QFileDialog::LookIn, QString::fromUtf8(txt::kFileLookIn));
    setLabelText(QFileDialog::FileName, QString::fromUtf8(txt::kFileName));
    setLabelText(QFileDialog::FileType, QString::fromUtf8(txt::kFileType));
    setLabelText(QFileDialog::Accept, QString::fromUtf8(data.bSave ? txt::kFileSave : txt::kFileOpen));
    setLabelText(QFileDialog::Reject, QString::fromUtf8(txt::kCancel));
    if (data.bSave)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // An existing file is replaced only after a question, asked in accept() about
        // the name that will be written.
        setOption(QFileDialog::DontConfirmOverwrite);
    }
    else
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    }
    for (const FileDlgFilter& filter : data.filters)
    {
        m_Filters << FilterText(filter);
        // "*.xls" -> ".xls"; a pattern of any other shape gives no extension.
        const QString strPattern = QString::fromStdString(filter.strPattern);
        const bool bSingle = strPattern.startsWith(QLatin1String("*.")) && strPattern.size() > 2 &&
                             !strPattern.mid(1).contains(QRegularExpression(QStringLiteral("[*?\\[ ;]")));
        m_Extensions << (bSingle ? strPattern.mid(1) : QString());
    }
    setNameFilters(m_Filters);
    if (data.nFilterIndex >= 1 && data.nFilterIndex <= m_Filters.size())
        selectNameFilter(m_Filters[data.nFilterIndex - 1]);
    if (!data.strInitialDir.empty())
        setDirectory(QString::fromStdString(data.strInitialDir));
}

void CReportFileDlg::TakeResult(FileDlgData& data) const
{
    const QStringList files = selectedFiles();
    data.strPath = files.isEmpty() ? std::string() : files.first().toStdString();
    const int nIndex = static_cast<int>(m_Filters.indexOf(selectedNameFilter()));
    data.nFilterIndex = nIndex >= 0 ? nIndex + 1 : 1;
}

QString CReportFileDlg::FinalPath(const QString& strTyped) const
{
    const int nIndex = static_cast<int>(m_Filters.indexOf(selectedNameFilter()));
    const QString strExt = nIndex >= 0 ? m_Extensions.value(nIndex) : QString();
    if (strExt.isEmpty())
        return strTyped;
    return QString::fromStdString(ForceExtension(strTyped.toStdString(), strExt.toStdString()));
}

void CReportFileDlg::accept()
{
    const QStringList files = selectedFiles();
    if (acceptMode() != QFileDialog::AcceptSave || files.isEmpty() || QFileInfo(files.first()).isDir())
    {
        QFileDialog::accept(); // opening, or a folder typed: the dialog goes there
        return;
    }
    const QFileInfo final(FinalPath(files.first()));
    if (final.exists())
    {
        // The question the file dialog itself asks, about the file that will be written:
        // a data file may be the only copy of a reading.
        const QString strQuestion =
            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(final.fileName());
        if (ShowMessageBox(this, strQuestion.toStdString(), windowTitle().toStdString(), MsgIcon::Warning,
                           MsgButtons::YesNo) != IDYES)
            return;
    }
    QFileDialog::accept();
}

bool CReportFileDlg::Run(QWidget* pParent, FileDlgData& data)
{
    CReportFileDlg dlg(data, pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.TakeResult(data);
    return !data.strPath.empty();
}
