// The history in the window: every archive reading merged into the history named in the
// program parameters, and the reports and plots ("График...") over any period it holds.

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <functional>

#include "history/History.h"
#include "history/HistoryRows.h"
#include "nodes/NodeRecord.h"
#include "platform/FormatText.h"
#include "reports/ArchivePlot.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPieces.h"
#include "reports/ReportTexts.h"
#include "window/MainFrame.h"
#include "window/plots/ArchivePlotView.h"
#include "window/plots/PlotTexts.h"

namespace txt = plot_text;

namespace {

struct ExtentsFound
{
    // Indexed by archive type (rtDaily, rtMonthly, rtEvents as used below). When strError is set,
    // this holds a copy of the image's own extents.
    ArchiveExtent aExtents[3]{};
    std::string strError; // the history could not be read: the image's extents stand
};

// Rows from the image merged with the history for a report. When strError is set, the caller
// passes no rows on, and the report uses the image alone.
struct RowsRead
{
    std::vector<ArchiveRecord> rows;
    std::string strError;
};

struct PlotBuilt
{
    ArchivePlotData data;
    // Set only when the history opened and its rows merged. A failed history still yields a plot
    // from the image rows, with strError telling why.
    bool bFromHistory = false;
    std::string strError;
};

// Runs on a pool thread: nothing here touches a widget or the link.
PlotBuilt BuildPlot(const CorrectorImage& image, int nType, DeviceStamp from, DeviceStamp to,
                    const std::string& strHistory)
{
    PlotBuilt built;
    std::vector<ArchiveRecord> rows;
    // The image's rows come first; the history rows are merged onto them and never replace them
    // outright.
    SelectArchiveRecords(image, nType, from, to, rows);
    if (!strHistory.empty())
    {
        std::vector<ArchiveRecord> merged;
        auto pHistory = OpenHistory(strHistory, built.strError, HistoryAccess::Read);
        if (pHistory &&
            HistoryArchiveRows(*pHistory, SerialText(image.m_Tech), nType, from, to, rows, merged, built.strError))
        {
            // The merged rows are taken only on success. On failure the image rows stay, so the
            // plot still draws what the device reported.
            rows.swap(merged);
            built.bFromHistory = true;
        }
    }
    built.data = BuildArchivePlot(image.m_Tech, nType, from, to, rows);
    return built;
}

} // namespace

// Calls then with the extents to offer and the history name to use. With no history named it calls
// at once with the image's extents. Otherwise it calls later on the UI thread, with an empty name
// if the history failed, so the steps after it skip the history.
void CMainFrame::WithHistoryExtents(const std::shared_ptr<const CorrectorImage>& pImage,
                                    const std::function<void(const ArchiveExtent*, const std::string&)>& then)
{
    const std::string strHistory = m_pSession->Snapshot().params.strHistory;
    if (strHistory.empty())
    {
        then(pImage->m_Extents, strHistory);
        return;
    }
    // The dates the history holds widen the period on offer; asked off the UI thread.
    auto* pWatcher = new QFutureWatcher<ExtentsFound>(this);
    // then and strHistory are copied in because this function returns long before finished fires.
    // The receiver this makes the lambda run on the UI thread.
    connect(pWatcher, &QFutureWatcher<ExtentsFound>::finished, this, [this, pWatcher, then, strHistory] {
        const ExtentsFound found = pWatcher->result();
        // deleteLater, not delete: the watcher is still emitting the signal being handled.
        pWatcher->deleteLater();
        if (!found.strError.empty())
            MessageBox(QString::fromUtf8(txt::kHistoryFailed).arg(QString::fromStdString(found.strError)).toStdString(),
                       txt::kCaptionError, MsgIcon::Warning);
        then(found.aExtents, found.strError.empty() ? strHistory : std::string());
    });
    // pImage is captured by shared pointer, so the image outlives the window's own copy while the
    // pool thread reads it.
    pWatcher->setFuture(QtConcurrent::run([pImage, strHistory] {
        ExtentsFound found;
        std::memcpy(found.aExtents, pImage->m_Extents, sizeof(found.aExtents));
        auto pHistory = OpenHistory(strHistory, found.strError, HistoryAccess::Read);
        if (pHistory)
            WidenExtentsByHistory(*pHistory, SerialText(pImage->m_Tech), found.aExtents, found.strError);
        // WidenExtentsByHistory may have changed some extents before it failed. This restores the
        // image's extents so a partial widening never reaches the dialog.
        if (!found.strError.empty())
            std::memcpy(found.aExtents, pImage->m_Extents, sizeof(found.aExtents));
        return found;
    }));
}

void CMainFrame::OpenArchivePlot()
{
    std::shared_ptr<const CorrectorImage> pImage;
    // The session's image is used when the current link facts allow an archive report. Otherwise
    // an opened file image is used. With neither, nothing opens.
    if (RuleAllows(CommandRule::ArchiveReport, TakeFacts()))
        pImage = std::make_shared<const CorrectorImage>(m_pSession->CopyImage());
    else if (m_pCommands->FileImage())
        pImage = m_pCommands->FileImage();
    else
        return;
    WithHistoryExtents(pImage, [this, pImage](const ArchiveExtent* aExtents, const std::string& strHistory) {
        RunPlotDialog(pImage, aExtents, strHistory);
    });
}

void CMainFrame::OpenHistoryReport()
{
    auto pImage = std::make_shared<CorrectorImage>(m_pSession->CopyImage());
    ArchiveReportDlgData data;
    if (!m_pCommands->PrepareArchiveReport(*pImage, false, data))
        return;
    WithHistoryExtents(
        pImage, [this, pImage, data](const ArchiveExtent* aExtents, const std::string& strHistory) mutable {
            // Only the daily and monthly extents are widened by the history; the event extents
            // stay as PrepareArchiveReport set them.
            data.aExtents[rtDaily] = aExtents[rtDaily];
            data.aExtents[rtMonthly] = aExtents[rtMonthly];
            if (!RunArchiveReportDlg(data))
                return;
            const int nType = data.nType;
            // The history keeps only daily and monthly rows here. Any other report type, or no
            // history, is finished from the image alone without a thread.
            if (strHistory.empty() || (nType != rtDaily && nType != rtMonthly))
            {
                m_pCommands->FinishArchiveReport(*pImage, data);
                m_pCommands->RememberReportChoice(*pImage);
                return;
            }
            const DeviceStamp from = data.aRanges[nType].First.Stamp;
            const DeviceStamp to = data.aRanges[nType].Last.Stamp;
            auto* pWatcher = new QFutureWatcher<RowsRead>(this);
            connect(pWatcher, &QFutureWatcher<RowsRead>::finished, this, [this, pWatcher, pImage, data] {
                const RowsRead read = pWatcher->result();
                pWatcher->deleteLater();
                if (!read.strError.empty())
                    MessageBox(
                        QString::fromUtf8(txt::kHistoryFailed).arg(QString::fromStdString(read.strError)).toStdString(),
                        txt::kCaptionError, MsgIcon::Warning);
                // On a history error a null pointer goes in place of the rows, and the report
                // falls back to the image.
                m_pCommands->FinishArchiveReport(*pImage, data, read.strError.empty() ? &read.rows : nullptr);
                m_pCommands->RememberReportChoice(*pImage);
            });
            // nType, from and to are copied, since data belongs to the outer lambda, which has
            // returned by then.
            pWatcher->setFuture(QtConcurrent::run([pImage, nType, from, to, strHistory] {
                RowsRead read;
                std::vector<ArchiveRecord> imageRows;
                SelectArchiveRecords(*pImage, nType, from, to, imageRows);
                auto pHistory = OpenHistory(strHistory, read.strError, HistoryAccess::Read);
                if (pHistory)
                    HistoryArchiveRows(*pHistory, SerialText(pImage->m_Tech), nType, from, to, imageRows, read.rows,
                                       read.strError);
                return read;
            }));
        });
}

void CMainFrame::RunPlotDialog(const std::shared_ptr<const CorrectorImage>& pImage, const ArchiveExtent* aExtents,
                               const std::string& strHistory)
{
    // The archive report dialog with its clamping, offering the two archives a plot draws.
    ArchiveReportDlgData data;
    std::memcpy(data.aExtents, aExtents, sizeof(data.aExtents));
    // A plot draws only the daily and monthly archives, so the event archive is offered as empty.
    data.aExtents[rtEvents].NonEmpty = 0;
    // The chosen ranges start as the whole extents, and the dialog narrows them.
    std::memcpy(data.aRanges, data.aExtents, sizeof(data.aRanges));
    // Daily is preferred. Monthly is used only when daily is empty, and with both empty the dialog
    // is not shown at all.
    if (data.aExtents[rtDaily].NonEmpty)
        data.nType = rtDaily;
    else if (data.aExtents[rtMonthly].NonEmpty)
        data.nType = rtMonthly;
    else
    {
        MessageBox(rpt::kArchiveEmptyMsg, rpt::kCaptionInfo, MsgIcon::Information);
        return;
    }
    if (!RunArchiveReportDlg(data) || (data.nType != rtDaily && data.nType != rtMonthly))
        return;

    const int nType = data.nType;
    const DeviceStamp from = data.aRanges[nType].First.Stamp;
    const DeviceStamp to = data.aRanges[nType].Last.Stamp;
    // The view is shown before its data so the user sees it while the history is read. Closing it
    // deletes it.
    auto* pView = new CArchivePlotView(this);
    pView->setAttribute(Qt::WA_DeleteOnClose);
    pView->show();
    if (strHistory.empty())
    {
        // At most a ring of rows: built at once.
        const PlotBuilt built = BuildPlot(*pImage, nType, from, to, strHistory);
        pView->SetPlot(built.data, false);
        return;
    }
    QPointer<CArchivePlotView> pAlive(pView);
    // Parented to the view, the watcher is deleted along with the view when the user closes it
    // early.
    auto* pWatcher = new QFutureWatcher<PlotBuilt>(pView);
    connect(pWatcher, &QFutureWatcher<PlotBuilt>::finished, pView, [this, pWatcher, pAlive] {
        const PlotBuilt built = pWatcher->result();
        // pAlive becomes null once the view is deleted, so a result arriving after close is
        // dropped.
        if (!pAlive)
            return;
        pAlive->SetPlot(built.data, built.bFromHistory);
        // The plot is set first, from the image rows when the history failed, and the warning
        // follows it.
        if (!built.strError.empty())
            MessageBox(QString::fromUtf8(txt::kHistoryFailed).arg(QString::fromStdString(built.strError)).toStdString(),
                       txt::kCaptionError, MsgIcon::Warning);
    });
    pWatcher->setFuture(QtConcurrent::run(
        [pImage, nType, from, to, strHistory] { return BuildPlot(*pImage, nType, from, to, strHistory); }));
}

QList<CArchivePlotView*> CMainFrame::PlotViews() const
{
    // Only direct children are found, and RunPlotDialog creates each view with this window as its
    // parent.
    return findChildren<CArchivePlotView*>(QString(), Qt::FindDirectChildrenOnly);
}

void CMainFrame::ArchiveRead()
{
    // On the worker, after the reading: the history gets every record it has not seen. The
    // reading is taken now; the merge runs on the history's own thread.
    const std::string strLocation = m_pSession->Snapshot().params.strHistory;
    // With no history named, readings are not kept anywhere beyond the image.
    if (strLocation.empty())
        return;
    const SessionState state = m_pSession->Snapshot();
    // The reading is built here from a copy of the image, so later changes by the worker do not
    // reach the merge. It is shared read-only with the pool task.
    auto pReading = std::make_shared<const HistoryReading>(ReadingFromImage(
        m_pSession->CopyImage(), NodeFieldText(state.chosenNode.szName), NodeFieldText(state.chosenDevice.szName)));
    m_HistoryPool.start([this, pReading, strLocation] {
        std::string strError;
        HistoryMergeResult result;
        // Opened with the default access, unlike the read-only opens above, since Merge writes to
        // it.
        auto pHistory = OpenHistory(strLocation, strError);
        if (pHistory && pHistory->Merge(*pReading, result, strError))
        {
            // Counts of new, identical and conflicting records go to the monitor log. LogAppend
            // only queues text and arms a timer.
            LogAppend(FormatText(txt::kHistoryMerged, result.nNew, result.nSame, result.nConflicts));
            return;
        }
        // Said on the UI thread; nothing waits for the answer.
        const std::string strText = FormatText(txt::kHistoryNotKept, strError.c_str());
        // A queued call to this puts the box on the UI thread. MessageBox there shows it directly
        // rather than handing it over.
        QMetaObject::invokeMethod(
            this, [this, strText] { MessageBox(strText, txt::kCaptionError, MsgIcon::Warning); }, Qt::QueuedConnection);
    });
}
