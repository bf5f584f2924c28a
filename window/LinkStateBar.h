#pragma once
// The link state bar at the bottom of the main window: status text, phase, progress,
// the busy lamp, the transmit and receive lamps, the serial port and the baud rate,
// laid out from the right edge, the status text taking what is left.

#include <QIcon>
#include <QLabel>
#include <QWidget>

enum class LampIcon
{
    Lit,  // green
    Dark, // white
    Busy, // red
    Idle, // transparent
};

// The lamp icons, drawn once and kept for the life of the process.
const QIcon& LampIconOf(LampIcon which);

class CLinkStateBar : public QWidget
{
    Q_OBJECT
public:
    explicit CLinkStateBar(QWidget* pParent = nullptr);

    // The text of field nId (1007, 1012, 1013, 1017, 1018); false when there is none.
    bool SetText(int nId, const QString& strText);
    QString Text(int nId) const;
    // Lamp 1006, 1029 or 1030; false when there is none.
    bool SetLamp(int nId, LampIcon icon);
    LampIcon Lamp(int nId) const;

    // Places the fields from the right edge; nothing until the window is ready.
    void Layout();
    void SetReady(bool bReady) { m_bReady = bReady; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QLabel* AddField(int nId, Qt::Alignment align, const QString& strWidest);
    QLabel* AddLamp(int nId, LampIcon icon);

    bool m_bReady = false;
};
