#pragma once
// A main window for a test: a settings store of its own, the real Transport.so beside
// the test program, every message box recorded.

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <memory>

#include "nodes/NodeRecord.h"
#include "nodes/NodeTexts.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "tests/support/SimProcess.h"
#include "window/MainFrame.h"

// Runs the event loop until done() or the generous time-out (which only matters when
// something is broken).
inline bool WaitUntil(const std::function<bool()>& done, int nMs = 60000)
{
    return QTest::qWaitFor(done, nMs);
}

inline std::unique_ptr<CMainFrame> MakeFrame(IProfile& profile)
{
    if (g_strProgramDir.empty())
        InitProgramDir();
    auto pFrame = std::make_unique<CMainFrame>(profile);
    pFrame->Create();
    pFrame->ActivateFrame();
    return pFrame;
}

// The session aims at a node and a device as if taken from the node base.
inline void AimAt(CMainFrame& frame, const NodeInfo& node, const DeviceInfo& device)
{
    SessionTarget target;
    target.bFromBase = true;
    target.node = node;
    target.device = device;
    frame.Session().Aim(target);
}

// Starts reading current values with this plan (bReport: each reading's page shown).
inline bool StartPolling(CMainFrame& frame, const PollSettings& poll, bool bReport)
{
    SessionSettings settings = frame.Session().Settings();
    settings.poll = poll;
    settings.bCurrentReport = bReport;
    frame.Session().Configure(settings);
    return frame.Session().Start(opReadCurrent);
}

inline std::string Progress(CMainFrame& frame)
{
    return frame.Session().Snapshot().strProgress;
}

// Chooses the simulator's corrector on loopback TCP and connects; true once connected.
inline bool ConnectToSim(CMainFrame& frame, const CSimProcess& sim)
{
    NodeInfo node{};
    SetNodeFieldText(node.szName, "Котельная");
    SetNodeFieldText(node.szConnType, node_text::kTcp);
    DeviceInfo device{};
    SetNodeFieldText(device.szName, "Ввод 1");
    SetNodeFieldText(device.szNetNumber, "1");
    SetNodeFieldText(device.szIpAddress, "127.0.0.1");
    SetNodeFieldText(device.szPort, std::to_string(sim.TcpPort()));
    AimAt(frame, node, device);
    frame.RunCommand(32776); // "Установить связь..."
    return WaitUntil([&] { return !frame.IsBusy(); }) && frame.Session().Snapshot().bDeviceConnected;
}
