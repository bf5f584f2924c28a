// The Hayes modem channel (kind 1) and the remote modem initialisation (kind 4) against
// corrector-sim behind its emulated modem on a pty.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "device/RegisterMap.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/transport/TransportHarness.h"

namespace {

bool SentText(const CRecordingSink& sink, const std::string& strPart)
{
    for (const auto& block : sink.Sent())
        if (Contains(std::string(block.begin(), block.end()), strPart))
            return true;
    return false;
}

class ModemSim : public ::testing::Test
{
protected:
    void StartSim(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {"--modem", "--modem-connect-delay", "200", "--clock", "2026-03-01 12:00:00",
                                   "--time-scale", "0", "--modem-busy", "5550001", "--modem-no-answer", "5550002"});
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
        ASSERT_TRUE(m_Transport.IsLoaded()) << m_Transport.m_Host.m_strLast;
        m_Ports.Map(4, m_Sim.PtyPath());
    }
    void SetUp() override { StartSim(); }

    CPortMap m_Ports;
    CSimProcess m_Sim;
    CTransportUnderTest m_Transport;
};

} // namespace

TEST_F(ModemSim, DialsKeepsTheConnectionAndHangsUp)
{
    ASSERT_EQ(m_Transport.OpenModem(4, "5551234"), 0) << m_Transport.Error();
    EXPECT_TRUE(SentText(m_Transport.m_Sink, "ATDT5551234\r"));
    const auto events = m_Transport.m_Sink.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(Contains(events.back().strText, "CONNECT")) << events.back().strText;
    EXPECT_EQ(events.back().nCode, 0);
    EXPECT_NE(events.back().nModemFlag, 0);

    std::vector<uint8_t> reply;
    ASSERT_EQ(m_Transport.Read(1, reg::kSettings, reg::kSettingsRegs, reply), 0) << m_Transport.Error();
    EXPECT_EQ(reply.size(), 33u);

    // A request lost on the way does not end the call: the next one goes through the
    // same connection, without dialling again.
    ASSERT_EQ(m_Sim.Command("fault silent,times=1"), "OK");
    m_Transport.m_Sink.Clear();
    EXPECT_NE(m_Transport.Read(1, reg::kIndexes, reg::kIndexRegs, reply), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "тайм-аут")) << m_Transport.Error();
    ASSERT_EQ(m_Transport.Read(1, reg::kIndexes, reg::kIndexRegs, reply), 0) << m_Transport.Error();
    EXPECT_FALSE(SentText(m_Transport.m_Sink, "ATD"));

    // Close hangs up (+++ and ATH); the modem is back in command mode, so a new dial works.
    EXPECT_EQ(m_Transport->Close(), 0);
    EXPECT_TRUE(SentText(m_Transport.m_Sink, "+++"));
    EXPECT_TRUE(SentText(m_Transport.m_Sink, "ATH\r"));
    EXPECT_EQ(m_Transport.m_Sink.Events().back().nModemFlag, 0);
    ASSERT_EQ(m_Transport.OpenModem(4, "5551234", 10, 0), 0) << m_Transport.Error();
    EXPECT_TRUE(SentText(m_Transport.m_Sink, "ATDP5551234\r"));
    ASSERT_EQ(m_Transport.Read(1, reg::kSettings, 2, reply), 0) << m_Transport.Error();
}

TEST_F(ModemSim, DialResultsAreErrors)
{
    const struct
    {
        const char* pszPhone;
        const char* pszText;
    } cases[] = {
        {"5550001", "Модем ответил BUSY"},
        {"5550002", "Модем ответил NO ANSWER"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(m_Transport.OpenModem(4, c.pszPhone), 0);
        EXPECT_EQ(m_Transport.Error(), c.pszText);
    }
    // The line is free again after a failed dial.
    ASSERT_EQ(m_Transport.OpenModem(4, "5551234"), 0) << m_Transport.Error();
}

TEST_F(ModemSim, NoDialToneIsAnError)
{
    m_Sim.Stop();
    StartSim({"--modem-no-dialtone"});
    EXPECT_NE(m_Transport.OpenModem(4, "5551234"), 0);
    EXPECT_EQ(m_Transport.Error(), "Модем ответил NO DIALTONE");
}

TEST_F(ModemSim, OnlyATelephoneNumberIsDialled)
{
    for (const char* pszPhone : {"555;ATH", "555\rATZ", "", "12 34", "тел"})
    {
        m_Transport.m_Sink.Clear();
        EXPECT_NE(m_Transport.OpenModem(4, pszPhone), 0) << pszPhone;
        EXPECT_TRUE(Contains(m_Transport.Error(), "номер")) << m_Transport.Error();
        EXPECT_TRUE(m_Transport.m_Sink.Sent().empty()) << pszPhone;
    }
    // Pauses, waits for a dial tone and the international prefix are fine.
    ASSERT_EQ(m_Transport.OpenModem(4, "+7,w8123W45"), 0) << m_Transport.Error();
}

TEST_F(ModemSim, CarrierLossIsABrokenConnectionWithoutTheModemFlag)
{
    ASSERT_EQ(m_Transport.OpenModem(4, "5551234"), 0) << m_Transport.Error();
    ASSERT_EQ(m_Sim.Command("fault drop=1,times=1"), "OK");
    std::vector<uint8_t> reply;
    // The reply comes, then the carrier goes.
    ASSERT_EQ(m_Transport.Read(1, reg::kSettings, 2, reply), 0) << m_Transport.Error();
    EXPECT_NE(m_Transport.Read(1, reg::kSettings, 2, reply, 3), 0);
    ExpectBrokenConnection(m_Transport.m_Sink, "несущ");
    // No more requests go into a modem that is back in command mode.
    EXPECT_NE(m_Transport.Read(1, reg::kSettings, 2, reply), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "отсутствует")) << m_Transport.Error();
    EXPECT_EQ(m_Transport->Close(), 0);
}

TEST_F(ModemSim, AbortBreaksADial)
{
    m_Sim.Stop();
    StartSim({"--modem-connect-delay", "30000"});
    auto pending = std::async(std::launch::async, [&] { return m_Transport.OpenModem(4, "5551234", 60); });
    // Wait until the dial is under way, and some way into it: the stop must break a dial.
    ASSERT_TRUE(WaitFor([&] { return SentText(m_Transport.m_Sink, "ATD"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto abortAt = std::chrono::steady_clock::now();
    m_Transport->Abort();
    // Within 100 ms by design; the slack is for a loaded machine.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_LT(ElapsedMs(abortAt), 600);
    EXPECT_NE(pending.get(), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "прервана")) << m_Transport.Error();
}

TEST_F(ModemSim, DialTimeoutSaysTimeout)
{
    m_Sim.Stop();
    StartSim({"--modem-connect-delay", "30000"});
    EXPECT_NE(m_Transport.OpenModem(4, "5551234", 1), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "тайм-аут 1 с")) << m_Transport.Error();
}

TEST_F(ModemSim, RemoteModemInitialisationExpectsOk)
{
    ASSERT_EQ(m_Transport.OpenRemoteInit(4, "AT&F&R1E0V0&D0X0S0=2S7=120&W\r\n"), 0) << m_Transport.Error();
    EXPECT_TRUE(SentText(m_Transport.m_Sink, "AT&F&R1E0V0&D0X0S0=2S7=120&W\r"));
    EXPECT_TRUE(Contains(m_Transport.m_Sink.Events().back().strText, "OK"));
    // It carries no requests.
    std::vector<uint8_t> reply;
    EXPECT_NE(m_Transport.Read(1, reg::kSettings, 2, reply), 0);
    EXPECT_EQ(m_Transport->Close(), 0);

    // A string the modem refuses (no such register).
    EXPECT_NE(m_Transport.OpenRemoteInit(4, "AT&FS300=1\r\n"), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "ERROR")) << m_Transport.Error();
}
