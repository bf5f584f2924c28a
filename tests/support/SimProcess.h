#pragma once
// Runs corrector-sim (from KVELMAR_BIN_DIR) for a test or a benchmark.
//
//   CSimProcess sim;
//   ASSERT_TRUE(sim.Start({"--tcp", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();
//   transport.Open(... "127.0.0.1", sim.TcpPort() ...);   // or sim.PtyPath(), sim.UdpPort()
//   EXPECT_EQ(sim.Command("fault badcrc,times=1"), "OK");  // run-time control
//   sim.Command("advance 86400");                          // a day passes at once
//   sim.Stop();                                            // or leave it to the destructor
//
// Start waits for the simulator's READY line (generously: the machine may be busy)
// and reads the channel lines before it: "PTY <path>", "TCP <addr> <port>",
// "UDP <addr> <port>", "CONTROL <addr> <port>". Command writes one line to the
// simulator's standard input and returns its one-line answer ("OK ..." or "ERR ...";
// empty on a timeout or when the simulator has gone). `corrector-sim --help` lists
// the options and commands. Stop sends SIGTERM, then SIGKILL if it must; the child
// is always reaped; the simulator is started with --exit-on-eof, so it also ends
// when this process dies. One CSimProcess is used from one thread at a time.

#include <string>
#include <sys/types.h>
#include <vector>

class CSimProcess
{
public:
    CSimProcess() = default;
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    bool Start(const std::vector<std::string>& args, int nTimeoutMs = 30000);
    std::string Command(const std::string& strLine, int nTimeoutMs = 15000);
    void Stop();

    bool Running() const { return m_nPid > 0; }
    pid_t Pid() const { return m_nPid; }
    const std::string& PtyPath() const { return m_strPtyPath; }
    int TcpPort() const { return m_nTcpPort; }
    int UdpPort() const { return m_nUdpPort; }
    int ControlPort() const { return m_nControlPort; }
    const std::string& Error() const { return m_strError; }
    // Every line the simulator printed up to READY.
    const std::vector<std::string>& StartLines() const { return m_StartLines; }

    static std::string BinaryPath();

private:
    bool ReadLine(std::string& strLine, int nTimeoutMs);

    pid_t m_nPid = -1;
    int m_nToChild = -1;
    int m_nFromChild = -1;
    std::string m_strBuffer;
    std::string m_strPtyPath;
    int m_nTcpPort = -1;
    int m_nUdpPort = -1;
    int m_nControlPort = -1;
    std::string m_strError;
    std::vector<std::string> m_StartLines;
};
