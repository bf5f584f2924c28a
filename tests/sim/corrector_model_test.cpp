// The corrector's register logic in-process: state bits, command keys, refusals,
// event logging, rings and the running clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "sim/CorrectorModel.h"

namespace {

// Every model starts from the same seed and clock; only the state bits vary between tests.
CorrectorConfig Config(uint8_t nState = kStateAccessOpen)
{
    CorrectorConfig config;
    config.nSeed = 11;
    config.nState = nState;
    SimSeconds t = 0;
    ParseClockText("2026-12-16 08:30:00", t);
    config.nClock = t;
    return config;
}

std::vector<uint8_t> Le16(uint16_t n)
{
    // Little-endian, low byte first.
    return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
}

uint8_t Write(CCorrectorModel& model, uint16_t nStart, const std::vector<uint8_t>& data)
{
    // Register count rounded up from the bytes: 1 byte gives 1 register, 4 bytes give 2.
    return model.WriteRegisters(nStart, static_cast<uint16_t>((data.size() + 1) / 2), data.data(),
                                static_cast<int>(data.size()));
}

const EventRecord& NewestEvent(CCorrectorModel& model)
{
    const CorrectorImage& image = model.Image();
    // EventsIndex, with the wrap bit masked, is the next slot to be written (after a reset it is 1
    // and slot 0 holds the reset), so PrevSlot steps back to the newest event, wrapping at
    // kEventsLast.
    return image.m_Events[PrevSlot(image.m_Indexes.EventsIndex & ~kRingWrapped, kEventsLast)];
}

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

TEST(CorrectorModelTest, CommandKeysSwitchTheirStateBitsAndNothingElse)
{
    // One model for every case, so each case starts in the state the previous one left: the same
    // key written twice turns its bit on, then off.
    CCorrectorModel model(Config());
    struct Case
    {
        uint16_t nRegister;
        uint16_t nKey;
        uint8_t nExpect; // exception
        uint8_t nStateAfter;
    };
    // Among the cases, the reset key with its bytes swapped is refused, so the key's byte order
    // matters.
    const Case cases[] = {
        {reg::kTechModeCommand, kTechModeKey, 0, kStateAccessOpen | kStateTechMode},
        {reg::kTechModeCommand, kTechModeKey, 0, kStateAccessOpen},
        {reg::kCalibrationCommand, kCalibrationKey, 0, kStateAccessOpen | kStateCalibration},
        {reg::kCalibrationCommand, kCalibrationKey, 0, kStateAccessOpen},
        {reg::kTechModeCommand, kCalibrationKey, kExIllegalValue, kStateAccessOpen},
        {reg::kCalibrationCommand, kResetKey, kExIllegalValue, kStateAccessOpen},
        {reg::kResetCommand, kTechModeKey, kExIllegalValue, kStateAccessOpen},
        {reg::kResetCommand, static_cast<uint16_t>((kResetKey >> 8) | (kResetKey << 8)), kExIllegalValue,
         kStateAccessOpen},
        {reg::kResetCommand, kResetKey, 0, kStateAccessOpen | kStateResetDone},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Write(model, c.nRegister, Le16(c.nKey)), c.nExpect) << std::hex << c.nRegister << " " << c.nKey;
        EXPECT_EQ(model.State(), c.nStateAfter) << std::hex << c.nRegister << " " << c.nKey;
    }
    // One byte cannot carry a key; two command registers are never written at once.
    const uint8_t one = static_cast<uint8_t>(kTechModeKey);
    // One byte with a count of 1 register.
    EXPECT_EQ(model.WriteRegisters(reg::kTechModeCommand, 1, &one, 1), kExIllegalValue);
    const std::vector<uint8_t> two{0x1E, 0x7A, 0xC5, 0x3C};
    // Four bytes from kTechModeCommand reach into the next register.
    EXPECT_EQ(Write(model, reg::kTechModeCommand, two), kExIllegalAddress);
}

TEST(CorrectorModelTest, ResetClearsTheRingsAndLogsItself)
{
    CCorrectorModel model(Config());
    // The ring must hold something at the start, or the reset would have nothing to clear.
    ASSERT_NE(model.Image().m_Indexes.DailyIndex, 0);
    ASSERT_EQ(Write(model, reg::kResetCommand, Le16(kResetKey)), 0);
    const CorrectorImage& image = model.Image();
    EXPECT_EQ(image.m_Indexes.DailyIndex, 0);
    EXPECT_EQ(image.m_Indexes.MonthlyIndex, 0);
    // The reset's own event is the only one: slot 0 holds it and the index points at slot 1.
    EXPECT_EQ(image.m_Indexes.EventsIndex, 1);
    EXPECT_EQ(image.m_Events[0].ServiceEvents, kSvcReset);
    EXPECT_EQ(image.m_Events[1].ServiceEvents, 0);
    const ArchiveRecord empty{};
    EXPECT_EQ(std::memcmp(&image.m_Daily[5], &empty, sizeof(empty)), 0);
    EXPECT_EQ(std::memcmp(&image.m_Monthly[0], &empty, sizeof(empty)), 0);
}

TEST(CorrectorModelTest, WritesAreRefusedOrTakenByState)
{
    struct Case
    {
        const char* pWhat;
        uint8_t nState;
        uint16_t nStart;
        std::vector<uint8_t> data;
        uint8_t nExpect;
    };
    // Settings taken from a fresh model, so the "valid" bytes are its own defaults.
    DeviceSettings settings = CCorrectorModel(Config()).Image().m_Settings;
    const std::vector<uint8_t> settingsBytes = Bytes(&settings, sizeof(settings));
    DeviceSettings bad = settings;
    bad.B = 5;
    DeviceSettings badAddress = settings;
    badAddress.NetAddress = 0;
    const std::vector<uint8_t> battery(12, 0x31);
    // Clock bytes run day, month, year, hour, minute, second, the same order the clock test reads
    // back.
    const std::vector<uint8_t> clock{1, 2, 26, 3, 4, 5};
    const Case cases[] = {
        {"settings, sealed", 0, reg::kSettings, settingsBytes, kExDeviceFailure},
        {"settings, access", kStateAccessOpen, reg::kSettings, settingsBytes, 0},
        {"one settings word", kStateAccessOpen, reg::kSettings + 2, Le16(990), 0},
        {"settings, B out of range", kStateAccessOpen, reg::kSettings, Bytes(&bad, sizeof(bad)), kExIllegalValue},
        {"settings, address 0", kStateAccessOpen, reg::kSettings, Bytes(&badAddress, sizeof(bad)), kExIllegalValue},
        {"indication, sealed", 0, reg::kIndication, Le16(3), 0},
        {"current values, sealed", 0, reg::kCurrent, std::vector<uint8_t>(14, 0), 0},
        {"clock, sealed", 0, reg::kTech, clock, 0},
        {"clock, 30 February", 0, reg::kTech, {30, 2, 26, 3, 4, 5}, kExIllegalValue},
        {"clock, hour 24", 0, reg::kTech, {1, 2, 26, 24, 0, 0}, kExIllegalValue},
        {"battery, not in technological mode", kStateAccessOpen, reg::kTechBattery, battery, kExDeviceFailure},
        {"battery, technological mode", kStateTechMode, reg::kTechBattery, battery, 0},
        {"whole technical block, not in technological mode", kStateAccessOpen, reg::kTech, std::vector<uint8_t>(18, 1),
         kExDeviceFailure},
        {"daily archive", kStateAccessOpen | kStateTechMode, reg::kDaily, Le16(1), kExIllegalAddress},
        {"events archive", kStateAccessOpen | kStateTechMode, reg::kEvents + 8, Le16(1), kExIllegalAddress},
        {"indexes", kStateAccessOpen | kStateTechMode, reg::kIndexes, Le16(1), kExIllegalAddress},
        {"across the settings' end", kStateAccessOpen, reg::kSettings + 13, std::vector<uint8_t>(4, 0),
         kExIllegalAddress},
        {"outside the map", kStateAccessOpen, 0x0900, Le16(1), kExIllegalAddress},
        {"above the map", kStateAccessOpen, 0xFFFF, Le16(1), kExIllegalAddress},
    };
    for (const Case& c : cases)
    {
        // A fresh model per case, so no case sees another's state or events.
        CCorrectorModel model(Config(c.nState));
        const uint16_t nEvents = model.Image().m_Indexes.EventsIndex;
        EXPECT_EQ(Write(model, c.nStart, c.data), c.nExpect) << c.pWhat;
        // A refused write changes nothing and logs nothing.
        if (c.nExpect != 0)
        {
            EXPECT_EQ(model.Image().m_Indexes.EventsIndex, nEvents) << c.pWhat;
        }
    }
}

TEST(CorrectorModelTest, CountsAndByteCountsOutsideTheLimitsAreIllegalValues)
{
    CCorrectorModel model(Config());
    // 300 bytes leave room for 127 registers, 254 bytes.
    uint8_t buf[300] = {};
    // Count must be 1 to 127. The daily area ends 1024 registers past kDaily: 127 registers from
    // kDaily+897 end exactly at that edge, while from kDaily+898 they go one past and get an
    // illegal address.
    EXPECT_EQ(model.ReadRegisters(reg::kDaily, 0, buf), kExIllegalValue);
    EXPECT_EQ(model.ReadRegisters(reg::kDaily, 128, buf), kExIllegalValue);
    EXPECT_EQ(model.ReadRegisters(reg::kDaily, 127, buf), 0);
    EXPECT_EQ(model.ReadRegisters(reg::kDaily + 1024 - 127, 127, buf), 0);
    EXPECT_EQ(model.ReadRegisters(reg::kDaily + 1024 - 126, 127, buf), kExIllegalAddress);
    // A write needs 1 to fewer than 125 registers, and its byte count must be twice the register
    // count: for 2 registers, both 2 bytes and 5 bytes are refused.
    EXPECT_EQ(model.WriteRegisters(reg::kSettings, 0, buf, 0), kExIllegalValue);
    EXPECT_EQ(model.WriteRegisters(reg::kSettings, 125, buf, 250), kExIllegalValue);
    EXPECT_EQ(model.WriteRegisters(reg::kSettings, 2, buf, 2), kExIllegalValue);
    EXPECT_EQ(model.WriteRegisters(reg::kSettings, 2, buf, 5), kExIllegalValue);
}

TEST(CorrectorModelTest, EachWriteLogsItsServiceEvent)
{
    struct Case
    {
        const char* pWhat;
        uint8_t nState;
        uint16_t nStart;
        std::vector<uint8_t> data;
        uint8_t nEvent;
    };
    const Case cases[] = {
        {"indication, sealed", 0, reg::kIndication, Le16(3), kSvcWriteNoAccess},
        {"indication, access", kStateAccessOpen, reg::kIndication, Le16(3), kSvcWriteAccess},
        {"indication, technological mode", kStateTechMode, reg::kIndication, Le16(3), kSvcWriteTechMode},
        {"settings word", kStateAccessOpen, reg::kSettings + 2, Le16(990), kSvcWriteAccess},
        {"current values", 0, reg::kCurrent + 1, std::vector<uint8_t>(8, 0), kSvcWriteNoAccess},
        {"clock", 0, reg::kTech, {1, 2, 26, 3, 4, 5}, kSvcClockSet},
        {"battery", kStateTechMode, reg::kTechBattery, std::vector<uint8_t>(12, 0x32), kSvcWriteTechMode},
        {"calibration on", 0, reg::kCalibrationCommand, Le16(kCalibrationKey), kSvcCalibration},
        {"reset", 0, reg::kResetCommand, Le16(kResetKey), kSvcReset},
    };
    for (const Case& c : cases)
    {
        // A fresh model per case, so the newest event is the one this write logged.
        CCorrectorModel model(Config(c.nState));
        ASSERT_EQ(Write(model, c.nStart, c.data), 0) << c.pWhat;
        const EventRecord& event = NewestEvent(model);
        EXPECT_EQ(event.ServiceEvents, c.nEvent) << c.pWhat;
        EXPECT_EQ(event.AlarmEvents, 0) << c.pWhat;
        const DeviceDateTime clock = model.Image().m_Tech.Clock;
        // The event carries the model's clock at logging time; for a clock write, that is the new
        // clock.
        EXPECT_EQ(std::memcmp(&event.Stamp, &clock, sizeof(clock)), 0) << c.pWhat;
    }
    // The technological mode command itself is not a write of data.
    CCorrectorModel model(Config());
    const uint16_t nEvents = model.Image().m_Indexes.EventsIndex;
    ASSERT_EQ(Write(model, reg::kTechModeCommand, Le16(kTechModeKey)), 0);
    EXPECT_EQ(model.Image().m_Indexes.EventsIndex, nEvents);
    // Opening access logs the access event; setting it again does not.
    model.SetState(0);
    model.SetAccess(true);
    EXPECT_EQ(NewestEvent(model).ServiceEvents, kSvcAccess);
    const uint16_t nAfter = model.Image().m_Indexes.EventsIndex;
    model.SetAccess(true);
    EXPECT_EQ(model.Image().m_Indexes.EventsIndex, nAfter);
}

TEST(CorrectorModelTest, ClockWriteSetsTheClockAndEndsTheResetState)
{
    CCorrectorModel model(Config(kStateAccessOpen | kStateResetDone));
    ASSERT_EQ(Write(model, reg::kTech, {29, 2, 28, 23, 59, 58}), 0);
    DeviceDateTime clock = model.Image().m_Tech.Clock;
    EXPECT_EQ(clock.Stamp.Day, 29);
    EXPECT_EQ(clock.Stamp.Month, 2);
    EXPECT_EQ(clock.Stamp.Year, 28);
    EXPECT_EQ(clock.Second, 58);
    EXPECT_EQ(model.State(), kStateAccessOpen);
    // From 23:59:58 on day 29 of month 2 of year 28, three seconds roll over to day 1 of month 3
    // at second 1, so year 28 counts as a leap year.
    model.Advance(3);
    clock = model.Image().m_Tech.Clock;
    EXPECT_EQ(clock.Stamp.Day, 1);
    EXPECT_EQ(clock.Stamp.Month, 3);
    EXPECT_EQ(clock.Second, 1);
    // Only the time of day: registers 0x0F01..0x0F02 hold year/hour and minute/second.
    ASSERT_EQ(Write(model, reg::kTech + 1, {28, 7, 8, 9}), 0);
    clock = model.Image().m_Tech.Clock;
    EXPECT_EQ(clock.Stamp.Day, 1);
    EXPECT_EQ(clock.Stamp.Hour, 7);
    EXPECT_EQ(clock.Minute, 8);
}

TEST(CorrectorModelTest, SettingsCarryTheAddressTheCorrectorAnswersTo)
{
    CCorrectorModel model(Config());
    EXPECT_EQ(model.Address(), 1);
    // A one-word write at kSettings+13 sets the address the model answers to.
    ASSERT_EQ(Write(model, reg::kSettings + 13, Le16(17)), 0);
    EXPECT_EQ(model.Address(), 17);
}

TEST(CorrectorModelTest, CurrentValuesTakeTheCountersButMeasureTheTemperature)
{
    CCorrectorModel model(Config());
    CurrentValues values = model.Image().m_Current;
    const int16_t nMeasured = values.t;
    values.t = 9999;
    values.V = 1000;
    values.Vc = 2000;
    values.AccumFlags = 0;
    ASSERT_EQ(Write(model, reg::kCurrent, Bytes(&values, sizeof(values))), 0);
    const CurrentValues& now = model.Image().m_Current;
    // The written temperature is ignored and the measured one kept, while V, Vc and AccumFlags
    // take the written values.
    EXPECT_EQ(now.t, nMeasured);
    EXPECT_EQ(+now.V, 1000);
    EXPECT_EQ(+now.Vc, 2000);
    EXPECT_EQ(now.AccumFlags, 0);
    // An hour later, both counters have grown past the values written.
    model.Advance(3600);
    EXPECT_GT(+model.Image().m_Current.V, 1000);
    EXPECT_GT(+model.Image().m_Current.Vc, 2000);
}

} // namespace
