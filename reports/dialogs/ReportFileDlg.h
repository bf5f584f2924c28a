#pragma once
// The save and open dialogs of the report and data files: title, filter list,
// first folder and preselected filter as the caller gives them; on OK the full path
// and the filter shown when the dialog was closed. No default extension: the caller
// puts the extension of the chosen type on the path.

#include <QFileDialog>

#include "link/LinkHost.h"

class CReportFileDlg : public QFileDialog
{
    Q_OBJECT
public:
    explicit CReportFileDlg(const FileDlgData& data, QWidget* pParent = nullptr);

    // After OK: strPath and nFilterIndex of the data.
    void TakeResult(FileDlgData& data) const;

    static bool Run(QWidget* pParent, FileDlgData& data);

private:
    QStringList m_Filters;
};
