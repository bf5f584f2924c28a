#pragma once
// "Запись текущих показаний": reads the totals from the corrector first (the fields
// and OK stay disabled until a reading has succeeded; after a failed one only "Отмена"
// is left), lets the user change them and clear the diagnostic
// situations; on OK the caller writes all 14 bytes. The dialog only starts a reading
// operation when the session is idle and never waits for it: timers look.

#include <QDialog>
#include <QTimer>

#include "device/DeviceRecords.h"

class CSession;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CWriteCurrentDlg : public QDialog
{
    Q_OBJECT
public:
    CWriteCurrentDlg(CSession& session, const CurrentValues& values, QWidget* pParent = nullptr);
    ~CWriteCurrentDlg() override;

    const CurrentValues& Values() const { return m_Values; }
    // The dialog's reading has ended (well or not) and the dialog shows its outcome.
    bool ReadingEnded() const { return m_bReadingEnded; }

    // Runs the dialog modally; on OK the values to write.
    static bool Run(QWidget* pParent, CSession& session, CurrentValues& values);

    enum Ctrl
    {
        idV = 1026,
        idVc = 1027,
        idClearAccum = 1028,
        idClearCurrent = 1029,
        idOk = 1,
        idCancel = 2,
    };

private:
    void OnWaitIdle(); // before the reading
    void OnWaitRead(); // until the reading has ended
    void OnOk();
    void SetFieldsEnabled(bool bEnabled);
    void RestorePolling();

    CSession& m_Session;
    CurrentValues m_Values;
    QLineEdit* m_pV;
    QLineEdit* m_pVc;
    QCheckBox* m_pClearAccum;
    QCheckBox* m_pClearCurrent;
    QPushButton* m_pOk;
    QTimer m_IdleTimer;
    QTimer m_ReadTimer;
    // The single reading borrows the session's poll plan; they go back afterwards.
    bool m_bPollingSaved = false;
    bool m_bReadingEnded = false;
    int m_nSavedPollPeriod = 0;
    bool m_bSavedCurrentReport = false;
};

// Tenths as the fields show them: 1234 -> "123.4" (exact).
QString FormatTenths(long long nValue);
