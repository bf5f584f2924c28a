#pragma once
// "Текущие показания": one reading or a cyclic poll with a period in seconds. Edits a
// copy; Poll() after OK.

#include <QDialog>

#include "session/SessionSettings.h"

class QCheckBox;
class QLineEdit;

class CCurrentPollDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCurrentPollDlg(const PollSettings& poll, QWidget* pParent = nullptr);

    static bool Run(QWidget* pParent, PollSettings& poll);

    enum
    {
        IDC_LOOP = 1023,
        IDC_PERIOD = 1024,
    };

    const PollSettings& Poll() const { return m_Poll; }
    void accept() override;

private:
    PollSettings m_Poll;
    QCheckBox* m_pLoop;
    QLineEdit* m_pPeriod;
};
