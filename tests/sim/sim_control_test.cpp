// The simulator's run-time commands that stage what happens to a corrector between two
// readings: a burst of events, a clock set, bytes changed in its memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/RegisterMap.h"
#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/SimControl.h"

namespace {

TEST(SimControlTest, EventsClockAndPoke)
{
    CorrectorConfig config;
    config.nState = kStateAccessOpen | kStateResetDone;
    ASSERT_TRUE(ParseClockText("2026-03-01 12:00:00", config.nClock));
    CCorrectorModel model(config);
    CFaultPlan faults;
    SimRuntime runtime;
    CSimControl control(model, faults, runtime);

    const struct
    {
        const char* pszLine;
        const char* pszAnswer; // the answer begins with it
    } refused[] = {
        {"events 0", "ERR"},
        {"events 1.5", "ERR"},
        {"events 100001", "ERR"},
        {"clock 2026-02-30 12:00:00", "ERR"},
        {"clock", "ERR"},
        {"poke 0x0B02 0100", "ERR"},     // a command register takes no bytes
        {"poke 0x03FF 00000000", "ERR"}, // runs past the daily area
        {"poke 0x0400 0g", "ERR"},
        {"poke 0x0400 012", "ERR"},
        {"poke 0x0400 +1", "ERR"},
        {"poke 0x0400 01 02", "ERR"},
        {"poke 0x10000 01", "ERR"},
    };
    const CorrectorImage before = model.Image();
    for (const auto& c : refused)
        EXPECT_EQ(control.Execute(c.pszLine, false).rfind(c.pszAnswer, 0), 0u) << c.pszLine;
    EXPECT_EQ(std::memcmp(&before, &model.Image(), sizeof before), 0) << "a refused command changed nothing";

    // A burst of events: the first alarm appears and disappears in turn.
    const uint16_t nEvents = model.Image().m_Indexes.EventsIndex & ~kRingWrapped;
    ASSERT_EQ(control.Execute("events 3", false), "OK");
    const CorrectorImage& image = model.Image();
    EXPECT_EQ(image.m_Indexes.EventsIndex & ~kRingWrapped, (nEvents + 3) % kEventSlots);
    EXPECT_EQ(image.m_Events[(nEvents + 0) % kEventSlots].AlarmEvents, 0x01);
    EXPECT_EQ(image.m_Events[(nEvents + 1) % kEventSlots].AlarmEvents, 0x10);
    EXPECT_EQ(image.m_Events[(nEvents + 2) % kEventSlots].AlarmEvents, 0x01);

    // The clock set back, as a clock write does it: the reset state ends.
    ASSERT_EQ(control.Execute("clock 2026-01-01 12:00:00", false), "OK 2026-01-01 12:00:00");
    EXPECT_EQ(model.State() & kStateResetDone, 0);

    // Bytes straight into a monthly record, read back as the register map gives them.
    ASSERT_EQ(control.Execute("poke 0x0410 A1b2", false), "OK");
    uint8_t abRead[2] = {};
    ASSERT_EQ(model.ReadRegisters(0x0410, 1, abRead), 0);
    EXPECT_EQ(abRead[0], 0xA1);
    EXPECT_EQ(abRead[1], 0xB2);
}

} // namespace
