#pragma once
// The Caps Lock, Num Lock and Scroll Lock panes of the status bar. The toolkit cannot
// tell their state; Linux shows it through the keyboards' LEDs in /sys/class/leds, which
// any user may read. A pane shows its text while its lock is on, and the panes are left
// out where no keyboard LED can be read.

#include <QLabel>
#include <QStringList>
#include <QTimer>

class QStatusBar;

class CLockKeyPanes : public QObject
{
    Q_OBJECT
public:
    // Adds the panes to the status bar when their state can be read.
    CLockKeyPanes(QStatusBar* pBar, const QString& strLedDir = QStringLiteral("/sys/class/leds"));
    bool Available() const { return m_bAvailable; }
    void Refresh();

private:
    struct Pane
    {
        QString strText;
        QStringList files; // brightness files of this lock's LEDs
        QLabel* pLabel = nullptr;
    };
    Pane m_Panes[3];
    bool m_bAvailable = false;
    QTimer m_Timer;
};
