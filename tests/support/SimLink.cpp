/*
 * Runs link tests against corrector-sim. The constructor points the program directory and
 * KVELMAR_CONFIG at the harness's temporary folder. Start launches the simulator with line
 * options, writes the pty path into the settings file for serial lines, makes the link, and loads
 * its channel settings and Transport.so; Aim then sets the device number, poll plan, line and
 * channel. Connect runs the connect operation until the link is idle and checks the device state.
 * Close stops the worker, shuts the link down with messages suppressed, then stops the simulator.
 */
#include "tests/support/SimLink.h"

#include <cstdio>
#include <cstdlib>

#include "platform/IniProfile.h"
#include "platform/ProgramDir.h"
#include "tests/support/LinkIdle.h"

namespace {

// Indexed by the value of SimLine, so the order must match the enum: Tcp, Pty, Modem, Udp.
const char* const kSimLineOption[] = {"--tcp", "--pty", "--modem", "--udp"};

} // namespace

CSimLink::CSimLink()
{
    // The report page file goes to the program directory: keep each run's apart.
    g_strProgramDir = m_Dir.Path();
    ::setenv("KVELMAR_CONFIG", (m_Dir.Path() + "/Kvelmar.conf").c_str(), 1);
}

CSimLink::~CSimLink()
{
    Close();
}

bool CSimLink::Start(SimLine line, const std::vector<std::string>& args, int nBaud)
{
    if (m_Dir.Path().empty())
    {
        m_strError = "no temporary folder";
        return false;
    }
    std::vector<std::string> all = {kSimLineOption[static_cast<int>(line)]};
    // Port 0 goes to the simulator for TCP and UDP; Aim reads back the port it actually uses.
    if (line == SimLine::Tcp || line == SimLine::Udp)
        all.push_back("0");
    if (nBaud > 0)
        all.insert(all.end(), {"--baud", std::to_string(nBaud)});
    all.insert(all.end(), args.begin(), args.end());
    if (!m_Sim.Start(all))
    {
        m_strError = m_Sim.Error();
        return false;
    }
    if (line != SimLine::Tcp && line != SimLine::Udp)
    {
        CIniProfile ini("Kvelmar", m_Dir.Path() + "/Kvelmar.conf");
        // The Device1 key of CommPort holds the pty path for the serial lines, which Aim sets to
        // COM1.
        if (!ini.WriteString("Settings/CommPort", "Device1", m_Sim.PtyPath()))
        {
            m_strError = "the settings file could not be written";
            return false;
        }
    }
    // Start only sets m_strError on failure, so a link left by an earlier step is replaced here.
    m_pLink = std::make_unique<CCorrectorLink>(m_Host, m_Profile);
    m_pLink->LoadChannelSettings();
    if (!m_pLink->LoadTransport(std::string(KVELMAR_BIN_DIR) + "/Transport.so"))
    {
        m_strError = "Transport.so could not be loaded";
        return false;
    }
    Aim(line, nBaud);
    return true;
}

// Every setting the harness makes on the link, in one place.
void CSimLink::Aim(SimLine line, int nBaud)
{
    CCorrectorLink& link = *m_pLink;
    link.SetNetNum(1);
    link.SetPollPlan(PollSettings{1, -1}, link.CurrentReport());
    switch (line)
    {
    case SimLine::Tcp:
        link.ChooseLine({ckTcp, "127.0.0.1", m_Sim.TcpPort(), "", "Узел 1"});
        break;
    case SimLine::Udp:
        link.ChooseLine({ckUdp, "127.0.0.1", m_Sim.UdpPort(), "", "Узел 1"});
        break;
    case SimLine::Pty:
    case SimLine::Modem:
        link.ChooseLine({line == SimLine::Modem ? ckModem : ckDirect, "", 0, "5550101", "Узел 1"});
        break;
    }
    ChannelSettings channel = link.Channel();
    if (line == SimLine::Pty || line == SimLine::Modem)
        channel.nCommNum = 1;
    if (nBaud > 0)
        channel.nBaudRate = nBaud;
    link.SetChannel(channel);
}

bool CSimLink::WaitIdle(std::chrono::milliseconds deadline)
{
    if (!WaitLinkIdle(*m_pLink, deadline))
    {
        m_strError = "the operation did not end";
        return false;
    }
    return true;
}

bool CSimLink::Connect()
{
    // StartOp returns 1 only when the operation has started.
    if (m_pLink->StartOp(opConnect) != 1)
    {
        m_strError = "the connect did not start";
        return false;
    }
    if (!WaitIdle())
        return false;
    if (!m_pLink->IsDeviceConnected())
    {
        m_strError = "connect failed: " + m_pLink->GetStatus();
        return false;
    }
    return true;
}

void CSimLink::Close()
{
    if (m_pLink)
    {
        m_pLink->StopWorker(true);
        // Readiness is restored after the reset so that the same host can serve a new link.
        m_Host.m_bWindowReady = false; // closing: no messages from the shutdown
        m_pLink->Shutdown();
        m_pLink.reset();
        m_Host.m_bWindowReady = true;
    }
    // The simulator stops only after the link is gone.
    m_Sim.Stop();
}
