// The write operations against corrector-sim: the register blocks on the wire and the
// corrector's state afterwards.

#include <cstring>

#include "device/RegisterMap.h"
#include "tests/link/LinkFixture.h"

namespace {

class LinkWriteTest : public CLinkFixture
{
protected:
    // Starts the simulator with the given state and with days and events values, then connects.
    // ClearSeen then empties the recorded requests, statuses and messages, so each test's checks
    // cover only the operations it runs afterwards.
    void Start(const char* pszState)
    {
        StartTcp({"--state", pszState, "--days", "10", "--events", "20"});
        Connect();
        ClearSeen();
    }
};

// The advice box the link shows after a successful reset when SetShowResetAdvice(1) is set.
const char* const kAdvice = "После выполнения операции СБРОС рекомендуется проверить текущую дату/время в приборе "
                            "и при необходимости выполнить ее установку!";

TEST_F(LinkWriteTest, SettingsThenIndication)
{
    Start("0x01");
    // The image is copied, edited and handed back with SetImage, so the write sends these edited
    // values.
    CorrectorImage image = m_pLink->Image();
    DeviceSettings& settings = image.m_Settings;
    settings.P = 1234;
    settings.Tmin = -20;
    std::memcpy(settings.FlowmeterNo, "00000123", 8);
    image.m_Indication.IndicatedCount = 4;
    m_pLink->SetImage(image);
    Run(opWriteAllSettings);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Statuses().at(1), "Запись настроек в прибор...");
    const auto requests = Requests();
    // Two function-16 blocks in order: 14 registers for the settings, then 1 for the indication.
    // Two bytes per register gives the 28 data bytes checked next.
    ASSERT_EQ(requests, (std::vector<WireRequest>{{16, 0x0D00, 14, {}}, {16, 0x0E00, 1, {}}}));
    EXPECT_EQ(requests[0].data.size(), 28u);
    const CorrectorImage sim = SimImage();
    // A byte-for-byte comparison of the whole settings struct: every field the simulator stored
    // matches what was sent, not only the edited ones.
    EXPECT_EQ(std::memcmp(&sim.m_Settings, &settings, sizeof(settings)), 0);
    EXPECT_EQ(+sim.m_Indication.IndicatedCount, 4);
}

TEST_F(LinkWriteTest, SealedCorrectorRefusesSettingsButTakesTheIndication)
{
    Start("0x00");
    const DeviceSettings before = m_pLink->Image().m_Settings;
    // Picks a count that differs from the current one, so a later equality proves the indication
    // was actually written.
    const uint16_t nCount = m_pLink->Image().m_Indication.IndicatedCount == 2 ? 3 : 2;
    m_pLink->UpdateImage([&](CorrectorImage& image) { image.m_Settings.P = 999; });
    m_pLink->UpdateImage([&](CorrectorImage& image) { image.m_Indication.IndicatedCount = nCount; });
    Run(opWriteAllSettings);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    // The settings block is refused with code 0x04 and the operation stops there, so the
    // indication block never goes out and the simulator keeps its old count.
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{16, 0x0D00, 14, {}}})); // the indication is not tried
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Прибор вернул необрабатываемый код ошибки! (код 0x04)"}));
    CorrectorImage sim = SimImage();
    EXPECT_EQ(+sim.m_Settings.P, +before.P);
    EXPECT_NE(+sim.m_Indication.IndicatedCount, nCount);

    ClearSeen();
    // Writing the indication alone succeeds in the same state, and its single 1-register block is
    // the same one the combined write would have sent second.
    Run(opWriteIndication);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Statuses().at(1), "Запись параметров индикации...");
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{16, 0x0E00, 1, {}}}));
    EXPECT_EQ(+SimImage().m_Indication.IndicatedCount, nCount);
}

TEST_F(LinkWriteTest, ModeCommandsSendTheirKeysAndRereadTheState)
{
    Start("0x01");
    struct Case
    {
        int nOperation;
        int nRegister;
        uint16_t nKey;
        uint8_t nBit;
        const char* pszStatus;
    };
    const Case cases[] = {
        {opTechMode, 0x0B00, kTechModeKey, kStateTechMode, "Установка технологического режима..."},
        {opCalibration, 0x0B01, kCalibrationKey, kStateCalibration, "Установка режима калибровки..."},
    };
    for (const Case& c : cases)
    {
        // Each run toggles the mode bit: on the first pass it must be set, on the second cleared.
        // Both assertions depend on the simulator starting with the bit clear.
        for (bool bOn : {true, false}) // the corrector toggles the mode
        {
            ClearSeen();
            Run(c.nOperation);
            EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
            EXPECT_EQ(Statuses().at(1), c.pszStatus);
            const auto requests = Requests();
            // The key goes out as one register, then the state is reread with a function-3 read of
            // 4 registers at 0x0A00.
            ASSERT_EQ(requests, (std::vector<WireRequest>{{16, c.nRegister, 1, {}}, {3, 0x0A00, 4, {}}}));
            // The two data bytes are the key low byte first. For a key 0x1234 they would be {0x34,
            // 0x12}.
            EXPECT_EQ(requests[0].data,
                      (std::vector<uint8_t>{static_cast<uint8_t>(c.nKey), static_cast<uint8_t>(c.nKey >> 8)}));
            EXPECT_EQ((m_pLink->Image().m_Indexes.State & c.nBit) != 0, bOn);
            EXPECT_EQ(SimImage().m_Indexes.State, m_pLink->Image().m_Indexes.State);
        }
    }
}

TEST_F(LinkWriteTest, ResetForgetsWhatWasReadAndAdvises)
{
    Start("0x01");
    Run(opReadArchive);
    // A reference into the link's image: read after the reset runs, it shows the state the reset
    // left.
    const CorrectorImage& image = m_pLink->Image();
    ASSERT_EQ(+image.m_bArchiveRead, 1);
    ASSERT_NE(+image.m_LastDailyIndex, 0);
    m_pLink->UpdateImage([](CorrectorImage& live) { live.m_bReportRangesSet = 1; });
    m_pLink->SetShowResetAdvice(1);
    ClearSeen();
    Run(opReset);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Statuses().at(1), "Выполнение сброса...");
    const auto requests = Requests();
    ASSERT_EQ(requests, (std::vector<WireRequest>{{16, 0x0B02, 1, {}}, {3, 0x0A00, 4, {}}}));
    EXPECT_EQ(requests[0].data,
              (std::vector<uint8_t>{static_cast<uint8_t>(kResetKey), static_cast<uint8_t>(kResetKey >> 8)}));
    // The reset clears the last archive indexes and the read and range flags, which is why the
    // next archive read starts from scratch.
    EXPECT_EQ(+image.m_LastDailyIndex, 0);
    EXPECT_EQ(+image.m_LastMonthlyIndex, 0);
    EXPECT_EQ(+image.m_LastEventsIndex, 0);
    EXPECT_EQ(+image.m_bArchiveRead, 0);
    EXPECT_EQ(+image.m_bReportRangesSet, 0);
    EXPECT_NE(image.m_Indexes.State & kStateResetDone, 0);
    // NonEmpty of the first extent is recomputed from the reread DailyIndex: nonzero index gives
    // 1, zero gives 0.
    EXPECT_EQ(+image.m_Extents[0].NonEmpty, +image.m_Indexes.DailyIndex != 0); // recomputed
    ASSERT_EQ(MessageTexts(), (std::vector<std::string>{kAdvice}));
    EXPECT_EQ(m_Host.Messages()[0].strCaption, "Информация");
    EXPECT_EQ(m_Host.Messages()[0].icon, MsgIcon::Information);

    // The next archive reading starts from scratch.
    ClearSeen();
    Run(opReadArchive);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);

    // Started from the dialog: no advice here. A refused command: no advice either.
    for (int bAdvice : {0, 1})
    {
        ClearSeen();
        m_pLink->SetShowResetAdvice(bAdvice);
        // With advice off, the reset succeeds and stays silent. With advice on, the simulator
        // refuses once with code 3, the operation fails, and the advice is still never shown.
        if (bAdvice)
        {
            ASSERT_EQ(m_Sim.Command("fault exception=3,times=1"), "OK");
        }
        Run(opReset);
        EXPECT_EQ(m_pLink->GetStatus(), bAdvice ? kDoneFailed : kDoneOk);
        for (const std::string& strText : MessageTexts())
            EXPECT_NE(strText, kAdvice);
    }
}

TEST_F(LinkWriteTest, ClockKeepsTheCorrectorsDateUnlessReset)
{
    for (const char* pszState : {"0x01", "0x05"})
    {
        SCOPED_TRACE(pszState);
        m_pLink.reset();
        m_Sim.Stop();
        // The state "0x05" is the case the test treats as reset (bReset), and "0x01" the case that
        // is not.
        Start(pszState); // the corrector's clock: 1 March 2026, 12:00:00
        {
            TechParams args = m_pLink->WriteArgs();
            args.Clock = DeviceDateTime{{15, 7, 27, 8}, 30, 45};
            m_pLink->SetWriteArgs(args);
        }
        Run(opWriteClock);
        EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
        EXPECT_EQ(Statuses().at(1), "Запись текущего времени...");
        const std::string strLog = m_Host.LogJoined();
        const size_t nWriteLine = strLog.find("Запись текущего времени...\r\n");
        ASSERT_NE(nWriteLine, std::string::npos);
        EXPECT_LT(nWriteLine, strLog.find("Чтение техн. параметров...\r\n")); // logged before the read
        const bool bReset = std::string(pszState) == "0x05";
        const auto requests = Requests();
        // A function-3 read of 9 registers at 0x0F00 comes first, then the clock goes out as 3
        // registers (6 bytes) at the same address.
        ASSERT_EQ(requests, (std::vector<WireRequest>{{3, 0x0F00, 9, {}}, {16, 0x0F00, 3, {}}}));
        // Without a reset, the first three bytes come from the corrector's clock as just read, {1,
        // 3, 26}, and only the rest comes from the arguments, {8, 30, 45}. After a reset all six
        // argument bytes {15, 7, 27, 8, 30, 45} are sent.
        const std::vector<uint8_t> expected =
            bReset ? std::vector<uint8_t>{15, 7, 27, 8, 30, 45} : std::vector<uint8_t>{1, 3, 26, 8, 30, 45};
        EXPECT_EQ(requests[1].data, expected);
        const TechParams tech = SimImage().m_Tech;
        // The first six bytes of the simulator's stored clock must equal what was sent.
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&tech.Clock),
                                       reinterpret_cast<const uint8_t*>(&tech.Clock) + 6),
                  expected);
        // The link's own image is updated to the same six bytes.
        EXPECT_EQ(std::memcmp(&m_pLink->Image().m_Tech.Clock, expected.data(), 6), 0);
    }
}

TEST_F(LinkWriteTest, BatteryAndSerialAreWrittenTogether)
{
    Start("0x03"); // technological mode: the corrector takes both
    const TechParams before = m_pLink->Image().m_Tech;

    {
        TechParams args = m_pLink->WriteArgs();
        args.BatteryHours = 12345;
        // The serial in the arguments is ignored by the battery write: the block sends the serial
        // it has just read instead.
        std::memcpy(args.SerialNo, "99999999", 8); // not this operation's
        m_pLink->SetWriteArgs(args);
    }
    Run(opWriteBattery);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    auto requests = Requests();
    // Battery and serial share one block of 6 registers (12 bytes) at 0x0F03, sent after a
    // function-3 read of 9 registers at 0x0F00. Bytes 4 to 11 carry the serial.
    ASSERT_EQ(requests, (std::vector<WireRequest>{{3, 0x0F00, 9, {}}, {16, 0x0F03, 6, {}}}));
    ASSERT_EQ(requests[1].data.size(), 12u);
    EXPECT_EQ(std::memcmp(requests[1].data.data() + 4, before.SerialNo, 8), 0); // as just read
    TechParams sim = SimImage().m_Tech;
    EXPECT_EQ(+sim.BatteryHours, 12345);
    EXPECT_EQ(std::memcmp(sim.SerialNo, before.SerialNo, 8), 0);
    EXPECT_EQ(+m_pLink->Image().m_Tech.BatteryHours, 12345);
    EXPECT_NE(m_Host.LogJoined().find("Запись ресурса батареи...\r\n"), std::string::npos);

    ClearSeen();
    {
        TechParams args = m_pLink->WriteArgs();
        std::memcpy(args.SerialNo, "00000042", 8);
        // The mirror case: the serial write takes the battery value from the fresh read, so 12345
        // stays and the 1 here is not sent.
        args.BatteryHours = 1;
        m_pLink->SetWriteArgs(args);
    }
    Run(opWriteSerial);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], (WireRequest{16, 0x0F03, 6, {}}));
    sim = SimImage().m_Tech;
    EXPECT_EQ(std::memcmp(sim.SerialNo, "00000042", 8), 0);
    EXPECT_EQ(+sim.BatteryHours, 12345);
    EXPECT_EQ(std::memcmp(m_pLink->Image().m_Tech.SerialNo, "00000042", 8), 0);
    EXPECT_NE(m_Host.LogJoined().find("Запись номера корректора...\r\n"), std::string::npos);
}

TEST_F(LinkWriteTest, BatteryRefusedOutsideTechnologicalModeLeavesTheImage)
{
    // The corrector is not in the technological mode here, so it refuses the battery block.
    // Neither the simulator nor the link's image may change.
    Start("0x01");
    const int32_t nBefore = m_pLink->Image().m_Tech.BatteryHours;
    {
        TechParams args = m_pLink->WriteArgs();
        args.BatteryHours = 777;
        m_pLink->SetWriteArgs(args);
    }
    Run(opWriteBattery);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
    EXPECT_EQ(+m_pLink->Image().m_Tech.BatteryHours, nBefore);
    EXPECT_EQ(+SimImage().m_Tech.BatteryHours, nBefore);
}

TEST_F(LinkWriteTest, CurrentValues)
{
    Start("0x01");
    // UpdateImage edits the link's image in place, and opWriteCurrent sends these values as they
    // stand.
    m_pLink->UpdateImage([](CorrectorImage& image) {
        image.m_Current.V = 1234567;
        image.m_Current.Vc = 7654321;
        image.m_Current.AccumFlags = 0;
    });
    Run(opWriteCurrent);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
    EXPECT_EQ(Statuses().at(1), "Запись текущих показаний...");
    const auto requests = Requests();
    // One function-16 block of 7 registers at 0x0C00; at two bytes per register that is the 14
    // data bytes checked next.
    ASSERT_EQ(requests, (std::vector<WireRequest>{{16, 0x0C00, 7, {}}}));
    EXPECT_EQ(requests[0].data.size(), 14u);
    const CurrentValues sim = SimImage().m_Current;
    // Unary plus hands EXPECT_EQ a promoted copy of each field, so it compares and prints as a
    // plain number.
    EXPECT_EQ(+sim.V, 1234567);
    EXPECT_EQ(+sim.Vc, 7654321);
    EXPECT_EQ(+sim.AccumFlags, 0);
}

} // namespace
