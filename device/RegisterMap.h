#pragma once
// The corrector's holding-register map, its command keys and state bits.
// Shared by the program and by corrector-sim, so both sides agree by construction.

#include <cstdint>

namespace reg {

constexpr uint16_t kDaily = 0x0000;           // 16 registers per record, 64 records
constexpr uint16_t kMonthly = 0x0400;         // 16 registers per record, 16 records
constexpr uint16_t kEvents = 0x0600;          // 4 registers per record, 128 records
constexpr uint16_t kIndexes = 0x0A00;         // 4 registers, ArchiveIndexes
constexpr uint16_t kTechModeCommand = 0x0B00; // 1 register, command key
constexpr uint16_t kCalibrationCommand = 0x0B01;
constexpr uint16_t kResetCommand = 0x0B02;
constexpr uint16_t kCurrent = 0x0C00;     // 7 registers, CurrentValues
constexpr uint16_t kSettings = 0x0D00;    // 14 registers, DeviceSettings
constexpr uint16_t kIndication = 0x0E00;  // 1 register, IndicationParams
constexpr uint16_t kTech = 0x0F00;        // 9 registers, TechParams
constexpr uint16_t kTechClockRegs = 3;    // the clock alone: 3 registers at kTech
constexpr uint16_t kTechBattery = 0x0F03; // battery hours + serial number, 6 registers

constexpr uint16_t kDailyRegsPerRecord = 16;
constexpr uint16_t kMonthlyRegsPerRecord = 16;
constexpr uint16_t kEventRegsPerRecord = 4;

constexpr uint16_t kDailyRegs = 16 * 64;
constexpr uint16_t kMonthlyRegs = 16 * 16;
constexpr uint16_t kEventRegs = 4 * 128;
constexpr uint16_t kIndexRegs = 4;
constexpr uint16_t kCurrentRegs = 7;
constexpr uint16_t kSettingsRegs = 14;
constexpr uint16_t kIndicationRegs = 1;
constexpr uint16_t kTechRegs = 9;

} // namespace reg

// The readable area that holds registers nStart .. nStart + nCount - 1: its first
// register and the one past its end. False when they do not lie in one area (a
// corrector answers such a read with an exception). Command registers are left out.
inline bool RegisterArea(uint16_t nStart, uint16_t nCount, uint16_t& nFirst, uint16_t& nEnd)
{
    struct Area
    {
        uint16_t nFirst;
        uint16_t nCount;
    };
    constexpr Area kAreas[] = {
        {reg::kDaily, reg::kDailyRegs},           {reg::kMonthly, reg::kMonthlyRegs},
        {reg::kEvents, reg::kEventRegs},          {reg::kIndexes, reg::kIndexRegs},
        {reg::kCurrent, reg::kCurrentRegs},       {reg::kSettings, reg::kSettingsRegs},
        {reg::kIndication, reg::kIndicationRegs}, {reg::kTech, reg::kTechRegs},
    };
    for (const Area& area : kAreas)
    {
        if (nStart < area.nFirst || nStart + nCount > area.nFirst + area.nCount)
            continue;
        nFirst = area.nFirst;
        nEnd = static_cast<uint16_t>(area.nFirst + area.nCount);
        return true;
    }
    return false;
}

// Command keys: each command register accepts only its own key.
constexpr uint16_t kTechModeKey = 0x7A1E;
constexpr uint16_t kCalibrationKey = 0x3CC5;
constexpr uint16_t kResetKey = 0xA55A;

// Bits of ArchiveIndexes::State.
constexpr uint8_t kStateAccessOpen = 0x01;
constexpr uint8_t kStateTechMode = 0x02;
constexpr uint8_t kStateResetDone = 0x04;
constexpr uint8_t kStateCalibration = 0x08;

// Ring index word: bit 7 marks a wrapped ring, the rest is the next slot.
constexpr uint16_t kRingWrapped = 0x0080;

constexpr int16_t kNoTemperature = -32768;

// Diagnostic situation bits (CurrentValues flags, ArchiveRecord::Flags bits 0-3).
constexpr uint16_t kDsTemperature = 0x01;
constexpr uint16_t kDsBattery = 0x02;
constexpr uint16_t kDsShortCircuit = 0x04;
constexpr uint16_t kDsLineBreak = 0x08;

// EventRecord::ServiceEvents bits; ArchiveRecord::Flags carries them in bits 8-15.
constexpr uint8_t kSvcAccess = 0x01;
constexpr uint8_t kSvcRead = 0x02;
constexpr uint8_t kSvcReset = 0x04;
constexpr uint8_t kSvcCalibration = 0x08;
constexpr uint8_t kSvcWriteNoAccess = 0x10;
constexpr uint8_t kSvcWriteAccess = 0x20;
constexpr uint8_t kSvcWriteTechMode = 0x40;
constexpr uint8_t kSvcClockSet = 0x80;

// ModBus function codes and exception codes used on both sides.
constexpr uint8_t kFnReadHolding = 0x03;
constexpr uint8_t kFnWriteMultiple = 0x10;
// Every device acts on a request to address 0 and none answers it.
constexpr uint8_t kBroadcastAddress = 0;
constexpr uint8_t kExIllegalFunction = 0x01;
constexpr uint8_t kExIllegalAddress = 0x02;
constexpr uint8_t kExIllegalValue = 0x03;
constexpr uint8_t kExDeviceFailure = 0x04;

// The most one request carries: 127 registers read, 124 registers written.
constexpr int kMaxReadBytes = 254;
constexpr int kMaxWriteBytes = 248;
