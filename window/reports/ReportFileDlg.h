#pragma once
// The save and open dialogs of the report and data files: title, filter list,
// first folder and preselected filter as the caller gives them; on OK the full path
// and the filter shown when the dialog was closed. No default extension: the caller
// puts the extension of the chosen type on the path, so the save dialog asks whether
// to replace an existing file about that final name ("report" typed, "report.xls"
// asked about and written).

#include <QFileDialog>

#include "reports/ReportDlgData.h"

class CReportFileDlg : public QFileDialog
{
    Q_OBJECT
public:
    explicit CReportFileDlg(const FileDlgData& data, QWidget* pParent = nullptr);

    // After OK: strPath and nFilterIndex of the data.
    void TakeResult(FileDlgData& data) const;

    static bool Run(QWidget* pParent, FileDlgData& data);

    // The name the caller will write for the typed one: the chosen type's extension put
    // on it. The typed name when the type names no single extension.
    QString FinalPath(const QString& strTyped) const;

    void accept() override;

private:
    QStringList m_Filters;
    QStringList m_Extensions; // per filter: the extension its type puts on the name, or empty
};
