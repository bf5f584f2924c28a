// The full archive read one record per request against runs of records in one request,
// through the real Transport.so and corrector-sim:
//   - over TCP with 300 ms added to every reply (a modem pair, a GSM terminal, a
//     network gateway): the time goes into round trips (target: on / off <= 0.25);
//   - over a 9600-baud line without added latency: the time goes into the bytes
//     themselves (target: on / off <= 0.9).
// Each reading runs once per setting (the slow one takes over half a minute); the
// images of the two readings must agree.
//
//   fast_archive_bench [LATENCY_MS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "link/CorrectorLink.h"
#include "platform/IniProfile.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SimProcess.h"

namespace {

// Every ring full: 64 daily records, 16 monthly, 128 events; the clock stands still.
const std::vector<std::string> kRings = {
    "--days", "70", "--months", "20", "--events", "140", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"};

class CBenchLink
{
public:
    ~CBenchLink()
    {
        if (m_pLink)
        {
            m_Host.m_bWindowReady = false;
            m_pLink->Shutdown();
        }
        m_pLink.reset();
        m_Sim.Stop();
        if (!m_strDir.empty())
        {
            const std::string strCmd = "rm -rf '" + m_strDir + "'";
            [[maybe_unused]] int n = std::system(strCmd.c_str());
        }
    }

    // bTcp: TCP with nLatencyMs added to every reply; otherwise the pty at nBaud.
    bool Start(bool bTcp, int nLatencyMs, int nBaud, std::string& strError)
    {
        char szTemplate[] = "/tmp/kvelmar-bench-XXXXXX";
        if (::mkdtemp(szTemplate) == nullptr)
        {
            strError = "mkdtemp failed";
            return false;
        }
        m_strDir = szTemplate;
        const std::string strConfig = m_strDir + "/Kvelmar.conf";
        ::setenv("KVELMAR_CONFIG", strConfig.c_str(), 1);
        std::vector<std::string> args = kRings;
        if (bTcp)
            args.insert(args.end(), {"--tcp", "0", "--latency", std::to_string(nLatencyMs)});
        else
            args.insert(args.end(), {"--pty", "--baud", std::to_string(nBaud)});
        if (!m_Sim.Start(args))
        {
            strError = m_Sim.Error();
            return false;
        }
        if (!bTcp)
        {
            CIniProfile ini("Kvelmar", strConfig);
            ini.WriteString("Settings/CommPort", "Device1", m_Sim.PtyPath());
        }

        m_pLink = std::make_unique<CCorrectorLink>(m_Host, m_Profile);
        m_pLink->LoadChannelSettings();
        if (!m_pLink->LoadTransport(std::string(KVELMAR_BIN_DIR) + "/Transport.so"))
        {
            strError = "no transport";
            return false;
        }
        if (bTcp)
        {
            m_pLink->ChooseLine({ckTcp, "127.0.0.1", m_Sim.TcpPort(), "", ""});
        }
        else
        {
            m_pLink->ChooseLine({ckDirect, "", 0, "", ""});
            ChannelSettings channel = m_pLink->Channel();
            channel.nCommNum = 1;
            channel.nBaudRate = nBaud;
            m_pLink->SetChannel(channel);
        }
        m_pLink->SetNetNum(1);
        m_pLink->StartOp(opConnect);
        for (int i = 0; i < 6000 && m_pLink->IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_pLink->StopWorker(true);
        if (!m_pLink->IsDeviceConnected())
        {
            strError = "connect failed: " + m_pLink->GetStatus();
            return false;
        }
        return true;
    }

    // One full reading; its time in seconds, or a negative number when it failed.
    double ReadFull(bool bFast, CorrectorImage& image)
    {
        CCorrectorLink& link = *m_pLink;
        ProgramParams params = link.Params();
        params.bFastArchive = bFast ? 1 : 0;
        link.SetParams(params);
        const size_t nLogBefore = m_Host.Log().size();
        const auto t0 = std::chrono::steady_clock::now();
        const int nResult = link.ReadWholeArchive(1);
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m_nRequests = 0;
        const auto log = m_Host.Log();
        for (size_t i = nLogBefore; i < log.size(); ++i)
            m_nRequests += log[i].rfind("Out ->: ", 0) == 0 ? 1 : 0;
        image = link.Image();
        return nResult ? dSeconds : -1;
    }

    int m_nRequests = 0;

private:
    CSimProcess m_Sim;
    CRecordingHost m_Host;
    CMemoryProfile m_Profile;
    std::unique_ptr<CCorrectorLink> m_pLink;
    std::string m_strDir;
};

// Prints one line per setting and the ratio; false when something failed.
bool Compare(const char* pszName, bool bTcp, int nLatencyMs, int nBaud, double dTarget)
{
    CBenchLink bench;
    std::string strError;
    if (!bench.Start(bTcp, nLatencyMs, nBaud, strError))
    {
        std::printf("%s: %s\n", pszName, strError.c_str());
        return false;
    }
    CorrectorImage off{}, on{};
    const double dOff = bench.ReadFull(false, off);
    const int nOffRequests = bench.m_nRequests;
    const double dOn = bench.ReadFull(true, on);
    const int nOnRequests = bench.m_nRequests;
    if (dOff < 0 || dOn < 0)
    {
        std::printf("%s: the archive read failed\n", pszName);
        return false;
    }
    const bool bSame = std::memcmp(&off, &on, sizeof(off)) == 0;
    std::printf("%s: off %.3f s (%d requests), on %.3f s (%d requests), ratio on/off %.3f (target <= %.2f: %s), "
                "images %s\n",
                pszName, dOff, nOffRequests, dOn, nOnRequests, dOn / dOff, dTarget,
                dOn / dOff <= dTarget ? "met" : "NOT met", bSame ? "equal" : "DIFFER");
    std::fflush(stdout);
    return bSame;
}

} // namespace

int main(int argc, char** argv)
{
    const int nLatencyMs = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string strTcp = "full archive, TCP + " + std::to_string(nLatencyMs) + " ms per reply";
    bool bOk = Compare(strTcp.c_str(), true, nLatencyMs, 0, 0.25);
    bOk = Compare("full archive, 9600 baud line", false, 0, 9600, 0.9) && bOk;
    return bOk ? 0 : 1;
}
