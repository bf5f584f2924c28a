/*
 * Shows a non-native Qt file dialog set up from a FileDlgData. The constructor turns each filter
 * into the text the dialog lists, keeps those texts in m_Filters and preselects the caller's
 * filter. TakeResult maps the chosen path and filter back into the same data. Run joins the two
 * into one modal call, so a caller fills the data, calls Run and reads strPath and nFilterIndex
 * when it returns true.
 */
#include "reports/dialogs/ReportFileDlg.h"

#include "platform/qt/NameIconProvider.h"
#include "reports/dialogs/ReportDlgTexts.h"

namespace txt = report_dlg_text;

namespace {

// "Таблица Excel(*.xls)" already names its pattern; a description that does not gets
// it added, so the dialog filters by what the caller asked for.
QString FilterText(const FileDlgFilter& filter)
{
    QString strDescription = QString::fromStdString(filter.strDescription);
    const QString strPattern = QString::fromStdString(filter.strPattern);
    // Only an exact trailing "(pattern)" counts: "Отчёт" with "*.htm" becomes "Отчёт (*.htm)".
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
        setFileMode(QFileDialog::AnyFile); // an existing file is overwritten after a question
    }
    else
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    }
    // m_Filters keeps these exact texts, and TakeResult finds the chosen filter by matching
    // against them.
    for (const FileDlgFilter& filter : data.filters)
        m_Filters << FilterText(filter);
    setNameFilters(m_Filters);
    // nFilterIndex counts from 1; 0 or an index past the list leaves the dialog's own first
    // choice.
    if (data.nFilterIndex >= 1 && data.nFilterIndex <= m_Filters.size())
        selectNameFilter(m_Filters[data.nFilterIndex - 1]);
    if (!data.strInitialDir.empty())
        setDirectory(QString::fromStdString(data.strInitialDir));
}

void CReportFileDlg::TakeResult(FileDlgData& data) const
{
    const QStringList files = selectedFiles();
    data.strPath = files.isEmpty() ? std::string() : files.first().toStdString();
    // Converts back to the 1-based numbering the constructor used; a filter text not found in
    // m_Filters gives 1.
    const int nIndex = static_cast<int>(m_Filters.indexOf(selectedNameFilter()));
    data.nFilterIndex = nIndex >= 0 ? nIndex + 1 : 1;
}

bool CReportFileDlg::Run(QWidget* pParent, FileDlgData& data)
{
    CReportFileDlg dlg(data, pParent);
    // Cancel returns before TakeResult, so data keeps what the caller put in.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.TakeResult(data);
    return !data.strPath.empty();
}
