#pragma once
// corrector-sim, the real Transport.so and a link aimed at it, for the link tests and
// the benchmarks that read through a whole link.
//
//   CSimLink harness;                       // a private folder: settings file, program folder
//   ASSERT_TRUE(harness.Start(SimLine::Tcp, {"--latency", "300"})) << harness.Error();
//   ASSERT_TRUE(harness.Connect()) << harness.Error();
//   CLinkTestAccess::ReadWholeArchive(harness.Link(), 1);  // a step of the worker
//
// The folder is the program directory (report pages land there) and holds the settings
// file $KVELMAR_CONFIG names (the transport finds the pty of COM1 in it); both are set
// while the harness lives, so one harness at a time. The link is made by Start and ended,
// with the simulator, by Close or the destructor. The host records what the link shows.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "link/CorrectorLink.h"
#include "platform/Profile.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

// How the link reaches the simulator: TCP, its pty as a direct line on COM1, its modem
// on that pty, or UDP.
enum class SimLine
{
    Tcp,
    Pty,
    Modem,
    Udp,
};

class CSimLink
{
public:
    CSimLink();
    ~CSimLink();
    CSimLink(const CSimLink&) = delete;
    CSimLink& operator=(const CSimLink&) = delete;

    // Starts the simulator on the line with these options (nBaud > 0: the pty paced at
    // that rate, and the link set to it) and a link aimed at it, as device 1.
    bool Start(SimLine line, const std::vector<std::string>& args, int nBaud = 0);
    // Waits until the worker has finished (generously) and joins it.
    bool WaitIdle(std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // Operation 0 to its end; true when the device is connected.
    bool Connect();
    // Ends the link (no messages from its shutdown) and the simulator.
    void Close();

    CCorrectorLink& Link() { return *m_pLink; }
    std::unique_ptr<CCorrectorLink>& LinkPtr() { return m_pLink; }
    CSimProcess& Sim() { return m_Sim; }
    CRecordingHost& Host() { return m_Host; }
    CMemoryProfile& Profile() { return m_Profile; }
    const std::string& Dir() const { return m_Dir.Path(); }
    const std::string& Error() const { return m_strError; }

private:
    void Aim(SimLine line, int nBaud);

    CTempDir m_Dir{"kvelmar-link"};
    CSimProcess m_Sim;
    CRecordingHost m_Host;
    CMemoryProfile m_Profile;
    std::unique_ptr<CCorrectorLink> m_pLink;
    std::string m_strError;
};
