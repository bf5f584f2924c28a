/*
 * Runs the exchange monitor as a modeless tool window over a read-only, unwrapped log capped at
 * kMaxLines blocks. Any thread calls QueueText to append to a mutex-guarded deque, and the UI
 * thread drains it with FlushQueued, which joins the batch, turns its line ends into blocks and
 * remembers whether it ended a line. InitDialog must follow construction, since until it sets
 * m_bReady, moves and resizes schedule nothing. Each placement change restarts a 500 ms
 * single-shot timer whose timeout writes the geometry, and close or destruction writes a pending
 * one at once.
 */
#include "window/IoMonitorDlg.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMenuBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/qt/CtrlId.h"
#include "platform/qt/NameIconProvider.h"
#include "platform/qt/QtMessageBox.h"
#include "reports/DataFile.h"
#include "window/FrameTexts.h"

using namespace frame_text;

CIoMonitorDlg::CIoMonitorDlg(IProfile& profile, QWidget* pOwner)
    : QDialog(pOwner, Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint), m_Profile(profile)
{
    SetCtrlId(this, 103);
    setWindowTitle(QString::fromUtf8(kMonitorTitle));
    setModal(false);
    setSizeGripEnabled(true);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(2, 2, 2, 2);
    auto* pMenuBar = new QMenuBar(this);
    QMenu* pMenu = pMenuBar->addMenu(QString::fromUtf8(kMonitorMenu));
    QAction* pClear = pMenu->addAction(QString::fromUtf8(kMonitorClear), this, &CIoMonitorDlg::Clear);
    pClear->setObjectName(CtrlObjectName(frame_id::kMonitorClear));
    QAction* pSave = pMenu->addAction(QString::fromUtf8(kMonitorSave), this, &CIoMonitorDlg::SaveAs);
    pSave->setObjectName(CtrlObjectName(frame_id::kMonitorSave));
    pLayout->setMenuBar(pMenuBar);

    m_wndLog = new QPlainTextEdit(this);
    SetCtrlId(m_wndLog, frame_id::kMonitorLog);
    m_wndLog->setReadOnly(true);
    m_wndLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Blocks beyond kMaxLines are dropped from the top as new ones arrive.
    m_wndLog->setMaximumBlockCount(kMaxLines);
    m_wndLog->setUndoRedoEnabled(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(8);
    m_wndLog->setFont(font);
    pLayout->addWidget(m_wndLog);

    // The size of the original window: 270 by 44 dialog units of an 8-point font.
    const QFontMetrics metrics(QDialog::font());
    // A dialog unit is a quarter of the average character width across and an eighth of the line
    // height down; with width 7 and height 16 this gives 7*270/4+8 = 480 by 16*44/8 = 88 plus the
    // menu bar.
    resize(metrics.averageCharWidth() * 270 / 4 + 8, metrics.height() * 44 / 8 + pMenuBar->sizeHint().height());

    // Opens in the program's directory; a cancelled dialog or one with no selection yields an
    // empty path, which SaveAs ignores.
    m_PickSaveFile = [this] {
        QFileDialog dlg(this, QString::fromUtf8(kMonitorSaveTitle), QString::fromStdString(g_strProgramDir),
                        QString::fromUtf8(kMonitorFilter));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        UseNameIcons(&dlg);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::string();
        return dlg.selectedFiles().constFirst().toStdString();
    };

    // Dragging moves the window many times a second: its placement is written (and the
    // settings file synced) once it has rested half a second.
    m_PlacementTimer.setSingleShot(true);
    m_PlacementTimer.setInterval(500);
    connect(&m_PlacementTimer, &QTimer::timeout, this, &CIoMonitorDlg::StorePlacement);
}

CIoMonitorDlg::~CIoMonitorDlg()
{
    // A move or resize still waiting for the timer is written before the window goes.
    FlushPlacement();
}

void CIoMonitorDlg::InitDialog()
{
    const QByteArray placement =
        QByteArray::fromBase64(QByteArray::fromStdString(m_Profile.GetString(kMonitorScreenSection, kPosition, "")));
    if (!placement.isEmpty())
        restoreGeometry(placement); // a damaged value leaves the default placement
    // Set only after the restore, so the geometry change it causes schedules no write.
    m_bReady = true;
    if (m_Profile.GetInt(kMonitorViewSection, kShow, 0) != 0)
        show();
}

bool CIoMonitorDlg::QueueText(const std::string& strText)
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    // Only the change from empty to non-empty reports true: three texts queued before a flush
    // return true, false, false, so one flush is requested per batch.
    const bool bWasEmpty = m_Queue.empty();
    m_Queue.push_back(strText);
    // More than the log can hold never reaches it: drop the oldest now.
    while (m_Queue.size() > static_cast<size_t>(kMaxLines))
        m_Queue.pop_front();
    return bWasEmpty;
}

void CIoMonitorDlg::FlushQueued()
{
    std::deque<std::string> queue;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // The lock is held only for the swap; texts queued while this batch is drawn start a new
        // queue, and the first of them returns true again.
        queue.swap(m_Queue);
    }
    if (queue.empty())
        return;
    std::string strAll;
    for (const std::string& str : queue)
        strAll += str;
    // The log keeps lines; CR LF and lone CR become line breaks.
    QString strText = QString::fromStdString(strAll);
    strText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    strText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The final break is left off because the next batch opens its own block: "A\r\n" then "B\r\n"
    // shows two lines, while "A" then "B" shows one line "AB".
    if (strText.endsWith(QLatin1Char('\n')))
        strText.chop(1);

    QTextCursor cursor(m_wndLog->document());
    cursor.movePosition(QTextCursor::End);
    const bool bEmpty = m_wndLog->document()->isEmpty();
    cursor.beginEditBlock();
    // A text that did not end its line is continued by the next one.
    if (!bEmpty && m_bLastEndedLine)
        cursor.insertBlock();
    cursor.insertText(strText);
    cursor.endEditBlock();
    // Taken from the raw batch, since strText has lost its last break; only the batch's final
    // character counts.
    m_bLastEndedLine = strAll.size() >= 1 && (strAll.back() == '\n' || strAll.back() == '\r');
    m_wndLog->verticalScrollBar()->setValue(m_wndLog->verticalScrollBar()->maximum());
}

QString CIoMonitorDlg::LogText() const
{
    return m_wndLog->toPlainText();
}

void CIoMonitorDlg::Clear()
{
    m_wndLog->clear();
    m_bLastEndedLine = true;
}

void CIoMonitorDlg::SaveAs()
{
    const std::string strPath = m_PickSaveFile ? m_PickSaveFile() : std::string();
    if (!strPath.empty())
        SaveTo(strPath);
}

std::string CIoMonitorDlg::SaveTo(const std::string& strChosenPath)
{
    CWidgetMessageHost host(this);
    // A path with no '/' is refused with a message: "log" fails, "dir/log" goes on.
    if (strChosenPath.find('/') == std::string::npos)
    {
        host.MessageBox(kMonitorSaveFailed, kCaptionError, MsgIcon::Information);
        return {};
    }
    // The path after ForceExtension is the one written and returned.
    std::string strPath = ForceExtension(strChosenPath, ".txt");
    QString strText = LogText();
    if (!strText.isEmpty())
    {
        strText.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        // Restores the break FlushQueued chopped: a log "A\nB" whose last text ended a line is
        // written as "A\r\nB\r\n"; an empty log writes an empty file.
        if (m_bLastEndedLine)
            strText += QLatin1String("\r\n");
    }
    // The text is converted to cp1251 first; when WriteTextFile fails the result is empty.
    if (!WriteTextFile(host, strPath, Utf8ToCp1251(strText.toStdString())))
        return {};
    return strPath;
}

void CIoMonitorDlg::SetShown(bool bShow)
{
    setVisible(bShow);
    m_Profile.WriteInt(kMonitorViewSection, kShow, bShow ? kVisibleStyle : 0);
}

void CIoMonitorDlg::closeEvent(QCloseEvent* pEvent)
{
    FlushPlacement();
    m_Profile.WriteInt(kMonitorViewSection, kShow, 0);
    QDialog::closeEvent(pEvent); // hides; the window lives on
}

void CIoMonitorDlg::moveEvent(QMoveEvent* pEvent)
{
    QDialog::moveEvent(pEvent);
    // Each move restarts the 500 ms wait, so only the resting position is written.
    if (m_bReady && isVisible())
        m_PlacementTimer.start();
}

void CIoMonitorDlg::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    // A maximised or minimised monitor keeps the placement it had before.
    if (m_bReady && isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        m_PlacementTimer.start();
}

void CIoMonitorDlg::FlushPlacement()
{
    // Nothing pending means nothing is written, so a window never moved writes no placement on
    // close or destruction.
    if (!m_PlacementTimer.isActive())
        return;
    m_PlacementTimer.stop();
    StorePlacement();
}

void CIoMonitorDlg::StorePlacement()
{
    // A hidden, maximised or minimised window keeps the placement already stored.
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        return;
    m_Profile.WriteString(kMonitorScreenSection, kPosition, saveGeometry().toBase64().toStdString());
}
