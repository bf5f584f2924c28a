/*
 * Answers register reads and writes by placing each request in a fixed table of areas, each tied
 * to a byte offset in the image, and refusing any request that starts outside an area or runs past
 * its end. Reads refresh the live areas and copy bytes straight out of the image. Writes go by
 * area kind to handlers that check access, technical mode or value ranges before they change
 * anything. A successful read marks the gas day as read, and writes that change data log an event
 * through LogWrite, which also marks the day. Poke keeps the area bounds but skips every other
 * rule.
 */
#include "sim/CorrectorModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "device/RegisterMap.h"

namespace {

// The kind picks the write handler; Daily, Monthly, Events and Indexes can be read but never
// written.
enum class AreaKind
{
    Daily,
    Monthly,
    Events,
    Indexes,
    Command,
    Current,
    Settings,
    Indication,
    Tech
};

// Register nFirst + i lives at byte nImageOffset + 2i of the image; command areas have offset 0
// and are never copied.
struct Area
{
    AreaKind kind;
    uint16_t nFirst;
    uint16_t nCount;
    size_t nImageOffset; // where the area's bytes live in the image
};

// Each command register is an area of its own: one write carries one command.
const Area kAreas[] = {
    {AreaKind::Daily, reg::kDaily, reg::kDailyRegs, offsetof(CorrectorImage, m_Daily)},
    {AreaKind::Monthly, reg::kMonthly, reg::kMonthlyRegs, offsetof(CorrectorImage, m_Monthly)},
    {AreaKind::Events, reg::kEvents, reg::kEventRegs, offsetof(CorrectorImage, m_Events)},
    {AreaKind::Indexes, reg::kIndexes, reg::kIndexRegs, offsetof(CorrectorImage, m_Indexes)},
    {AreaKind::Command, reg::kTechModeCommand, 1, 0},
    {AreaKind::Command, reg::kCalibrationCommand, 1, 0},
    {AreaKind::Command, reg::kResetCommand, 1, 0},
    {AreaKind::Current, reg::kCurrent, reg::kCurrentRegs, offsetof(CorrectorImage, m_Current)},
    {AreaKind::Settings, reg::kSettings, reg::kSettingsRegs, offsetof(CorrectorImage, m_Settings)},
    {AreaKind::Indication, reg::kIndication, reg::kIndicationRegs, offsetof(CorrectorImage, m_Indication)},
    {AreaKind::Tech, reg::kTech, reg::kTechRegs, offsetof(CorrectorImage, m_Tech)},
};

// The area holding nStart, or null. The request must also end inside it.
const Area* FindArea(uint16_t nStart, uint16_t nCount)
{
    // The first area holding nStart decides, and a request that runs into the next area is refused
    // rather than split: with nFirst 100 and nCount 10, start 108 and count 3 ends at 111 > 110
    // and gets null.
    for (const Area& area : kAreas)
    {
        // The uint16_t operands are promoted to int, so nFirst + nCount cannot wrap at 0xFFFF.
        if (nStart < area.nFirst || nStart >= area.nFirst + area.nCount)
            continue;
        if (nStart + nCount > area.nFirst + area.nCount)
            return nullptr;
        return &area;
    }
    return nullptr;
}

// Only these fields are range-checked; a NetAddress outside 1..247 is refused, and the other
// fields are taken as written.
bool ValidSettings(const DeviceSettings& s)
{
    return s.B <= 4 && s.Bt <= 4 && s.LineControl <= 3 && s.ReportHour <= 23 && s.NetAddress >= 1 &&
           s.NetAddress <= 247;
}

} // namespace

uint8_t CCorrectorModel::ReadRegisters(uint16_t nStart, uint16_t nCount, uint8_t* pOut)
{
    // The count is checked before the address, so a zero count gets the illegal-value code even at
    // an address no area holds; pOut must have room for 2 x nCount bytes.
    if (nCount == 0 || nCount > kMaxReadBytes / 2)
        return kExIllegalValue;
    const Area* pArea = FindArea(nStart, nCount);
    if (pArea == nullptr)
        return kExIllegalAddress;
    // Two bytes per register, copied in the image's own byte order with no swapping.
    const size_t nBytes = 2u * nCount;
    if (pArea->kind == AreaKind::Command)
    {
        // Command registers only take keys; reading them gives zeros.
        std::memset(pOut, 0, nBytes);
    }
    else
    {
        // The clock, battery hours and current values are brought to m_nNow before they are
        // copied.
        RefreshLiveAreas();
        const auto* pImage = reinterpret_cast<const uint8_t*>(&m_Image);
        // The byte offset of the first register asked for: three registers into an area it is
        // nImageOffset + 6.
        std::memcpy(pOut, pImage + pArea->nImageOffset + 2u * (nStart - pArea->nFirst), nBytes);
    }
    // The corrector marks the gas day in which it was read.
    m_nDayFlags |= static_cast<uint16_t>(kSvcRead) << 8;
    // Service bits go in the high byte of the day flags and alarm bits in the low byte. A read of
    // a command register marks the day too.
    return 0;
}

// With an odd nBytes, the last register gets only its first byte and its second byte keeps its old
// value.
uint8_t CCorrectorModel::WriteRegisters(uint16_t nStart, uint16_t nCount, const uint8_t* pData, int nBytes)
{
    if (nCount == 0 || nCount > kMaxWriteBytes / 2)
        return kExIllegalValue;
    if (nBytes != 2 * nCount && nBytes != 2 * nCount - 1)
        return kExIllegalValue;
    const Area* pArea = FindArea(nStart, nCount);
    if (pArea == nullptr)
        return kExIllegalAddress;
    // A register offset; the handlers double it to get the byte offset.
    const uint16_t nOffset = static_cast<uint16_t>(nStart - pArea->nFirst);
    switch (pArea->kind)
    {
    case AreaKind::Command:
        // nStart is passed because each command register is an area of its own, and the handler
        // needs to know which one it is.
        return WriteCommand(nStart, pData, nBytes);
    case AreaKind::Current:
        return WriteCurrent(nOffset, pData, nBytes);
    case AreaKind::Settings:
        return WriteSettings(nOffset, pData, nBytes);
    // The bytes are copied with no checks, and the event bit follows the present state.
    case AreaKind::Indication:
        // Always writable, sealed or not.
        std::memcpy(reinterpret_cast<uint8_t*>(&m_Image.m_Indication) + 2 * nOffset, pData, nBytes);
        LogWrite(WriteEventBit(false));
        return 0;
    case AreaKind::Tech:
        return WriteTech(nOffset, nCount, pData, nBytes);
    // Reached for Daily, Monthly, Events and Indexes.
    default:
        // Archives and indexes are the corrector's own.
        return kExIllegalAddress;
    }
}

// The key is read low byte first from the first two bytes. It must be that register's own key, so
// another command's key or a wrong key gets the illegal-value code. Technical mode and calibration
// toggle, so a second write of the key turns them off again; calibration logs an event only when
// it is switched on.
uint8_t CCorrectorModel::WriteCommand(uint16_t nRegister, const uint8_t* pData, int nBytes)
{
    if (nBytes < 2)
        return kExIllegalValue;
    const uint16_t nKey = static_cast<uint16_t>(pData[0] | (pData[1] << 8));
    uint8_t& state = m_Image.m_Indexes.State;
    if (nRegister == reg::kTechModeCommand && nKey == kTechModeKey)
    {
        state ^= kStateTechMode;
        return 0;
    }
    if (nRegister == reg::kCalibrationCommand && nKey == kCalibrationKey)
    {
        state ^= kStateCalibration;
        if (state & kStateCalibration)
            LogWrite(kSvcCalibration);
        return 0;
    }
    if (nRegister == reg::kResetCommand && nKey == kResetKey)
    {
        Reset();
        return 0;
    }
    return kExIllegalValue;
}

uint8_t CCorrectorModel::WriteSettings(uint16_t nOffset, const uint8_t* pData, int nBytes)
{
    // Without the access bit the answer is the device-failure code and nothing changes.
    if ((m_Image.m_Indexes.State & kStateAccessOpen) == 0)
        return kExDeviceFailure;
    // The write goes into a copy, so a rejected value leaves the settings as they were.
    DeviceSettings settings = m_Image.m_Settings;
    std::memcpy(reinterpret_cast<uint8_t*>(&settings) + 2 * nOffset, pData, nBytes);
    if (!ValidSettings(settings))
        return kExIllegalValue;
    const bool bNewHour = settings.ReportHour != m_Image.m_Settings.ReportHour;
    m_Image.m_Settings = settings;
    // The gas day boundaries depend on ReportHour, so the day and its pending events must be
    // worked out again.
    if (bNewHour)
        Reschedule();
    LogWrite(WriteEventBit(false));
    return 0;
}

uint8_t CCorrectorModel::WriteCurrent(uint16_t nOffset, const uint8_t* pData, int nBytes)
{
    // The copy takes the measured values as they are now; of the written bytes only V, Vc and
    // AccumFlags are used.
    RefreshLiveAreas();
    CurrentValues values = m_Image.m_Current;
    std::memcpy(reinterpret_cast<uint8_t*>(&values) + 2 * nOffset, pData, nBytes);
    // The totals and the accumulated situations are counters and take the new value;
    // the temperature and the present situations are measured and stay as measured.
    m_dTotalV = values.V;
    m_dTotalVc = values.Vc;
    m_nAccumAlarms = values.AccumFlags;
    // The second refresh puts the new totals and accumulated flags back into the image; the
    // fraction of the old totals is lost.
    RefreshLiveAreas();
    LogWrite(WriteEventBit(false));
    return 0;
}

uint8_t CCorrectorModel::WriteTech(uint16_t nOffset, uint16_t nCount, const uint8_t* pData, int nBytes)
{
    // The clock registers come first in the area. A write that starts inside them sets the clock,
    // and one that ends past them writes the battery hours and serial number, which needs
    // technical mode.
    const bool bClock = nOffset < reg::kTechClockRegs;
    const bool bBattery = nOffset + nCount > reg::kTechClockRegs;
    if (bBattery && (m_Image.m_Indexes.State & kStateTechMode) == 0)
        return kExDeviceFailure;
    RefreshLiveAreas();
    TechParams tech = m_Image.m_Tech;
    std::memcpy(reinterpret_cast<uint8_t*>(&tech) + 2 * nOffset, pData, nBytes);
    // The date is checked before anything is applied, so a bad date refuses the battery part too.
    if (bClock && !IsValidDeviceDateTime(tech.Clock))
        return kExIllegalValue;
    if (bClock)
        SetClock(ToSimSeconds(tech.Clock));
    if (bBattery)
    {
        // The battery hours written become a new base, which RefreshLiveAreas counts down hour by
        // hour from now.
        m_nBatteryBase = tech.BatteryHours;
        m_nBatteryBaseTime = m_nNow;
        std::memcpy(m_Image.m_Tech.SerialNo, tech.SerialNo, sizeof(tech.SerialNo));
        LogWrite(kSvcWriteTechMode);
    }
    RefreshLiveAreas();
    return 0;
}

void CCorrectorModel::SetClock(SimSeconds t)
{
    // No volume flows across the jump, so the totals stay as they were; m_nNow is set before
    // Reschedule, which finds the gas day from it.
    m_nNow = t;
    m_dFraction = 0;
    // The date may be set freely once after a reset; setting it ends that.
    m_Image.m_Indexes.State &= static_cast<uint8_t>(~kStateResetDone);
    Reschedule();
    // Logged after the move, so the event carries the new time.
    LogWrite(kSvcClockSet);
    RefreshLiveAreas();
}

void CCorrectorModel::AddEvents(int nCount)
{
    for (int i = 0; i < nCount; ++i)
    {
        // Bit 0 goes on and off in turn: from a clear state, three events give appear, vanish,
        // appear, and the alarm ends up active. Appearing is logged as 0x01 and vanishing as 0x10.
        const bool bAppears = (m_nActiveAlarms & 0x01) == 0;
        m_nActiveAlarms = static_cast<uint8_t>(m_nActiveAlarms ^ 0x01);
        if (bAppears)
            m_nAccumAlarms |= 0x01;
        AppendEvent(bAppears ? 0x01 : 0x10, 0, m_nNow);
    }
}

uint8_t CCorrectorModel::Poke(uint16_t nStart, const std::string& strBytes)
{
    // An odd length rounds up, so the last register is only half covered. Lengths over 0xFFFF are
    // refused before this count is used.
    const uint16_t nCount = static_cast<uint16_t>((strBytes.size() + 1) / 2);
    if (strBytes.empty() || strBytes.size() > 0xFFFF)
        return kExIllegalValue;
    const Area* pArea = FindArea(nStart, nCount);
    if (pArea == nullptr || pArea->kind == AreaKind::Command)
        return kExIllegalAddress;
    // Bytes poked into the fields that RefreshLiveAreas computes last only until the next refresh.
    // No event is logged and no day flag is set.
    RefreshLiveAreas();
    auto* pImage = reinterpret_cast<uint8_t*>(&m_Image);
    std::copy(strBytes.begin(), strBytes.end(), pImage + pArea->nImageOffset + 2u * (nStart - pArea->nFirst));
    return 0;
}

uint8_t CCorrectorModel::WriteEventBit(bool bTechArea) const
{
    const uint8_t state = m_Image.m_Indexes.State;
    // All callers here pass false; technical mode wins over the access bit.
    if (bTechArea || (state & kStateTechMode))
        return kSvcWriteTechMode;
    return (state & kStateAccessOpen) ? kSvcWriteAccess : kSvcWriteNoAccess;
}

void CCorrectorModel::LogWrite(uint8_t nServiceBit)
{
    // Goes to the history during generation and to the events ring afterwards.
    AppendEvent(0, nServiceBit, m_nNow);
    m_nDayFlags |= static_cast<uint16_t>(nServiceBit) << 8;
}

void CCorrectorModel::SetAccess(bool bOpen)
{
    uint8_t& state = m_Image.m_Indexes.State;
    const bool bWasOpen = (state & kStateAccessOpen) != 0;
    // An unchanged switch logs nothing, so repeated calls add no events.
    if (bOpen == bWasOpen)
        return;
    state = bOpen ? (state | kStateAccessOpen) : (state & static_cast<uint8_t>(~kStateAccessOpen));
    LogWrite(kSvcAccess);
}

const CorrectorImage& CCorrectorModel::Image()
{
    // The reference stays valid, but its live values go stale until the next refresh.
    RefreshLiveAreas();
    return m_Image;
}

void CCorrectorModel::Reset()
{
    // Settings and totals stay. The reset event is logged after the clearing, so it becomes the
    // first record of the empty events ring.
    m_Image.m_Indexes.State |= kStateResetDone;
    ClearRings();
    LogWrite(kSvcReset);
}

std::string CCorrectorModel::StatusLine()
{
    RefreshLiveAreas();
    const ArchiveIndexes& ix = m_Image.m_Indexes;
    // Output longer than the buffer is cut short by snprintf.
    char buf[160];
    std::snprintf(buf, sizeof(buf),
                  "clock=%s state=0x%02X daily=0x%04X monthly=0x%04X events=0x%04X address=%u requests=%llu",
                  FormatSimTime(m_nNow).c_str(), ix.State, ix.DailyIndex, ix.MonthlyIndex, ix.EventsIndex,
                  static_cast<unsigned>(m_Image.m_Settings.NetAddress), static_cast<unsigned long long>(m_nRequests));
    return buf;
}
