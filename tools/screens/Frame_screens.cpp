// The main window empty, connected and polling, with the daily page, and the monitor
// holding a real exchange. The session runs for real: Transport.so against corrector-sim
// on loopback TCP.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <functional>

#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/qt/QtMessageBox.h"
#include "reports/ReportTexts.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/AboutDlg.h"
#include "window/IoMonitorDlg.h"
#include "window/MainFrame.h"
#include "window/ReportView.h"

namespace {

void Prepare()
{
    InitProgramDir();
    // Nobody is there to answer a box: print it instead.
    SetMessageBoxHook([](const std::string& strText, const std::string& strCaption, MsgIcon, MsgButtons) {
        std::fprintf(stderr, "message: %s: %s\n", strCaption.c_str(), strText.c_str());
        return IDOK;
    });
}

bool WaitFor(const std::function<bool()>& done, int nMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > nMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// corrector-sim from the program directory, on a free loopback port; ends with the process.
int SimPort()
{
    static QProcess* pSim = nullptr;
    static int nPort = 0;
    if (pSim)
        return nPort;
    pSim = new QProcess;
    pSim->start(QString::fromStdString(g_strProgramDir + "/corrector-sim"),
                {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("--exit-on-eof"), QStringLiteral("--clock"), QStringLiteral("2026-03-14 11:20:00")});
    QByteArray out;
    WaitFor([&] {
        out += pSim->readAllStandardOutput();
        return out.contains("READY") || pSim->state() == QProcess::NotRunning;
    });
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("TCP "))
            nPort = line.split(' ').value(2).trimmed().toInt();
    return nPort;
}

std::unique_ptr<CMainFrame> MakeFrame()
{
    Prepare();
    static CMemoryProfile profile;
    auto pFrame = std::make_unique<CMainFrame>(profile);
    pFrame->Create();
    pFrame->ActivateFrame();
    pFrame->resize(900, 600);
    return pFrame;
}

// A frame connected to the simulator's corrector, its archive read.
std::unique_ptr<CMainFrame> ConnectedFrame()
{
    auto pFrame = MakeFrame();
    const int nPort = SimPort();
    NodeInfo node{};
    SetNodeFieldText(node.szName, "Котельная №2");
    SetNodeFieldText(node.szConnType, node_text::kTcp);
    DeviceInfo device{};
    SetNodeFieldText(device.szName, "Корректор ввода 1");
    SetNodeFieldText(device.szNetNumber, "1");
    SetNodeFieldText(device.szIpAddress, "127.0.0.1");
    SetNodeFieldText(device.szPort, std::to_string(nPort));
    SessionTarget target;
    target.bFromBase = true;
    target.node = node;
    target.device = device;
    pFrame->Session().Aim(target);
    pFrame->Session().Start(opConnect);
    WaitFor([&] { return !pFrame->IsBusy(); });
    pFrame->Session().Start(opReadArchive);
    WaitFor([&] { return !pFrame->IsBusy(); });
    return pFrame;
}

} // namespace

KVELMAR_SCREEN(frame_empty)
{
    return MakeFrame();
}

// The smallest screen the window is made for, the window filling it: the node
// information bar beside the toolbar still shows the node and the device whole.
KVELMAR_SCREEN(frame_1024)
{
    auto pFrame = ConnectedFrame();
    pFrame->resize(1024, 768);
    QCoreApplication::processEvents();
    return pFrame;
}

KVELMAR_SCREEN(frame_polling)
{
    auto pFrame = ConnectedFrame();
    SessionSettings settings = pFrame->Session().Settings();
    settings.poll = PollSettings{1, 5};
    settings.bCurrentReport = true;
    pFrame->Session().Configure(settings);
    pFrame->Session().Start(opReadCurrent);
    // The first reading is shown and the countdown to the next one runs.
    WaitFor([&] { return !pFrame->ReportView()->toPlainText().isEmpty(); });
    WaitFor([&] { return pFrame->Session().Snapshot().strProgress.find("Осталось") != std::string::npos; });
    QThread::msleep(30);
    pFrame->ArmTimer(FrameTimer::SendLamp);
    QCoreApplication::processEvents();
    return pFrame;
}

KVELMAR_SCREEN(frame_daily)
{
    auto pFrame = ConnectedFrame();
    std::string strBody;
    const CorrectorImage image = pFrame->Session().CopyImage();
    const ArchiveExtent& daily = image.m_Extents[0];
    CSessionCommands& commands = pFrame->Commands();
    commands.BuildArchiveReport(image, 0, daily.First.Stamp, daily.Last.Stamp, strBody);
    commands.BuildReportPage(strBody, pFrame->Session().Snapshot().params.bPrintNsTechMode != 0, rpt::kScale);
    commands.ShowReportPage();
    WaitFor([&] { return !pFrame->ReportView()->toPlainText().isEmpty(); });
    return pFrame;
}

KVELMAR_SCREEN(monitor)
{
    auto pFrame = ConnectedFrame();
    static CMemoryProfile profile;
    auto pMonitor = std::make_unique<CIoMonitorDlg>(profile, nullptr);
    pMonitor->InitDialog();
    const QStringList lines = pFrame->IoMonitor()->LogText().split(QLatin1Char('\n'));
    pMonitor->QueueText(lines.mid(qMax(0, lines.size() - 40)).join(QStringLiteral("\r\n")).toStdString() + "\r\n");
    pMonitor->FlushQueued();
    pMonitor->resize(760, 300);
    return pMonitor;
}

KVELMAR_SCREEN(about)
{
    return std::make_unique<CAboutDlg>();
}
