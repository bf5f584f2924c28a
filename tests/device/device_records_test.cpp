#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/DeviceRecords.h"
#include "device/RegisterMap.h"

namespace {

template <typename T>
T FromWire(const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ(bytes.size(), sizeof(T));
    T record;
    memcpy(&record, bytes.data(), sizeof(T));
    return record;
}

} // namespace

// Fields are compared as copies (unary +): a packed field may sit misaligned.

// Register data arrive unswapped, so each record must decode straight from the bytes
// the corrector sends.
TEST(DeviceRecords, SettingsDecodeFromTheCorrectorsBytes)
{
    const auto settings = FromWire<DeviceSettings>({
        0xE8, 0x03,                                                         // P 1000
        0x4D, 0x04,                                                         // Pb 1101
        0xB8, 0x0B,                                                         // K 3000
        0x02, 0x00, 0x04, 0x00,                                             // B 2, Bt 4
        0xEC, 0xFF, 0x3C, 0x00,                                             // Tmin -20, Tmax 60
        0x03, 0x00,                                                         // line control: both
        '1',  '2',  '3',  '4',  '5', '6', '7', '8', 0x0A, 0x00, 0x2A, 0x00, // report hour 10, address 42
    });
    EXPECT_EQ(+settings.P, 1000);
    EXPECT_EQ(+settings.Pb, 1101);
    EXPECT_EQ(+settings.K, 3000);
    EXPECT_EQ(+settings.Bt, 4);
    EXPECT_EQ(+settings.Tmin, -20);
    EXPECT_EQ(+settings.Tmax, 60);
    EXPECT_EQ(+settings.LineControl, 3);
    EXPECT_EQ(std::string(settings.FlowmeterNo, 8), "12345678"); // no terminator of its own
    EXPECT_EQ(+settings.ReportHour, 10);
    EXPECT_EQ(+settings.NetAddress, 42);
}

TEST(DeviceRecords, ArchiveEventAndTechRecordsDecode)
{
    const auto record = FromWire<ArchiveRecord>({
        16,   12,   26,   10,               // 16.12.2026 10 h
        0x00, 0x80,                         // no temperature
        0x40, 0xE2, 0x01, 0x00,             // V 123456
        0xFF, 0xFF, 0xFF, 0xFF,             // Vc -1
        0xE8, 0x03, 0x4D, 0x04, 0xB8, 0x0B, // P, Pb, K
        0x00, 0x00, 0xC0, 0x3F,             // C 1.5f
        0x05, 0x81,                         // alarms 0x05, service 0x81
        0,    0,    0,    0,    0,    0,
    });
    EXPECT_EQ(+record.Stamp.Day, 16);
    EXPECT_EQ(+record.Stamp.Year, 26);
    EXPECT_EQ(+record.Stamp.Hour, 10);
    EXPECT_EQ(+record.t, kNoTemperature);
    EXPECT_EQ(+record.V, 123456);
    EXPECT_EQ(+record.Vc, -1);
    EXPECT_EQ(+record.K, 3000);
    EXPECT_FLOAT_EQ(float(record.C), 1.5f);
    EXPECT_EQ(record.Flags & 0x0F, kDsTemperature | kDsShortCircuit);
    EXPECT_EQ(record.Flags >> 8, kSvcAccess | kSvcClockSet);

    const auto event = FromWire<EventRecord>({1, 2, 3, 4, 5, 6, 0x21, 0x80});
    EXPECT_EQ(+event.Stamp.Stamp.Hour, 4);
    EXPECT_EQ(+event.Stamp.Second, 6);
    EXPECT_EQ(+event.AlarmEvents, 0x21);
    EXPECT_EQ(+event.ServiceEvents, kSvcClockSet);

    const auto tech = FromWire<TechParams>({16, 12, 26, 9, 30, 15, 0x10, 0x27, 0, 0, 'A', 'B', 'C', 0, 0, 0, 0, 0});
    EXPECT_EQ(+tech.Clock.Minute, 30);
    EXPECT_EQ(+tech.BatteryHours, 10000);
    EXPECT_STREQ(tech.SerialNo, "ABC");
}

TEST(DeviceRecords, ImageIsTheDataFilePayload)
{
    // Blocks read into the image land at the byte offsets the data file relies on.
    CorrectorImage image{};
    auto* pBytes = reinterpret_cast<uint8_t*>(&image);
    image.m_Daily[1].Stamp.Day = 7;
    image.m_Monthly[15].Reserved[5] = 0xAB;
    image.m_Events[127].ServiceEvents = 0xCD;
    image.m_bCurrentRead = 0x01020304;
    EXPECT_EQ(pBytes[78 + 32], 7);
    EXPECT_EQ(pBytes[2126 + 16 * 32 - 1], 0xAB);
    EXPECT_EQ(pBytes[2638 + 128 * 8 - 1], 0xCD);
    EXPECT_EQ(pBytes[3798], 0x04);
    EXPECT_EQ(pBytes[3801], 0x01);
    // The register areas are exactly as long as the image's arrays.
    EXPECT_EQ(reg::kDailyRegs * 2, sizeof(image.m_Daily));
    EXPECT_EQ(reg::kMonthlyRegs * 2, sizeof(image.m_Monthly));
    EXPECT_EQ(reg::kEventRegs * 2, sizeof(image.m_Events));
    EXPECT_EQ(reg::kSettingsRegs * 2, sizeof(DeviceSettings));
    EXPECT_EQ(reg::kTechRegs * 2, sizeof(TechParams));
    EXPECT_EQ(reg::kCurrentRegs * 2, sizeof(CurrentValues));
}
