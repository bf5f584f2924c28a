// The simulator as a slow line and a picky corrector: a latency added to every reply,
// and reads of several archive records refused, from the command line and at run time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>

#include "device/RegisterMap.h"
#include "sim/CorrectorModel.h"
#include "sim/RtuResponder.h"
#include "tests/sim/SimTestPeer.h"
#include "tests/support/SimProcess.h"

namespace {

// The same clock text goes to the in-process model through Config and to the simulator process
// through --clock.
const char* const kClock = "2026-12-16 08:30:00";

CorrectorConfig Config()
{
    CorrectorConfig config;
    ParseClockText(kClock, config.nClock);
    return config;
}

// What the reply says: its data byte count, or minus the exception code.
int ReplyShape(const std::vector<uint8_t>& frame)
{
    // A frame too short to hold a reply gives 0, which no case expects, so a missing reply fails
    // the check.
    if (frame.size() < 5)
        return 0;
    // When the function byte has its high bit set, byte 2 is an exception code and comes back
    // negated, so exception 2 gives -2. Otherwise byte 2 is the data byte count, so 16 registers
    // give 32.
    return (frame[1] & 0x80) ? -frame[2] : frame[2];
}

TEST(SlowLineTest, RunsOfArchiveRecordsAreRefusedAsChosen)
{
    const struct
    {
        const char* pszName;
        uint16_t nStart, nCount;
        // Byte counts are twice the register count, and the cases treat 16 registers as one record
        // or sector. Under Short, a run gives its first unit only: a 112-register read gives 32
        // bytes, and kEvents+8 gives 16 bytes, up to the sector edge at kEvents+16. Reads of one
        // unit or less, and settings, are never refused.
        int nNone, nException, nShort; // ReplyShape for each refusal
    } cases[] = {
        {"one daily record", reg::kDaily + 16 * 5, 16, 32, 32, 32},
        {"two daily records", reg::kDaily + 16 * 5, 32, 64, -2, 32},
        {"seven monthly records", reg::kMonthly, 112, 224, -2, 32},
        {"one event sector", reg::kEvents + 16, 16, 32, 32, 32},
        {"two event sectors", reg::kEvents + 16, 32, 64, -2, 32},
        {"four events astride two sectors", reg::kEvents + 8, 16, 32, -2, 16},
        {"part of a record", reg::kDaily + 4, 8, 16, 16, 16},
        {"settings", reg::kSettings, 14, 28, 28, 28},
    };
    // Each refusal mode gets a fresh model, plan and responder, so nothing carries over between
    // modes.
    for (RunRefusal refusal : {RunRefusal::None, RunRefusal::Exception, RunRefusal::Short})
    {
        CCorrectorModel model(Config());
        CFaultPlan faults;
        faults.SetRunRefusal(refusal);
        CRtuResponder responder(model, faults, 1);
        for (const auto& c : cases)
        {
            const std::vector<uint8_t> request = ReadRequest(1, c.nStart, c.nCount);
            const SimReply reply = responder.Handle(request.data(), request.size());
            const int nExpect = refusal == RunRefusal::None        ? c.nNone
                                : refusal == RunRefusal::Exception ? c.nException
                                                                   : c.nShort;
            EXPECT_EQ(ReplyShape(reply.frame), nExpect) << c.pszName << " " << CFaultPlan::RunRefusalName(refusal);
        }
    }
    // A short reply carries the first record as it is.
    CCorrectorModel model(Config());
    CFaultPlan faults;
    CRtuResponder responder(model, faults, 1);
    const std::vector<uint8_t> one = ReadRequest(1, reg::kDaily + 16 * 5, 16);
    const std::vector<uint8_t> expected = responder.Handle(one.data(), one.size()).frame;
    // The refusal is set after the responder was built, so the responder reads the plan on each
    // request.
    faults.SetRunRefusal(RunRefusal::Short);
    const std::vector<uint8_t> run = ReadRequest(1, reg::kDaily + 16 * 5, 112);
    EXPECT_EQ(responder.Handle(run.data(), run.size()).frame, expected);
}

TEST(SlowLineTest, LatencyIsAddedToEveryReplyAndOutlivesFaultClear)
{
    CCorrectorModel model(Config());
    CFaultPlan faults;
    CRtuResponder responder(model, faults, 1);
    faults.SetLatencyMs(300);
    std::string strError;
    ASSERT_TRUE(faults.Add("delay=100,times=1", strError));
    const std::vector<uint8_t> request = ReadRequest(1, reg::kIndexes, 4);
    // The one-shot delay adds to the latency: 300 + 100 = 400 ms for the first reply, then 300
    // once the fault is used up.
    EXPECT_EQ(responder.Handle(request.data(), request.size()).nDelayMs, 400);
    EXPECT_EQ(responder.Handle(request.data(), request.size()).nDelayMs, 300);
    // Clear drops the delay rule but not the latency set by SetLatencyMs.
    faults.Clear();
    EXPECT_EQ(responder.Handle(request.data(), request.size()).nDelayMs, 300);
}

TEST(SlowLineTest, OptionsAndCommandsOfTheProgram)
{
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(
        {"--tcp", "0", "--clock", kClock, "--time-scale", "0", "--latency", "300", "--refuse-multi-record=short"}))
        << sim.Error();
    CTestPeer peer;
    ASSERT_TRUE(peer.ConnectTcp(sim.TcpPort()));
    std::string strStatus = sim.Command("status");
    EXPECT_NE(strStatus.find("latency=300 refuse-multi-record=short"), std::string::npos) << strStatus;

    const auto start = std::chrono::steady_clock::now();
    // Under Short, the 112-register daily read returns the first record only (32 bytes), and the
    // reply must take at least the 300 ms latency less 10 ms of timer slack.
    EXPECT_EQ(ReplyShape(peer.Transact(ReadRequest(1, reg::kDaily, 112))), 32);
    const auto nMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(nMs, 290); // no upper bound: the machine may be busy

    EXPECT_EQ(sim.Command("refuse-multi-record exception"), "OK");
    EXPECT_EQ(ReplyShape(peer.Transact(ReadRequest(1, reg::kDaily, 112))), -2);
    EXPECT_EQ(sim.Command("refuse-multi-record off"), "OK");
    EXPECT_EQ(sim.Command("latency 0"), "OK");
    // With refusal off and no latency, the same read returns all seven records: 224 bytes.
    EXPECT_EQ(ReplyShape(peer.Transact(ReadRequest(1, reg::kDaily, 112))), 224);
    strStatus = sim.Command("status");
    EXPECT_NE(strStatus.find("latency=0 refuse-multi-record=off"), std::string::npos) << strStatus;
    // rfind with position 0 is a starts-with test. The bad inputs are negative, fractional,
    // non-numeric and too large values, a missing argument and an unknown word.
    for (const char* pszBad : {"latency -1", "latency 1.5", "latency x", "latency 600001", "refuse-multi-record",
                               "refuse-multi-record maybe"})
        EXPECT_EQ(sim.Command(pszBad).rfind("ERR", 0), 0u) << pszBad;

    for (const char* pszArgs : {"--latency -5", "--latency 600001", "--refuse-multi-record=maybe"})
    {
        const std::string strBad = CSimProcess::BinaryPath() + " " + pszArgs + " 2>/dev/null";
        // The bad options go through the shell with stderr discarded. The program must exit
        // normally with status 2, not die on a signal.
        const int nStatus = std::system(strBad.c_str());
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 2) << pszArgs;
    }
}

} // namespace
