#pragma once
// "Настройки": the corrector's settings and the number of parameters on its display.
// Edits a work copy of the image (settings, index-and-state block, indication); the
// write button checks the fields and closes with the new values. In view-only form
// (an image from a data file) nothing can be written.

#include <QDialog>

#include "device/DeviceRecords.h"
#include "session/SessionSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CDeviceSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    CDeviceSettingsDlg(const CorrectorImage& workImage, bool bViewOnly, QWidget* pParent = nullptr);

    const CorrectorImage& WorkImage() const { return m_WorkImage; }

    // Runs the dialog modally; on the write button the image receives the new values.
    static DeviceSettingsResult Run(QWidget* pParent, CorrectorImage& workImage, bool bViewOnly);

    enum Ctrl
    {
        idTmax = 1001,
        idP = 1002,
        idB = 1003,
        idPb = 1004,
        idK = 1005,
        idBt = 1006,
        idTmin = 1007,
        idLineControl = 1008,
        idFlowmeter = 1009,
        idIndicated = 1011,
        idNetAddress = 1012,
        idReportHour = 1013,
        idWrite = 1015,
        idClose = 2,
    };

private:
    void Fill();
    void OnWrite();
    bool StoreFields(); // checks in the written order; false at the first failure

    CorrectorImage m_WorkImage;
    bool m_bViewOnly;
    QLineEdit* m_pP;
    QLineEdit* m_pPb;
    QLineEdit* m_pK;
    QComboBox* m_pB;
    QComboBox* m_pBt;
    QLineEdit* m_pTmin;
    QLineEdit* m_pTmax;
    QComboBox* m_pLineControl;
    QLineEdit* m_pFlowmeter;
    QLineEdit* m_pReportHour;
    QLineEdit* m_pNetAddress;
    QLineEdit* m_pIndicated;
    QPushButton* m_pWrite;
};

// Thousandths as the fields show them: 1005 -> "1.005" (exact, no binary fractions).
QString FormatThousandths(int nValue);
// A fixed-width text field of a record (ends at its first zero byte) as UTF-8.
QString RecordFieldText(const char* pField, size_t nSize);
// "123" -> "00000123": zeros in front up to nSize characters, the first nSize kept, as
// the bytes of a record field (code page 1251).
void StoreZeroPaddedField(const QString& strText, char* pField, size_t nSize);
