#pragma once
// The corrector itself: its register map, state bits, command keys, archive rings and
// a running clock. No channel and no framing here, so it can be driven directly.
//
// Register access returns 0 or the ModBus exception code the corrector answers with.
// Time only moves when Advance is called (the server calls it from its loop, scaled).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "device/DeviceRecords.h"
#include "sim/DayPlanner.h"
#include "sim/SimTime.h"

struct CorrectorConfig
{
    uint8_t nAddress = 1;
    uint64_t nSeed = 1;
    int nDays = 70;    // daily records written since the last reset
    int nMonths = 14;  // monthly records
    int nEvents = 140; // events
    SimSeconds nClock = 0;
    uint8_t nState = 0x01; // access open
    uint16_t nReportHour = 10;
};

class CCorrectorModel
{
public:
    explicit CCorrectorModel(const CorrectorConfig& config);

    uint8_t Address() const { return static_cast<uint8_t>(m_Image.m_Settings.NetAddress); }

    uint8_t ReadRegisters(uint16_t nStart, uint16_t nCount, uint8_t* pOut);
    // nBytes is 2 x nCount, or one less (the last register then carries one byte).
    uint8_t WriteRegisters(uint16_t nStart, uint16_t nCount, const uint8_t* pData, int nBytes);

    // Lets nSeconds of corrector time pass: flow, temperature, day and month ends, events.
    void Advance(double dSeconds);
    void AdvanceTo(SimSeconds nTarget);
    // The clock moves on to the end of the gas day: its daily record is written now.
    void EndGasDay() { AdvanceTo(m_nDayEnd); }
    SimSeconds Now() const { return m_nNow; }

    // Opening or closing access (the seal switch) logs the access event.
    void SetAccess(bool bOpen);
    void SetState(uint8_t nState) { m_Image.m_Indexes.State = nState; }
    uint8_t State() const { return m_Image.m_Indexes.State; }

    // The device areas as they stand now; the program-side fields stay zero.
    const CorrectorImage& Image();
    std::string StatusLine();

    // The reset key's work, also offered as a control command: the archives are cleared
    // and the reset bit is set.
    void Reset();
    // A flapping alarm: nCount events at the present moment, the first alarm appearing
    // and disappearing in turn.
    void AddEvents(int nCount);
    // The clock set as a write of the clock registers sets it (ends the free setting
    // after a reset, logs the event).
    void SetClock(SimSeconds t);
    // Writes bytes straight into the register map from nStart on, within one area and
    // past every rule of the corrector; 0 or the exception code a read there would get.
    uint8_t Poke(uint16_t nStart, const std::string& strBytes);
    // Requests addressed to this corrector (broadcasts included), for tests and benchmarks
    // that count what a reader asked for.
    void CountRequest() { ++m_nRequests; }
    uint64_t Requests() const { return m_nRequests; }

private:
    uint64_t m_nRequests = 0;
    // Archive rings.
    void AppendDaily(const ArchiveRecord& record);
    void AppendMonthly(const ArchiveRecord& record);
    void AppendEvent(uint8_t nAlarm, uint8_t nService, SimSeconds t);
    void ClearRings();
    void FillRingsFromHistory(const CorrectorConfig& config);

    // Time.
    void GenerateHistory(const CorrectorConfig& config);
    void OpenGasDay(int64_t nGasDay);
    void CloseGasDay();
    void Flow(SimSeconds nUntil);
    void ApplyPlannedEvent(const PlannedEvent& event);
    void Reschedule();
    int64_t GasDayOf(SimSeconds t) const;
    SimSeconds GasDayStart(int64_t nGasDay) const;
    void RefreshLiveAreas();
    float DayFactorC() const;

    // Writes.
    uint8_t WriteCommand(uint16_t nRegister, const uint8_t* pData, int nBytes);
    uint8_t WriteTech(uint16_t nOffset, uint16_t nCount, const uint8_t* pData, int nBytes);
    uint8_t WriteSettings(uint16_t nOffset, const uint8_t* pData, int nBytes);
    uint8_t WriteCurrent(uint16_t nOffset, const uint8_t* pData, int nBytes);
    void LogWrite(uint8_t nServiceBit);
    uint8_t WriteEventBit(bool bTechArea) const;

    CorrectorImage m_Image{};
    CDayPlanner m_Planner;
    SimSeconds m_nNow = 0;
    double m_dFraction = 0; // part of a second not yet applied

    DayPlan m_Day;
    SimSeconds m_nDayEnd = 0;
    std::deque<PlannedEvent> m_Pending; // planned events still ahead, in time order
    uint16_t m_nDayFlags = 0;           // ArchiveRecord::Flags collected over the gas day
    double m_dDayV = 0, m_dDayVc = 0;
    int64_t m_nMonthV = 0, m_nMonthVc = 0;
    int64_t m_nMonthTSum = 0;
    int m_nMonthTCount = 0;
    uint16_t m_nMonthFlags = 0;
    int m_nMonthKey = -1; // year * 12 + month of the month being collected
    double m_dTotalV = 0, m_dTotalVc = 0;
    uint8_t m_nActiveAlarms = 0;
    uint16_t m_nAccumAlarms = 0;
    int32_t m_nBatteryBase = 0;
    SimSeconds m_nBatteryBaseTime = 0;

    // While the history is generated the records go here; the rings take the last ones.
    bool m_bHistory = false;
    std::vector<ArchiveRecord> m_HistDaily, m_HistMonthly;
    std::vector<EventRecord> m_HistEvents;
};
