#include "sim/DayPlanner.h"

#include <algorithm>
#include <cmath>

#include "device/RegisterMap.h"
#include "sim/SimRandom.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Chances per gas day. About one event every three days, so 140 events span a bit
// more than a year, as on a corrector that is visited and has a sensor now and then.
constexpr double kAlarmChance = 0.12;
constexpr double kServiceChance = 0.10;
constexpr double kReadChance = 0.15;
constexpr double kNoTemperatureChance = 0.008;

uint8_t PickAlarm(CSimRandom& rnd, uint16_t nLineControl)
{
    for (int nTry = 0; nTry < 4; ++nTry)
    {
        const double u = rnd.Uniform();
        uint8_t nBit = kDsTemperature;
        if (u >= 0.6 && u < 0.7)
            nBit = kDsBattery;
        else if (u >= 0.7 && u < 0.85)
            nBit = kDsShortCircuit;
        else if (u >= 0.85)
            nBit = kDsLineBreak;
        // Short circuit and line break are only seen when the line is watched for them.
        if (nBit == kDsShortCircuit && (nLineControl & 1) == 0)
            continue;
        if (nBit == kDsLineBreak && (nLineControl & 2) == 0)
            continue;
        return nBit;
    }
    return kDsTemperature;
}

uint8_t PickService(CSimRandom& rnd)
{
    const double u = rnd.Uniform();
    if (u < 0.25)
        return kSvcAccess;
    if (u < 0.45)
        return kSvcWriteAccess;
    if (u < 0.60)
        return kSvcClockSet;
    if (u < 0.65)
        return kSvcCalibration;
    if (u < 0.78)
        return kSvcWriteNoAccess;
    if (u < 0.83)
        return kSvcWriteTechMode;
    return kSvcRead;
}

} // namespace

CDayPlanner::CDayPlanner(uint64_t nSeed) : m_nSeed(nSeed)
{
    CSimRandom rnd(nSeed, -1);
    m_dBaseVolume = 300.0 + 1700.0 * rnd.Uniform();
    m_dInitialTotal = 10.0 * (100000.0 + 800000.0 * rnd.Uniform());
}

DayPlan CDayPlanner::Plan(int64_t nGasDay, SimSeconds nStart, uint16_t nLineControl) const
{
    CSimRandom rnd(m_nSeed, nGasDay);
    DayPlan plan;
    plan.nGasDay = nGasDay;
    plan.nStart = nStart;

    int y = 0, m = 0, d = 0;
    const int64_t nDays = FloorDiv(nStart, kSecondsPerDay);
    CivilFromDays(nDays, y, m, d);
    const int64_t nDayOfYear = nDays - DaysFromCivil(y, 1, 1);
    // Coldest around the 20th of January, warmest in July; gas in the pipe swings less
    // than the air but still follows the seasons.
    plan.dMeanT = 7.0 - 13.0 * std::cos(2.0 * kPi * static_cast<double>(nDayOfYear - 20) / 365.25) + 2.0 * rnd.Normal();
    plan.dSwingT = 2.0 + 2.5 * rnd.Uniform();
    plan.bNoTemperature = rnd.Chance(kNoTemperatureChance);

    // Heating below 16 degrees, less on Saturdays and Sundays (2000-01-01 was a Saturday).
    const int64_t nWeekDay = ((nDays % 7) + 7) % 7; // 0 Saturday, 1 Sunday
    const double dWeek = nWeekDay == 0 ? 0.8 : nWeekDay == 1 ? 0.7 : 1.0;
    const double dHeating = 1.0 + 0.07 * std::max(0.0, 16.0 - plan.dMeanT);
    const double dNoise = std::clamp(1.0 + 0.06 * rnd.Normal(), 0.7, 1.3);
    plan.dVolume = 10.0 * m_dBaseVolume * dHeating * dWeek * dNoise;

    plan.bRead = rnd.Chance(kReadChance);

    if (rnd.Chance(kAlarmChance))
    {
        const uint8_t nBit = PickAlarm(rnd, nLineControl);
        const SimSeconds nBegin = nStart + rnd.Range(0, static_cast<int>(kSecondsPerDay) - 1);
        // A flat battery stays for days; the others are hours or minutes.
        const int nLength = nBit == kDsBattery ? rnd.Range(20 * 3600, 80 * 3600) : rnd.Range(600, 10 * 3600);
        plan.events.push_back({nBegin, nBit, 0});
        plan.events.push_back({nBegin + nLength, static_cast<uint8_t>(nBit << 4), 0});
    }
    if (rnd.Chance(kServiceChance))
    {
        // Service visits happen in working hours.
        const SimSeconds nAt = FloorDiv(nStart, kSecondsPerDay) * kSecondsPerDay + rnd.Range(8 * 3600, 17 * 3600);
        const SimSeconds nWhen = nAt < nStart ? nAt + kSecondsPerDay : nAt;
        plan.events.push_back({nWhen, 0, PickService(rnd)});
    }
    std::sort(plan.events.begin(), plan.events.end(),
              [](const PlannedEvent& a, const PlannedEvent& b) { return a.nTime < b.nTime; });
    return plan;
}

double CDayPlanner::TemperatureAt(const DayPlan& plan, SimSeconds t) const
{
    const double dHour = static_cast<double>(t - FloorDiv(t, kSecondsPerDay) * kSecondsPerDay) / 3600.0;
    return plan.dMeanT + plan.dSwingT * std::sin(2.0 * kPi * (dHour - 9.0) / 24.0);
}
