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
    frame.ApplyChosenDevice(node, device);
    frame.RunCommand(32776); // "Установить связь..."
    return WaitUntil([&] { return !frame.IsBusy(); }) && frame.IsDeviceConnected();
}
