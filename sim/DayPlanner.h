#pragma once
// What happens to the metered gas on one gas day: temperature, volume, diagnostic
// situations and service visits. Derived from the seed and the day alone, so a day
// looks the same whether it was generated as history at start or lived through later.

#include <cstdint>
#include <vector>

#include "sim/SimTime.h"

struct PlannedEvent
{
    SimSeconds nTime = 0;
    uint8_t nAlarm = 0;   // EventRecord::AlarmEvents bits
    uint8_t nService = 0; // EventRecord::ServiceEvents bits
};

struct DayPlan
{
    int64_t nGasDay = 0;
    SimSeconds nStart = 0;
    double dMeanT = 0;  // degrees C, the day's average
    double dSwingT = 0; // degrees C, half the day/night difference
    bool bNoTemperature = false;
    double dVolume = 0;               // 0.1 m3 over the whole gas day
    bool bRead = false;               // somebody read the corrector that day
    std::vector<PlannedEvent> events; // sorted; alarm ends may lie after the day
};

class CDayPlanner
{
public:
    explicit CDayPlanner(uint64_t nSeed);

    // nLineControl decides whether short circuits and line breaks are watched at all.
    DayPlan Plan(int64_t nGasDay, SimSeconds nStart, uint16_t nLineControl) const;
    // Gas temperature at a moment of the day: warmest mid-afternoon, coldest before dawn.
    double TemperatureAt(const DayPlan& plan, SimSeconds t) const;
    // The counter reading the corrector was installed with, 0.1 m3.
    double InitialTotal() const { return m_dInitialTotal; }

private:
    uint64_t m_nSeed;
    double m_dBaseVolume; // m3 per day without heating
    double m_dInitialTotal;
};
