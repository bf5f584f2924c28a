// An independent ModBus master (libmodbus) against corrector-sim over its pty: every
// area read, every writable block written, and the corrector's refusals seen as the
// exceptions a standard master understands.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <modbus/modbus.h>
#include <vector>

#include "device/DeviceRecords.h"
#include "device/RegisterMap.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr uint16_t Swap(uint16_t n)
{
    return static_cast<uint16_t>((n >> 8) | (n << 8));
}

// libmodbus sends a register high byte first; the corrector's records lie low byte
// first, so the words handed to libmodbus are the record bytes swapped.
std::vector<uint16_t> WordsOf(const void* p, size_t nBytes)
{
    const auto* b = static_cast<const uint8_t*>(p);
    std::vector<uint16_t> words((nBytes + 1) / 2);
    for (size_t i = 0; i < nBytes; ++i)
        words[i / 2] |= static_cast<uint16_t>(b[i] << ((i % 2) ? 0 : 8));
    return words;
}

std::vector<uint8_t> BytesOf(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint16_t w : words)
    {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

class ModbusMasterTest : public ::testing::Test
{
protected:
    void StartSim(std::vector<std::string> extra = {})
    {
        m_strImage = ::testing::TempDir() + "sim_modbus_image.tbf";
        std::vector<std::string> args{"--pty",  "--clock", "2026-12-16 08:30:00", "--time-scale", "0",
                                      "--seed", "7",       "--dump-image",        m_strImage};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
        m_pCtx = modbus_new_rtu(m_Sim.PtyPath().c_str(), 9600, 'N', 8, 1);
        ASSERT_NE(m_pCtx, nullptr);
        modbus_set_slave(m_pCtx, 1);
        modbus_set_response_timeout(m_pCtx, 5, 0);
        ASSERT_EQ(modbus_connect(m_pCtx), 0) << modbus_strerror(errno);
    }
    void TearDown() override
    {
        if (m_pCtx)
        {
            modbus_close(m_pCtx);
            modbus_free(m_pCtx);
        }
    }
    std::vector<uint8_t> Read(uint16_t nStart, int nCount)
    {
        std::vector<uint16_t> words(static_cast<size_t>(nCount));
        EXPECT_EQ(modbus_read_registers(m_pCtx, nStart, nCount, words.data()), nCount)
            << "register " << nStart << ": " << modbus_strerror(errno);
        return BytesOf(words);
    }
    // The ModBus exception code of a refused write, 0 when it was accepted.
    int Write(uint16_t nStart, const std::vector<uint16_t>& words)
    {
        if (modbus_write_registers(m_pCtx, nStart, static_cast<int>(words.size()), words.data()) ==
            static_cast<int>(words.size()))
            return 0;
        return errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 20 ? errno - MODBUS_ENOBASE : -errno;
    }
    int ReadError(uint16_t nStart, int nCount)
    {
        std::vector<uint16_t> words(128);
        if (modbus_read_registers(m_pCtx, nStart, nCount, words.data()) == nCount)
            return 0;
        return errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 20 ? errno - MODBUS_ENOBASE : -errno;
    }
    CorrectorImage DumpedImage()
    {
        std::ifstream in(m_strImage, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CorrectorImage image{};
        EXPECT_EQ(bytes.size(), 4002u);
        if (bytes.size() == 4002u)
            std::memcpy(&image, bytes.data() + 200, sizeof(image));
        return image;
    }
    CorrectorImage ReadImage()
    {
        // Reads every area the way a master would, in pieces a standard master allows.
        CorrectorImage image{};
        auto area = [&](uint16_t nStart, int nRegs, void* pDst) {
            auto* pOut = static_cast<uint8_t*>(pDst);
            for (int nDone = 0; nDone < nRegs;)
            {
                const int n = std::min(nRegs - nDone, MODBUS_MAX_READ_REGISTERS);
                const std::vector<uint8_t> bytes = Read(static_cast<uint16_t>(nStart + nDone), n);
                std::memcpy(pOut + 2 * nDone, bytes.data(), bytes.size());
                nDone += n;
            }
        };
        area(reg::kSettings, reg::kSettingsRegs, &image.m_Settings);
        area(reg::kIndexes, reg::kIndexRegs, &image.m_Indexes);
        area(reg::kIndication, reg::kIndicationRegs, &image.m_Indication);
        area(reg::kTech, reg::kTechRegs, &image.m_Tech);
        area(reg::kCurrent, reg::kCurrentRegs, &image.m_Current);
        area(reg::kDaily, reg::kDailyRegs, image.m_Daily);
        area(reg::kMonthly, reg::kMonthlyRegs, image.m_Monthly);
        area(reg::kEvents, reg::kEventRegs, image.m_Events);
        return image;
    }

    CSimProcess m_Sim;
    modbus_t* m_pCtx = nullptr;
    std::string m_strImage;
};

TEST_F(ModbusMasterTest, ReadsEveryAreaAsTheDumpedImageHoldsIt)
{
    StartSim();
    const CorrectorImage read = ReadImage();
    const CorrectorImage dumped = DumpedImage();
    EXPECT_EQ(std::memcmp(&read, &dumped, sizeof(read)), 0);
    // The default history: daily ring wrapped at slot 6, 14 months, events wrapped at 12.
    EXPECT_EQ(read.m_Indexes.DailyIndex, 0x0086);
    EXPECT_EQ(read.m_Indexes.MonthlyIndex, 0x000E);
    EXPECT_EQ(read.m_Indexes.EventsIndex, 0x008C);
    EXPECT_EQ(read.m_Tech.Clock.Stamp.Day, 16);
    EXPECT_EQ(read.m_Tech.Clock.Minute, 30);
    // Each command register is a block of its own and reads as zero.
    for (uint16_t nReg : {reg::kTechModeCommand, reg::kCalibrationCommand, reg::kResetCommand})
        EXPECT_EQ(Read(nReg, 1), std::vector<uint8_t>(2, 0));
    EXPECT_EQ(ReadError(reg::kTechModeCommand, 2), kExIllegalAddress);
}

TEST_F(ModbusMasterTest, WritesEveryWritableBlock)
{
    StartSim({"--state", "0x01"});
    CorrectorImage image = ReadImage();

    image.m_Settings.P = 2500;
    image.m_Settings.ReportHour = 9;
    EXPECT_EQ(Write(reg::kSettings, WordsOf(&image.m_Settings, sizeof(DeviceSettings))), 0);
    image.m_Indication.IndicatedCount = 4;
    EXPECT_EQ(Write(reg::kIndication, WordsOf(&image.m_Indication, 2)), 0);
    image.m_Current.V = 123456;
    image.m_Current.Vc = 234567;
    image.m_Current.AccumFlags = 0;
    EXPECT_EQ(Write(reg::kCurrent, WordsOf(&image.m_Current, sizeof(CurrentValues))), 0);
    DeviceDateTime clock{{1, 2, 26, 3}, 4, 5};
    EXPECT_EQ(Write(reg::kTech, WordsOf(&clock, sizeof(clock))), 0);

    // Battery and serial number only in technological mode.
    EXPECT_EQ(Write(reg::kTechModeCommand, {Swap(kTechModeKey)}), 0);
    TechParams tech = image.m_Tech;
    tech.BatteryHours = 777;
    std::memcpy(tech.SerialNo, "12345678", 8);
    EXPECT_EQ(Write(reg::kTechBattery, WordsOf(&tech.BatteryHours, 12)), 0);
    EXPECT_EQ(Write(reg::kCalibrationCommand, {Swap(kCalibrationKey)}), 0);

    const CorrectorImage after = ReadImage();
    EXPECT_EQ(after.m_Settings.P, 2500);
    EXPECT_EQ(after.m_Settings.ReportHour, 9);
    EXPECT_EQ(after.m_Indication.IndicatedCount, 4);
    EXPECT_EQ(+after.m_Current.V, 123456);
    EXPECT_EQ(+after.m_Current.Vc, 234567);
    EXPECT_EQ(std::memcmp(&after.m_Tech.Clock, &clock, sizeof(clock)), 0);
    EXPECT_EQ(+after.m_Tech.BatteryHours, 777);
    EXPECT_EQ(std::string(after.m_Tech.SerialNo, 8), "12345678");
    EXPECT_EQ(after.m_Indexes.State, kStateAccessOpen | kStateTechMode | kStateCalibration);

    EXPECT_EQ(Write(reg::kResetCommand, {Swap(kResetKey)}), 0);
    const std::vector<uint8_t> indexes = Read(reg::kIndexes, reg::kIndexRegs);
    EXPECT_EQ(indexes[0] | indexes[1] << 8, 0); // daily ring cleared
    EXPECT_EQ(indexes[4] | indexes[5] << 8, 1); // only the reset event
    EXPECT_TRUE(indexes[6] & kStateResetDone);
}

TEST_F(ModbusMasterTest, RefusalsArriveAsExceptions)
{
    StartSim({"--state", "0"});
    DeviceSettings settings{};
    settings.NetAddress = 1;
    // Sealed: settings refused, the indication parameter still taken.
    EXPECT_EQ(Write(reg::kSettings, WordsOf(&settings, sizeof(settings))), kExDeviceFailure);
    EXPECT_EQ(Write(reg::kIndication, {0x0300}), 0);
    // Battery hours outside technological mode.
    EXPECT_EQ(Write(reg::kTechBattery, std::vector<uint16_t>(6, 0)), kExDeviceFailure);
    // A command register takes only its own key.
    EXPECT_EQ(Write(reg::kTechModeCommand, {Swap(kResetKey)}), kExIllegalValue);
    EXPECT_EQ(Write(reg::kResetCommand, {0}), kExIllegalValue);
    // Outside the map, across an area's end, into the archives.
    EXPECT_EQ(ReadError(0x0900, 1), kExIllegalAddress);
    EXPECT_EQ(ReadError(reg::kSettings + 10, 5), kExIllegalAddress);
    EXPECT_EQ(Write(reg::kDaily, {1}), kExIllegalAddress);
    EXPECT_EQ(Write(reg::kIndexes, {1}), kExIllegalAddress);
    // An invalid clock.
    EXPECT_EQ(Write(reg::kTech, {Swap(0x0D20), 0x1A00, 0}), kExIllegalValue);
    // Another function.
    uint16_t word = 0;
    EXPECT_EQ(modbus_read_input_registers(m_pCtx, reg::kSettings, 1, &word), -1);
    EXPECT_EQ(errno, MODBUS_ENOBASE + kExIllegalFunction);
    // The line still works after all that.
    EXPECT_EQ(ReadError(reg::kIndexes, 4), 0);
}

} // namespace
