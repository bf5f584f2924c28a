// Full archive read over a serial line at 9600 baud: the simulator's pty paced like a
// real line, the real Transport.so, the link's own reading. Printed as the time taken
// divided by the wire-time bound of the same requests (bytes on the wire plus the
// corrector's 3.5-character turnaround before each reply): 1.00 would be a line that
// never idles between frames.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "link/CorrectorLink.h"
#include "platform/IniProfile.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kDailyRequests = 64;
constexpr int kMonthlyRequests = 16;
constexpr int kEventSectors = 32;

// One function-3 request of nRegisters: 8 bytes out; address, function, count, data
// and CRC back; 3.5 characters of silence before the reply.
double RequestWireChars(int nRegisters)
{
    const double dRequest = 8;
    const double dReply = 5 + 2.0 * nRegisters;
    return dRequest + 3.5 + dReply;
}

double WireBoundSeconds()
{
    const double dChars = RequestWireChars(4) // indexes
                          + kDailyRequests * RequestWireChars(16) + kMonthlyRequests * RequestWireChars(16) +
                          kEventSectors * RequestWireChars(16);
    return dChars * 10.0 / kBaud; // 8N1: ten bits a character
}

class CBenchLink
{
public:
    bool Start(std::string& strError)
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
        // Every ring full: 64 daily records, 16 monthly, 128 events in 32 sectors.
        if (!m_Sim.Start({"--pty", "--baud", std::to_string(kBaud), "--days", "70", "--months", "20", "--events", "140",
                          "--clock", "2026-03-01 12:00:00", "--time-scale", "0"}))
        {
            strError = m_Sim.Error();
            return false;
        }
        CIniProfile ini("Kvelmar", strConfig);
        ini.WriteString("Settings/CommPort", "Device1", m_Sim.PtyPath());

        m_pLink = std::make_unique<CCorrectorLink>(m_Host, m_Profile);
        m_pLink->LoadChannelSettings();
        if (!m_pLink->LoadTransport(std::string(KVELMAR_BIN_DIR) + "/Transport.so"))
        {
            strError = "no transport";
            return false;
        }
        m_pLink->ChooseLine({ckDirect, "", 0, "", ""});
        ChannelSettings channel = m_pLink->Channel();
        channel.nCommNum = 1;
        channel.nBaudRate = kBaud;
        m_pLink->SetChannel(channel);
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

    CCorrectorLink& Link() { return *m_pLink; }

private:
    CSimProcess m_Sim;
    CRecordingHost m_Host;
    CMemoryProfile m_Profile;
    std::unique_ptr<CCorrectorLink> m_pLink;
    std::string m_strDir;
};

void BM_FullArchiveRead9600(benchmark::State& state)
{
    CBenchLink bench;
    std::string strError;
    if (!bench.Start(strError))
    {
        state.SkipWithError(strError.c_str());
        return;
    }
    double dTotal = 0;
    int nReads = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const int nResult = bench.Link().ReadWholeArchive(1);
        dTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++nReads;
        if (!nResult)
        {
            state.SkipWithError("the archive read failed");
            return;
        }
    }
    const double dBound = WireBoundSeconds();
    const double dMean = dTotal / nReads;
    state.counters["time_s"] = dMean;
    state.counters["wire_bound_s"] = dBound;
    state.counters["ratio"] = dMean / dBound;
    std::printf("full archive read at %d baud: %.3f s, wire-time bound %.3f s, ratio %.3f (target <= 1.10)\n", kBaud,
                dMean, dBound, dMean / dBound);
}

BENCHMARK(BM_FullArchiveRead9600)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
