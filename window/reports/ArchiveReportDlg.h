#pragma once
// "Отчет": the report type (only the archives that hold records, and with a data file
// the settings view and the current values) and, for the daily and monthly archives,
// the range of dates, kept within the archive on every change.

#include <QDialog>

#include "reports/ReportDlgData.h"

class QComboBox;
class QDateEdit;

class CArchiveReportDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CArchiveReportDlg(const ArchiveReportDlgData& data, QWidget* pParent = nullptr);

    // On OK: the chosen type, and its range entry holds the picked dates.
    const ArchiveReportDlgData& Data() const { return m_Data; }

    static bool Run(QWidget* pParent, ArchiveReportDlgData& data);

    enum Ctrl
    {
        idType = 1006,
        idFrom = 1009,
        idTo = 1011,
        idOk = 1,
        idCancel = 2,
    };

private:
    void OnTypeChanged();
    void OnFromChanged();
    void OnToChanged();
    void OnOk();
    void PreparePickers(int nType);
    // Monthly type: the last day of the month; then within [First, Last] of the
    // type's archive, the lower limit first for "с:", the upper first for "по:".
    void Clamp(QDateEdit* pPicker, bool bLowerFirst);
    void SetPicker(QDateEdit* pPicker, const QDate& date);

    ArchiveReportDlgData m_Data;
    QComboBox* m_pType;
    QDateEdit* m_pFrom;
    QDateEdit* m_pTo;
    bool m_bSettingPicker = false; // a date the dialog sets is not a user's change
};
