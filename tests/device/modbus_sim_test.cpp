// The request layer over the real Transport.so against corrector-sim (TCP loopback):
// block pieces, the registers they land in, and the corrector's refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/DeviceRecords.h"
#include "device/RegisterMap.h"
#include "link/ModbusDriver.h"
#include "link/TransportBinding.h"
#include "tests/support/DriverHost.h"
#include "tests/support/SimProcess.h"

namespace {

class CNullSink : public ITransportSink
{
public:
    int32_t OnSend(const uint8_t*, int32_t) override { return 0; }
    int32_t OnReceive(const uint8_t*, int32_t) override { return 0; }
    int32_t OnEvent(const char*, int32_t, int32_t) override { return 0; }
};

class CTestDriver : public CModbusDriver
{
public:
    explicit CTestDriver(CDriverHost& host) { host.Attach(*this); }
};

class ModbusSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            m_Sim.Start({"--tcp", "0", "--address", "5", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"}))
            << m_Sim.Error();
        ITransport* pTransport = nullptr;
        ASSERT_TRUE(LoadTransportLibrary(std::string(KVELMAR_BIN_DIR) + "/Transport.so", m_Host, m_hLib, m_pfnCreate,
                                         pTransport));
        m_Driver.SetTransport(pTransport);
        TransportOpenParams params;
        params.nKind = ckTcp;
        params.nPort = m_Sim.TcpPort();
        params.pszInitOrIp = m_szIp;
        params.pszPhone = "";
        params.nHardwareTout = 2000; // generous: the machine may be busy
        params.nConnectTout = 25;
        params.pSink = &m_Sink;
        ASSERT_EQ(m_Driver.Transport()->Open(params), 0) << m_Driver.Transport()->GetErrorText();
        m_Driver.SetNetNum(5);
        ExchangeSettings exchange;
        exchange.nAttempts = 1;
        m_Driver.SetExchangeSettings(exchange);
    }
    void TearDown() override
    {
        ITransport* pTransport = m_Driver.Transport();
        if (pTransport != nullptr)
            pTransport->Close();
        ReleaseTransportLibrary(m_hLib, m_pfnCreate, pTransport);
        m_Driver.SetTransport(pTransport);
    }

    CSimProcess m_Sim;
    CDriverHost m_Host;
    CNullSink m_Sink;
    CTestDriver m_Driver{m_Host};
    char m_szIp[16] = "127.0.0.1";
    void* m_hLib = nullptr;
    PFN_CreateTransport m_pfnCreate = nullptr;
};

} // namespace

TEST_F(ModbusSimTest, BlockPiecesLandInTheirRegisters)
{
    // The whole daily ring (2048 bytes, nine pieces) against record-by-record reads.
    std::vector<uint8_t> ring(sizeof(ArchiveRecord) * kDailySlots);
    ASSERT_EQ(m_Driver.ReadBlock(5, static_cast<int>(ring.size()), reg::kDaily, ring.data()), 1);
    for (int k = 0; k < kDailySlots; k += 7)
    {
        uint8_t abRecord[sizeof(ArchiveRecord)];
        ASSERT_EQ(
            m_Driver.ReadRegisters(5, static_cast<uint16_t>(reg::kDaily + 16 * k), 16, abRecord, sizeof(abRecord)), 1);
        EXPECT_EQ(memcmp(abRecord, ring.data() + k * sizeof(ArchiveRecord), sizeof(abRecord)), 0) << "record " << k;
    }
    ArchiveRecord first;
    memcpy(&first, ring.data(), sizeof(first));
    EXPECT_GE(+first.Stamp.Month, 1);
    EXPECT_LE(+first.Stamp.Month, 12);

    // Settings written as a block read back byte for byte.
    DeviceSettings settings{};
    ASSERT_EQ(m_Driver.ReadBlock(5, sizeof(settings), reg::kSettings, &settings), 1);
    memcpy(settings.FlowmeterNo, "TEST-007", 8);
    settings.ReportHour = 9;
    ASSERT_EQ(m_Driver.WriteBlock(5, sizeof(settings), reg::kSettings, &settings), 1);
    DeviceSettings back{};
    ASSERT_EQ(m_Driver.ReadBlock(5, sizeof(back), reg::kSettings, &back), 1);
    EXPECT_EQ(memcmp(&back, &settings, sizeof(back)), 0);
    EXPECT_TRUE(m_Host.Messages().empty());
}

TEST_F(ModbusSimTest, CorrectorRefusalsReachTheUser)
{
    uint8_t abSettings[28] = {};
    m_Driver.ReadAsAsked(); // the faults count requests: none widened, none in pieces
    // An exception on a read, and on the second piece of a block read, which ends it;
    // each read is asked once more on a quiet line first.
    ASSERT_EQ(m_Sim.Command("fault exception=2,times=2").rfind("OK", 0), 0u);
    EXPECT_EQ(m_Driver.ReadRegisters(5, reg::kSettings, reg::kSettingsRegs, abSettings), 0);
    std::vector<uint8_t> block(300);
    ASSERT_EQ(m_Sim.Command("fault exception=4,skip=1,times=2").rfind("OK", 0), 0u);
    EXPECT_EQ(m_Driver.ReadBlock(5, static_cast<int>(block.size()), reg::kDaily, block.data()), 0);
    auto messages = m_Host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].strText, "Прибор вернул необрабатываемый код ошибки! (код 0x02)");
    EXPECT_EQ(messages[1].strText, "Прибор вернул необрабатываемый код ошибки! (код 0x04)");
    EXPECT_EQ(messages[1].strCaption, "Информация");
    EXPECT_EQ(messages[1].icon, MsgIcon::Information);

    // A reply whose byte count is not what was asked for.
    m_Host.Clear();
    ASSERT_EQ(m_Sim.Command("fault bytecount,times=1").rfind("OK", 0), 0u);
    EXPECT_EQ(m_Driver.ReadRegisters(5, reg::kSettings, reg::kSettingsRegs, abSettings), 0);
    messages = m_Host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].strText, "Неожиданная длина секции данных (26 байт) при попытке чтения "
                                   "14 регистров с начальным адресом 3328!");
    EXPECT_EQ(messages[0].strCaption, "Ошибка драйвера ModBus");

    // A corrector that does not answer: the transport's own text, and nothing at all
    // once the user has asked to stop.
    m_Host.Clear();
    ASSERT_EQ(m_Sim.Command("fault silent,times=1").rfind("OK", 0), 0u);
    EXPECT_EQ(m_Driver.ReadRegisters(5, reg::kSettings, reg::kSettingsRegs, abSettings), 0);
    messages = m_Host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].strText.find("тайм-аут"), std::string::npos) << messages[0].strText;
    EXPECT_EQ(messages[0].strCaption, "Информация");

    m_Host.Clear();
    ASSERT_EQ(m_Sim.Command("fault silent,times=1").rfind("OK", 0), 0u);
    m_Driver.m_bUserStop = 1;
    EXPECT_EQ(m_Driver.ReadRegisters(5, reg::kSettings, reg::kSettingsRegs, abSettings), 0);
    EXPECT_TRUE(m_Host.Messages().empty());
}
