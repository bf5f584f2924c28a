// The window's two figures:
//  1. time from process start to the main window's first paint, beside a bare Qt
//     window program measured in the same run (child processes of this program,
//     median of several starts), and their ratio (target: at most 1.5);
//  2. resident memory after 100, 3000 and 6000 current-value polls against
//     corrector-sim (back to back, the page shown after each poll, the monitor
//     filling), beside what the 1500-line monitor holds (target: no growth beyond it).
// Runs on the offscreen platform unless a display is there.
//   frame_bench [--starts N] [--polls N]

#include <QApplication>
#include <QMainWindow>
#include <QTextEdit>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/qt/QtMessageBox.h"
#include "tests/support/SimProcess.h"
#include "window/IoMonitorDlg.h"
#include "window/MainFrame.h"

namespace {

// Reads CLOCK_MONOTONIC, which is one clock for the whole system, so a child process can subtract
// a reading its parent took before spawning it.
long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Resident memory of this process in kB, taken from the "VmRSS:" line; 0 when the line is not
// found.
long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::atol(strLine.c_str() + 6);
    return 0;
}

// Reports the time since the parent started this process at the first paint of w.
class CFirstPaint : public QObject
{
public:
    CFirstPaint(QWidget* pWindow, long long nStartNs) : m_pWindow(pWindow), m_nStartNs(nStartNs) {}
    // Installed on the whole application, so it sees every event of every object. A paint of any
    // widget whose top-level window is m_pWindow counts. It prints the milliseconds since the
    // parent's timestamp and ends the process at once. Returning false lets every other event go
    // on as usual.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        if (pEvent->type() == QEvent::Paint && pWidget && pWidget->window() == m_pWindow)
        {
            std::printf("%.3f\n", (NowNs() - m_nStartNs) / 1e6);
            std::fflush(stdout);
            std::_Exit(0); // the start is measured; the way out is not
        }
        return false;
    }

private:
    QWidget* m_pWindow;
    long long m_nStartNs;
};

int Child(int argc, char** argv, const char* pszMode)
{
    // StartMs sets KVELMAR_BENCH_T0 just before popen, so the figure includes spawning the process
    // and loading Qt and the program.
    const long long nStartNs = std::atoll(std::getenv("KVELMAR_BENCH_T0"));
    QApplication app(argc, argv);
    CMemoryProfile profile;
    std::unique_ptr<QMainWindow> pWindow;
    if (std::strcmp(pszMode, "frame") == 0)
    {
        InitProgramDir();
        auto pFrame = std::make_unique<CMainFrame>(profile);
        pFrame->Create();
        // The filter goes in before ActivateFrame, so the paint that showing the frame causes is
        // caught; the bare window does the same before show().
        app.installEventFilter(new CFirstPaint(pFrame.get(), nStartNs));
        pFrame->ActivateFrame();
        pWindow = std::move(pFrame);
    }
    else
    {
        pWindow = std::make_unique<QMainWindow>();
        pWindow->setCentralWidget(new QTextEdit);
        pWindow->resize(800, 560);
        app.installEventFilter(new CFirstPaint(pWindow.get(), nStartNs));
        pWindow->show();
    }
    // Runs until the filter ends the process at the first paint.
    return QApplication::exec();
}

// Runs this program again as a child in the given mode and reads the one number it prints. The
// result is -1 when the pipe cannot be opened or no number arrives, for example when the child
// dies. The child's stderr is discarded.
double StartMs(const char* pszSelf, const char* pszMode)
{
    const std::string strCommand =
        "KVELMAR_BENCH_T0=" + std::to_string(NowNs()) + " '" + pszSelf + "' --child " + pszMode + " 2>/dev/null";
    FILE* pPipe = popen(strCommand.c_str(), "r");
    double dMs = -1;
    if (pPipe && std::fscanf(pPipe, "%lf", &dMs) != 1)
        dMs = -1;
    if (pPipe)
        pclose(pPipe);
    return dMs;
}

// Takes a copy and sorts it. For an even count it takes the upper middle: {1,2,3,4} gives 3.
// Failed starts (-1) sort to the front.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class CCountingFrame : public CMainFrame
{
public:
    using CMainFrame::CMainFrame;
    // m_nPages rises only after the base call returns, so each counted page has been built and
    // shown; the Pump predicates read it.
    void CurrentRead() override
    {
        CMainFrame::CurrentRead(); // the page built and shown
        ++m_nPages;
    }
    std::atomic<int> m_nPages{0};
};

// Drives the Qt event loop in 20 ms slices with a 1 ms sleep between them until done() holds. It
// gives up with false after 600 s.
bool Pump(const std::function<bool()>& done)
{
    const long long nEnd = NowNs() + 600LL * 1000000000LL;
    while (!done())
    {
        if (NowNs() > nEnd)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(1000);
    }
    return true;
}

int Memory(int argc, char** argv, int nPolls)
{
    QApplication app(argc, argv);
    InitProgramDir();
    // Each message box is logged and answered with OK, so no modal dialog stops the polling loop.
    SetMessageBoxHook([](const std::string& strText, const std::string&, MsgIcon, MsgButtons) {
        std::fprintf(stderr, "message: %s\n", strText.c_str());
        return IDOK;
    });
    CSimProcess sim;
    // "--tcp 0" lets the simulator choose a port; TcpPort() reads it back for the device record
    // below.
    if (!sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"}))
    {
        std::fprintf(stderr, "corrector-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    CMemoryProfile profile;
    CCountingFrame frame(profile);
    frame.Create();
    frame.ActivateFrame();
    frame.IoMonitor()->show(); // the monitor fills as well
    NodeInfo node{};
    SetNodeFieldText(node.szName, "Котельная");
    SetNodeFieldText(node.szConnType, node_text::kTcp);
    DeviceInfo device{};
    SetNodeFieldText(device.szNetNumber, "1");
    SetNodeFieldText(device.szIpAddress, "127.0.0.1");
    SetNodeFieldText(device.szPort, std::to_string(sim.TcpPort()));
    SessionTarget target;
    target.bFromBase = true;
    target.node = node;
    target.device = device;
    frame.Session().Aim(target);
    frame.Session().Start(opConnect);
    // Connecting must both finish (the frame no longer busy) and leave a connected device;
    // otherwise no memory figures are taken.
    if (!Pump([&] { return !frame.IsBusy(); }) || !frame.Session().Snapshot().bDeviceConnected)
        return 1;
    SessionSettings settings = frame.Session().Settings();
    settings.poll = PollSettings{1, 0}; // back to back
    settings.bCurrentReport = true;
    frame.Session().Configure(settings);
    // Reset after connecting, so only the pages of current-value reads are counted.
    frame.m_nPages = 0;
    frame.Session().Start(opReadCurrent);
    // With fewer than 100 polls the baseline is taken at nPolls itself, and the first growth
    // figure is then 0.
    const int nFirst = std::min(100, nPolls);
    Pump([&] { return frame.m_nPages >= nFirst; });
    // Events left pending after the predicate turned true are handled before memory is sampled.
    QCoreApplication::processEvents();
    const long nRss100 = RssKb();
    // Lines are counted as newlines plus one.
    const long long nLines100 = frame.IoMonitor()->LogText().count(QLatin1Char('\n')) + 1;
    const long long t0 = NowNs();
    Pump([&] { return frame.m_nPages >= nPolls; });
    QCoreApplication::processEvents();
    const long nRssN = RssKb();
    const double dSeconds = (NowNs() - t0) / 1e9;
    const QString strLog = frame.IoMonitor()->LogText();
    // Once the monitor is full, memory must stay flat: twice as many polls again.
    Pump([&] { return frame.m_nPages >= 2 * nPolls; });
    QCoreApplication::processEvents();
    const long nRss2N = RssKb();
    frame.Session().Disconnect();
    std::printf("memory: RSS after %d polls %ld KiB, after %d polls %ld KiB, growth %ld KiB\n", nFirst, nRss100, nPolls,
                nRssN, nRssN - nRss100);
    std::printf("memory: RSS after %d polls %ld KiB, growth from %d polls %ld KiB\n", 2 * nPolls, nRss2N, nPolls,
                nRss2N - nRssN);
    std::printf("monitor: %lld lines after %d polls; %lld lines, %lld characters (about %lld KiB as text) after %d\n",
                nLines100, nFirst, static_cast<long long>(strLog.count(QLatin1Char('\n')) + 1),
                static_cast<long long>(strLog.size()), static_cast<long long>(strLog.size()) * 2 / 1024, nPolls);
    std::printf("polls %d..%d took %.1f s (%.1f ms a poll)\n", nFirst, nPolls, dSeconds,
                1000.0 * dSeconds / std::max(1, nPolls - nFirst));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // StartMs runs this same program with --child, and the child takes this path.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv, argv[2]);
    int nStarts = 7;
    int nPolls = 3000;
    // Options are read in pairs, so an unknown option also skips its value; a lone last argument
    // is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--starts") == 0)
            nStarts = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--polls") == 0)
            nPolls = std::atoi(argv[i + 1]);
    }
    // readlink adds no terminating NUL; the zeroed buffer and the size-1 limit leave one in place.
    char szSelf[4096] = {};
    if (readlink("/proc/self/exe", szSelf, sizeof(szSelf) - 1) <= 0)
        return 1;
    std::vector<double> bare, frame;
    // Bare and frame starts alternate, so both kinds run under the same conditions.
    for (int i = 0; i < nStarts; ++i)
    {
        bare.push_back(StartMs(szSelf, "bare"));
        frame.push_back(StartMs(szSelf, "frame"));
    }
    const double dBare = Median(bare);
    const double dFrame = Median(frame);
    std::printf("first paint: main window %.1f ms, bare Qt window %.1f ms (median of %d), ratio %.2f (target <= 1.5)\n",
                dFrame, dBare, nStarts, dBare > 0 ? dFrame / dBare : 0.0);
    std::fflush(stdout);
    return Memory(argc, argv, nPolls);
}
