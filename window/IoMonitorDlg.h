#pragma once
// The exchange monitor: a tool window holding the link's log (bytes sent and received,
// steps, results), at most 1500 lines. Lines from any thread are queued and added in
// one go on the UI thread, so the worker never waits for the window; they are added
// while the window is hidden as well. "Операции" clears the log or saves it as a
// cp1251 text file with CR LF line ends.

#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

class IProfile;

class CIoMonitorDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1500;

    CIoMonitorDlg(IProfile& profile, QWidget* pOwner);
    ~CIoMonitorDlg() override;

    // Restores the placement and shows the window when it was shown at the last exit.
    void InitDialog();

    // Any thread: queues a text (one or more lines ended by CR LF). Returns true when
    // the queue was empty, that is when the UI thread must be asked to flush it.
    bool QueueText(const std::string& strText);
    // UI thread: adds what is queued to the log.
    void FlushQueued();

    QString LogText() const; // the log as shown, lines ended by '\n'
    void Clear();            // "Очистить содержимое"
    void SaveAs();           // "Сохранить содержимое как..."
    // Saves to the chosen path as SaveAs does after its dialog: the ".txt" rule, then the
    // file; a failure shows a message. The path actually written, or empty.
    std::string SaveTo(const std::string& strChosenPath);
    // The save dialog; tests replace it. Returns the chosen path or empty on cancel.
    std::function<std::string()> m_PickSaveFile;

    // Shows or hides the window and stores Show (the frame's "Монитор" command).
    void SetShown(bool bShow);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void StorePlacement();
    void FlushPlacement(); // a placement still waiting for its timer, stored now

    IProfile& m_Profile;
    bool m_bReady = false;
    QTimer m_PlacementTimer;      // a move or resize stores the placement once it has ended
    bool m_bLastEndedLine = true; // the last text added ended with a line break
    QPlainTextEdit* m_wndLog = nullptr;

    std::mutex m_QueueLock;
    std::deque<std::string> m_Queue;
};
