// 100 function-3 reads of 16 registers through the real Transport.so over corrector-sim's
// pty paced at 9600 baud, set against the time the line itself needs:
//   per request (8 + 37) characters x 10 bits / 9600 + 3.5 character times
// The figure printed is measured / bound; the target is at most 1.05.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "link/TransportBinding.h"
#include "platform/IniProfile.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kRequests = 100;
constexpr int kRegisters = 16;

// Prints each message box's text to stderr and answers IDOK, so nothing waits for a user.
class CQuietHost : public IMessageHost
{
public:
    int MessageBox(const std::string& strText, const std::string&, MsgIcon, MsgButtons) override
    {
        std::fprintf(stderr, "%s\n", strText.c_str());
        return IDOK;
    }
};

// Ignores every callback's data and returns 0.
class CNullSink : public ITransportSink
{
public:
    int32_t OnSend(const uint8_t*, int32_t) override { return 0; }
    int32_t OnReceive(const uint8_t*, int32_t) override { return 0; }
    int32_t OnEvent(const char*, int32_t, int32_t) override { return 0; }
};

int Run(CSimProcess& sim, ITransport& transport, const std::string& strConfigDir)
{
    // On failure the simulator's own error is printed and Run returns 1, as it does on every
    // failure.
    if (!sim.Start({"--pty", "--baud", std::to_string(kBaud), "--time-scale", "0"}))
    {
        std::fprintf(stderr, "corrector-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    const std::string strConfig = strConfigDir + "/Kvelmar.conf";
    ::setenv("KVELMAR_CONFIG", strConfig.c_str(), 1);
    // The file named by KVELMAR_CONFIG gets the pty path as Device1 under Settings/CommPort before
    // Open is called with port 1.
    CIniProfile("Kvelmar", strConfig).WriteString("Settings/CommPort", "Device1", sim.PtyPath());

    CNullSink sink;
    // Empty strings: a direct line is opened with no init string and no phone.
    char szInit[260] = {};
    char szPhone[260] = {};
    TransportOpenParams open;
    open.nKind = ckDirect;
    open.nPort = 1;
    open.nBaudRate = kBaud;
    open.pszInitOrIp = szInit;
    open.pszPhone = szPhone;
    open.nHardwareTout = 0; // computed, as the program's default settings have it
    open.nConnectTout = 25;
    open.pSink = &sink;
    if (transport.Open(open) != 0)
    {
        std::fprintf(stderr, "Open: %s\n", transport.GetErrorText());
        return 1;
    }

    // Function 3 from register 0 for kRegisters (16) registers; the count fits in the last byte.
    const uint8_t pdu[] = {0x03, 0x00, 0x00, 0x00, kRegisters};
    uint8_t reply[1024];
    int32_t nReplyLen = 0;
    TransportExchangeParams exchange;
    exchange.pRequest = pdu;
    exchange.nRequestLen = sizeof pdu;
    exchange.pReply = reply;
    exchange.nReplyCapacity = sizeof reply;
    exchange.pnReplyLen = &nReplyLen;
    // One attempt, so a retry cannot hide inside the measured time.
    exchange.nAttempts = 1;
    exchange.nAddress = 1;

    // One request first, so the simulator and the line are warm.
    if (transport.Transact(exchange) != 0)
    {
        std::fprintf(stderr, "Transact: %s\n", transport.GetErrorText());
        return 1;
    }
    // The clock starts only after the warm-up request.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i)
    {
        // 5 + 2 x 16 = 37 reply bytes; any other length ends the run with 1.
        if (transport.Transact(exchange) != 0 || nReplyLen != 5 + 2 * kRegisters)
        {
            std::fprintf(stderr, "Transact %d: %s\n", i, transport.GetErrorText());
            return 1;
        }
    }
    const double dMeasured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double dChar = 10.0 / kBaud;
    // Per request, (45 + 3.5) characters x 10 / 9600 gives about 0.0505 s, so 100 requests are
    // bounded at about 5.05 s.
    const double dBound = kRequests * ((8 + 5 + 2 * kRegisters) * dChar + 3.5 * dChar);
    std::printf("transport_bench: %d reads of %d registers at %d baud over the paced pty\n", kRequests, kRegisters,
                kBaud);
    std::printf("  measured %.3f s, wire-time bound %.3f s, ratio %.3f (target <= 1.05)\n", dMeasured, dBound,
                dMeasured / dBound);
    transport.Close();
    return 0;
}

} // namespace

int main()
{
    CQuietHost host;
    void* hLib = nullptr;
    PFN_CreateTransport pfnCreate = nullptr;
    ITransport* pTransport = nullptr;
    if (!LoadTransportLibrary(std::string(KVELMAR_BIN_DIR) + "/Transport.so", host, hLib, pfnCreate, pTransport))
        return 1;
    const CTempDir dir("kvelmar-bench");
    int nResult = 1;
    {
        CSimProcess sim;
        // The inner scope ends the simulator before the library is released. An empty temp path
        // gives 1 without running.
        nResult = dir.Path().empty() ? 1 : Run(sim, *pTransport, dir.Path());
    }
    ReleaseTransportLibrary(hLib, pfnCreate, pTransport);
    return nResult;
}
