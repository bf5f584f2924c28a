#pragma once
// "Настройки канала связи": port, rate, local modem string and dial mode, attempts and
// their pause, the read time-out and the modem connection time-out; on this platform
// also the device file each COM number opens. Edits a copy; Settings() after OK.

#include <QDialog>

#include <map>
#include <string>
#include <vector>

#include "session/SessionSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

struct SerialPortEntry
{
    std::string strPath;        // /dev/ttyUSB0
    std::string strDescription; // what the system says about it
};

class CChannelSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    // ports: the serial ports to offer for the COM entries (default: those present now).
    explicit CChannelSettingsDlg(const ChannelSettings& settings, QWidget* pParent = nullptr);
    CChannelSettingsDlg(const ChannelSettings& settings, const std::vector<SerialPortEntry>& ports,
                        QWidget* pParent = nullptr);

    static bool Run(QWidget* pParent, ChannelSettings& settings);
    // The serial ports the system has now, USB adapters included.
    static std::vector<SerialPortEntry> PresentSerialPorts();

    enum
    {
        IDC_COM = 1004,
        IDC_BAUD = 1005,
        IDC_NUM_OF_TRY = 1030,
        IDC_ERR_TIMEOUT = 1023,
        IDC_INIT_STRING = 1000,
        IDC_RESTORE = 1003,
        IDC_TONE = 1001,
        IDC_PULSE = 1002,
        IDC_USE_CALC = 1041,
        IDC_HW_TOUT = 1040,
        IDC_MODEM_TIMEOUT = 1013,
        IDC_COM_DEVICE = 1050, // the device file of the chosen COM entry
    };

    const ChannelSettings& Settings() const { return m_Settings; }
    void accept() override;

private:
    void OnComChanged(int nIndex);
    void ShowComDevice();

    ChannelSettings m_Settings;
    QComboBox* m_pCom;
    QComboBox* m_pBaud;
    QComboBox* m_pComDevice;
    QLabel* m_pComDeviceLabel;
    QLineEdit* m_pNumOfTry;
    QLineEdit* m_pErrTimeout;
    QLineEdit* m_pInitString;
    QRadioButton* m_pTone;
    QRadioButton* m_pPulse;
    QCheckBox* m_pUseCalc;
    QLineEdit* m_pHwTout;
    QLineEdit* m_pModemTimeout;
    bool m_bShowingDevice = false;
};
