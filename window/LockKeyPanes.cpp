/*
 * Finds each lock's keyboard LEDs by name suffix in the LED directory and adds all three panes to
 * the status bar only when at least one brightness file was found. A 400 ms timer then rereads
 * every file, and a pane shows its text while any of its LEDs reads a positive brightness.
 */
#include "window/LockKeyPanes.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>

namespace {

constexpr int kRefreshMs = 400;

} // namespace

CLockKeyPanes::CLockKeyPanes(QStatusBar* pBar, const QString& strLedDir) : QObject(pBar)
{
    const char* const aSuffix[] = {"::capslock", "::numlock", "::scrolllock"};
    const char* const aText[] = {"CAP", "NUM", "SCRL"};
    const QStringList leds = QDir(strLedDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (int i = 0; i < 3; ++i)
    {
        m_Panes[i].strText = QString::fromLatin1(aText[i]);
        for (const QString& strLed : leds)
            if (strLed.endsWith(QLatin1String(aSuffix[i])))
                m_Panes[i].files << strLedDir + QLatin1Char('/') + strLed + QStringLiteral("/brightness");
        // One readable lock is enough, so a lock without LEDs still gets a pane that stays blank.
        m_bAvailable = m_bAvailable || !m_Panes[i].files.isEmpty();
    }
    if (!m_bAvailable)
        return;
    for (Pane& pane : m_Panes)
    {
        pane.pLabel = new QLabel(pBar);
        pane.pLabel->setAlignment(Qt::AlignCenter);
        // Every pane gets the width of the widest text, "SCRL", plus 8.
        pane.pLabel->setMinimumWidth(pane.pLabel->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        pBar->addPermanentWidget(pane.pLabel);
    }
    connect(&m_Timer, &QTimer::timeout, this, &CLockKeyPanes::Refresh);
    m_Timer.start(kRefreshMs);
    Refresh();
}

void CLockKeyPanes::Refresh()
{
    for (Pane& pane : m_Panes)
    {
        bool bOn = false;
        for (const QString& strFile : pane.files)
        {
            QFile file(strFile);
            // A file that cannot be opened or does not read as a number counts as off.
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toInt() > 0)
                bOn = true;
        }
        // Labels stay null when nothing was available, yet Refresh may still be called.
        if (pane.pLabel)
            pane.pLabel->setText(bOn ? pane.strText : QString());
    }
}
