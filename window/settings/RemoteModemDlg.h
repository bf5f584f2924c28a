#pragma once
// "Настройка удаленного модема": the initialisation string sent to the modem at the
// corrector's end. Edits a copy; m_strRemoteInit after OK.

#include <QDialog>

#include <string>

class QLineEdit;

class CRemoteModemDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CRemoteModemDlg(const std::string& strRemoteInit, QWidget* pParent = nullptr);

    static bool Run(QWidget* pParent, std::string& strRemoteInit);

    enum
    {
        IDC_INIT = 1017,
        IDC_RESTORE = 1016,
    };

    void accept() override;

    std::string m_strRemoteInit;

private:
    QLineEdit* m_pInit;
};
