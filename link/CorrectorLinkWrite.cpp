#include "link/CorrectorLink.h"

#include <cstring>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "link/LinkTexts.h"

// --- the write operations (worker thread) -------------------------------------------

int CCorrectorLink::WriteSettingsBlock()
{
    return DeviceWrite(sizeof(DeviceSettings), reg::kSettings, &m_Image.m_Settings);
}

int CCorrectorLink::WriteIndication()
{
    return DeviceWrite(sizeof(IndicationParams), reg::kIndication, &m_Image.m_Indication);
}

int CCorrectorLink::WriteAllSettings()
{
    // A refused settings block leaves the indication alone.
    if (!WriteSettingsBlock())
        return 0;
    return WriteIndication();
}

int CCorrectorLink::ModeCommand(uint16_t nRegister, uint16_t nKey)
{
    // Whether the command switched the mode on or off is the corrector's business:
    // the state bits read afterwards tell.
    if (!DeviceCommand(nRegister, nKey))
        return 0;
    return ReadIndexes();
}

int CCorrectorLink::ResetDevice()
{
    if (!DeviceCommand(reg::kResetCommand, kResetKey))
        return 0;
    const int nResult = ReadIndexes();
    {
        // The rings start afresh: forget what was read, whatever the re-read gave.
        std::lock_guard<std::mutex> lock(m_ImageLock);
        m_Image.m_LastDailyIndex = 0;
        m_Image.m_LastMonthlyIndex = 0;
        m_Image.m_LastEventsIndex = 0;
        m_Image.m_LastReserved = 0;
        m_Image.m_bArchiveRead = 0;
        m_Image.m_bReportRangesSet = 0;
        ComputeExtents(m_Image);
    }
    if (m_bShowResetAdvice && !m_Modbus.m_bUserStop)
        m_Host.MessageBox(link_text::kResetAdvice, link_text::kCaptionInfo, MsgIcon::Information);
    return nResult;
}

int CCorrectorLink::WriteClock()
{
    LogText(link_text::kLogWriteClock);
    SetPhase(link_text::kPhaseWriteClock);
    if (!ReadTech())
        return 0;
    // Without a reset the corrector keeps its own date: only the time of day is ours.
    DeviceDateTime clock = m_WriteArgs.Clock;
    if (!(m_Image.m_Indexes.State & kStateResetDone))
    {
        clock.Stamp.Day = m_Image.m_Tech.Clock.Stamp.Day;
        clock.Stamp.Month = m_Image.m_Tech.Clock.Stamp.Month;
        clock.Stamp.Year = m_Image.m_Tech.Clock.Stamp.Year;
    }
    if (!DeviceWrite(sizeof(clock), reg::kTech, &clock))
        return 0;
    std::lock_guard<std::mutex> lock(m_ImageLock);
    m_Image.m_Tech.Clock = clock;
    NoteDeviceClock(clock);
    return 1;
}

int CCorrectorLink::WriteBattery()
{
    if (!ReadTech())
        return 0;
    TechParams tech = m_Image.m_Tech;
    tech.BatteryHours = m_WriteArgs.BatteryHours;
    return WriteBatteryAndSerial(tech, link_text::kLogWriteBattery, link_text::kPhaseWriteBattery);
}

int CCorrectorLink::WriteSerial()
{
    if (!ReadTech())
        return 0;
    TechParams tech = m_Image.m_Tech;
    std::memcpy(tech.SerialNo, m_WriteArgs.SerialNo, sizeof(tech.SerialNo));
    return WriteBatteryAndSerial(tech, link_text::kLogWriteSerial, link_text::kPhaseWriteSerial);
}

// Battery hours and serial number are one 6-register block: the field not being
// changed goes back with the value just read, so only the changed one is news.
int CCorrectorLink::WriteBatteryAndSerial(const TechParams& tech, const char* pszLog, const char* pszPhase)
{
    LogText(pszLog);
    SetPhase(pszPhase);
    const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(&tech) + offsetof(TechParams, BatteryHours);
    if (!DeviceWrite(sizeof(TechParams) - offsetof(TechParams, BatteryHours), reg::kTechBattery, pBytes))
        return 0;
    std::lock_guard<std::mutex> lock(m_ImageLock);
    m_Image.m_Tech.BatteryHours = tech.BatteryHours;
    std::memcpy(m_Image.m_Tech.SerialNo, tech.SerialNo, sizeof(tech.SerialNo));
    return 1;
}

int CCorrectorLink::WriteCurrent()
{
    return DeviceWrite(sizeof(CurrentValues), reg::kCurrent, &m_Image.m_Current);
}
