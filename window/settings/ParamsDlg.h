#pragma once
// "Параметры": the program switches (archive on connect, fast archive reading, service
// situations in reports, device state on menu opening) and the hidden network address
// field, and where the history is kept. Edits a copy; Params() after OK.

#include <QDialog>

#include "session/SessionSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class CParamsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CParamsDlg(const ProgramParams& params, QWidget* pParent = nullptr);

    static bool Run(QWidget* pParent, ProgramParams& params);

    enum
    {
        IDC_READ_ARCHIVE = 1030,
        IDC_PRINT_NS = 1031,
        IDC_CHECK_STATUS = 1032,
        IDC_NET_ADDRESS = 1012,
        IDC_NET_ADDRESS_LABEL = 1033,
        IDC_FAST_ARCHIVE = 1034,
        IDC_HISTORY = 1035,
    };

    const ProgramParams& Params() const { return m_Params; }
    void accept() override;

private:
    ProgramParams m_Params;
    QCheckBox* m_pReadArchive;
    QCheckBox* m_pFastArchive;
    QCheckBox* m_pPrintNs;
    QCheckBox* m_pCheckStatus;
    QLineEdit* m_pNetAddress;
    QLineEdit* m_pHistory;
};
