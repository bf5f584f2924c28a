// CCorrectorModel: the running clock, the gas day and month ends, the archive rings
// and the history generated at start.
#include "sim/CorrectorModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/ArchiveRing.h"
#include "device/RegisterMap.h"
#include "sim/SimRandom.h"

namespace {

// Appends one record at the ring's next slot; bit 7 of the index word stays set once
// the last slot has been written, that is once every slot holds a record.
template <typename Record>
void AppendToRing(uint16_t& nIndex, Record* pRing, int nSlots, const Record& record)
{
    // An index above the ring, for example after a poke, starts again at slot 0. An nAfter of 0
    // means the last slot was just written: with 4 slots and index 3, slot 3 is written and the
    // index becomes 0 with the wrapped bit set.
    int nNext = nIndex & ~kRingWrapped;
    if (nNext >= nSlots)
        nNext = 0;
    pRing[nNext] = record;
    const int nAfter = NextSlot(nNext, nSlots - 1);
    const bool bWrapped = (nIndex & kRingWrapped) != 0 || nAfter == 0;
    nIndex = static_cast<uint16_t>(nAfter | (bWrapped ? kRingWrapped : 0));
}

int MonthKeyOf(SimSeconds t)
{
    const DeviceDateTime dt = ToDeviceDateTime(t);
    // Consecutive months get consecutive keys, and January of year Y is Y x 12.
    return dt.Stamp.Year * 12 + dt.Stamp.Month - 1;
}

void CopyText(char (&dst)[8], const char* pSrc)
{
    std::memset(dst, 0, sizeof(dst));
    // Copies at most 8 bytes: a 7-digit number keeps a terminating zero, but an 8-digit serial
    // fills the field with no terminator.
    std::memcpy(dst, pSrc, std::min(sizeof(dst), std::strlen(pSrc)));
}

} // namespace

CCorrectorModel::CCorrectorModel(const CorrectorConfig& config) : m_Planner(config.nSeed)
{
    // Every setting comes from the seed, so the same seed gives the same corrector, and ReportHour
    // must be in place before GenerateHistory because the gas day depends on it.
    CSimRandom rnd(config.nSeed, -2);
    DeviceSettings& s = m_Image.m_Settings;
    s.P = static_cast<uint16_t>(300 + 100 * rnd.Range(0, 30));
    s.Pb = static_cast<uint16_t>(rnd.Range(1005, 1021));
    s.K = static_cast<uint16_t>(rnd.Range(985, 999));
    s.B = 2;
    s.Bt = 0;
    s.Tmin = -30;
    s.Tmax = 50;
    s.LineControl = 3;
    char text[16];
    std::snprintf(text, sizeof(text), "%07d", rnd.Range(100000, 9999999));
    CopyText(s.FlowmeterNo, text);
    // Clamped so the settings pass ValidSettings from the start.
    s.ReportHour = std::min<uint16_t>(config.nReportHour, 23);
    s.NetAddress = config.nAddress;
    m_Image.m_Indication.IndicatedCount = 6;
    std::snprintf(text, sizeof(text), "%08d", rnd.Range(10000000, 99999999));
    CopyText(m_Image.m_Tech.SerialNo, text);
    m_nBatteryBase = rnd.Range(25000, 43000);
    m_Image.m_Indexes.State = config.nState;

    GenerateHistory(config);
    // Set after the history, so the battery counts down from the present clock.
    m_nBatteryBaseTime = m_nNow;
    RefreshLiveAreas();
}

int64_t CCorrectorModel::GasDayOf(SimSeconds t) const
{
    // FloorDiv puts times before the report hour in the previous gas day: with ReportHour 10,
    // 05:00 on day 0 gives floor(-5h / 24h) = -1, and 10:00 gives 0.
    return FloorDiv(t - m_Image.m_Settings.ReportHour * kSecondsPerHour, kSecondsPerDay);
}

SimSeconds CCorrectorModel::GasDayStart(int64_t nGasDay) const
{
    return nGasDay * kSecondsPerDay + m_Image.m_Settings.ReportHour * kSecondsPerHour;
}

void CCorrectorModel::GenerateHistory(const CorrectorConfig& config)
{
    const int nDays = std::clamp(config.nDays, 0, 2000);
    const int nMonths = std::clamp(config.nMonths, 0, 200);
    const int nEvents = std::clamp(config.nEvents, 0, 2000);
    const SimSeconds nClock = std::clamp<SimSeconds>(config.nClock, 0, kLastSimSecond);

    // Live through enough of the past for every ring: the generation is the same
    // machinery as the running clock, so totals, records and events agree.
    const int64_t nBack = std::max<int64_t>({nDays + 2, 31LL * nMonths + 62, 6LL * nEvents + 30});
    int64_t nFirstDay = GasDayOf(nClock) - nBack;
    // The history never starts before second 0, and m_nNow never starts after the wanted clock.
    while (GasDayStart(nFirstDay) < 0)
        ++nFirstDay;
    m_nNow = std::min(GasDayStart(nFirstDay), nClock);
    m_dTotalV = m_Planner.InitialTotal();
    m_dTotalVc = m_dTotalV * 1.1;
    // While this is set, all three Append functions fill the history vectors instead of the rings.
    m_bHistory = true;
    OpenGasDay(GasDayOf(m_nNow));
    AdvanceTo(nClock);
    m_bHistory = false;

    // Keeps only the newest nWanted records, appended oldest first so the ring index ends just
    // after the newest; a shorter history is taken whole, and the vectors are then freed.
    const auto take = [](auto& history, int nWanted, auto append) {
        const size_t nFrom = history.size() > static_cast<size_t>(nWanted) ? history.size() - nWanted : 0;
        for (size_t i = nFrom; i < history.size(); ++i)
            append(history[i]);
        history.clear();
        history.shrink_to_fit();
    };
    take(m_HistDaily, nDays, [this](const ArchiveRecord& r) { AppendDaily(r); });
    take(m_HistMonthly, nMonths, [this](const ArchiveRecord& r) { AppendMonthly(r); });
    take(m_HistEvents, nEvents, [this](const EventRecord& e) {
        // The events ring is filled directly because AppendEvent would build a new record with a
        // new time.
        AppendToRing(m_Image.m_Indexes.EventsIndex, m_Image.m_Events, kEventSlots, e);
    });
}

void CCorrectorModel::Advance(double dSeconds)
{
    // Zero, negative and NaN inputs are all ignored.
    if (!(dSeconds > 0))
        return;
    m_dFraction += std::min(dSeconds, 10.0 * 366 * kSecondsPerDay);
    // The leftover fraction adds up over calls: 0.4 three times gives 1.2, one second moves and
    // 0.2 stays.
    const double dWhole = std::floor(m_dFraction);
    m_dFraction -= dWhole;
    AdvanceTo(std::min<SimSeconds>(m_nNow + static_cast<SimSeconds>(dWhole), kLastSimSecond));
}

void CCorrectorModel::AdvanceTo(SimSeconds nTarget)
{
    while (true)
    {
        // A pending event is handled only once it falls within both the open gas day and the
        // target; an event past the day end waits until the next day is open.
        if (!m_Pending.empty() && m_Pending.front().nTime <= m_nDayEnd && m_Pending.front().nTime <= nTarget)
        {
            const PlannedEvent event = m_Pending.front();
            m_Pending.pop_front();
            // An event timed before now, for example after Reschedule, happens at the present
            // moment with no backward flow.
            Flow(std::max(event.nTime, m_nNow));
            ApplyPlannedEvent(event);
            continue;
        }
        // A day end equal to the target still closes the day, which is how EndGasDay writes its
        // record.
        if (m_nDayEnd > nTarget)
            break;
        Flow(m_nDayEnd);
        CloseGasDay();
        OpenGasDay(m_Day.nGasDay + 1);
    }
    Flow(nTarget);
}

float CCorrectorModel::DayFactorC() const
{
    const DeviceSettings& s = m_Image.m_Settings;
    const double dT = m_Day.bNoTemperature ? 20.0 : m_Day.dMeanT;
    const double dK = s.K != 0 ? s.K / 1000.0 : 1.0;
    const double dAbs = (s.P + s.Pb) / 1000.0;
    // With P 300, Pb 1013, K 1000 and 20 degrees: 1.313 / 1.01325 x 293.15 / 293.15 / 1 = 1.296. A
    // K of 0 counts as 1, and a day with no temperature uses 20.
    return static_cast<float>(dAbs / 1.01325 * 293.15 / (273.15 + dT) / dK);
}

void CCorrectorModel::Flow(SimSeconds nUntil)
{
    if (nUntil <= m_nNow)
        return;
    // Flow is even over the gas day: a daily volume of 2400 over 3600 seconds adds 100.
    const double dV = m_Day.dVolume * static_cast<double>(nUntil - m_nNow) / kSecondsPerDay;
    const double dVc = dV * DayFactorC();
    m_dDayV += dV;
    m_dDayVc += dVc;
    m_dTotalV += dV;
    m_dTotalVc += dVc;
    // The counters of a real corrector roll over; so do ours, well before int32 does.
    if (m_dTotalV >= 2e9)
        m_dTotalV -= 2e9;
    if (m_dTotalVc >= 2e9)
        m_dTotalVc -= 2e9;
    m_nNow = nUntil;
}

void CCorrectorModel::OpenGasDay(int64_t nGasDay)
{
    m_Day = m_Planner.Plan(nGasDay, GasDayStart(nGasDay), m_Image.m_Settings.LineControl);
    m_nDayEnd = GasDayStart(nGasDay + 1);
    m_dDayV = 0;
    m_dDayVc = 0;
    // Situations still present when the day begins belong to the new day too.
    m_nDayFlags = m_nActiveAlarms;
    if (m_bHistory && m_Day.bRead)
        m_nDayFlags |= static_cast<uint16_t>(kSvcRead) << 8;
    // Events timed before now are skipped, for a day opened part way through. upper_bound places
    // each event after others with the same time, so ties keep plan order.
    for (const PlannedEvent& event : m_Day.events)
    {
        if (event.nTime < m_nNow)
            continue;
        const auto at =
            std::upper_bound(m_Pending.begin(), m_Pending.end(), event,
                             [](const PlannedEvent& a, const PlannedEvent& b) { return a.nTime < b.nTime; });
        m_Pending.insert(at, event);
    }

    const int nKey = MonthKeyOf(m_Day.nStart);
    // The month record is closed only when a day starts in a new month; the first call just sets
    // the key from -1.
    if (nKey == m_nMonthKey)
        return;
    if (m_nMonthKey >= 0)
    {
        ArchiveRecord record{};
        const DeviceSettings& s = m_Image.m_Settings;
        // Stamped as the first day of the collected month, at the report hour.
        record.Stamp = {1, static_cast<uint8_t>(m_nMonthKey % 12 + 1), static_cast<uint8_t>(m_nMonthKey / 12),
                        static_cast<uint8_t>(s.ReportHour)};
        record.t = m_nMonthTCount > 0
                       ? static_cast<int16_t>(std::lround(static_cast<double>(m_nMonthTSum) / m_nMonthTCount))
                       : kNoTemperature;
        record.V = static_cast<int32_t>(m_nMonthV);
        record.Vc = static_cast<int32_t>(m_nMonthVc);
        record.P = s.P;
        record.Pb = s.Pb;
        record.K = s.K;
        // The month factor is the ratio of its totals; with no volume the present factor is used
        // instead.
        record.C = m_nMonthV > 0 ? static_cast<float>(static_cast<double>(m_nMonthVc) / m_nMonthV) : DayFactorC();
        record.Flags = m_nMonthFlags;
        AppendMonthly(record);
    }
    m_nMonthKey = nKey;
    m_nMonthV = m_nMonthVc = m_nMonthTSum = 0;
    m_nMonthTCount = 0;
    m_nMonthFlags = 0;
}

void CCorrectorModel::CloseGasDay()
{
    const DeviceSettings& s = m_Image.m_Settings;
    ArchiveRecord record{};
    // Stamped with the start of the gas day, not its end.
    record.Stamp = ToDeviceDateTime(m_Day.nStart).Stamp;
    record.t = m_Day.bNoTemperature ? kNoTemperature : static_cast<int16_t>(std::lround(m_Day.dMeanT * 100.0));
    record.V = static_cast<int32_t>(std::llround(m_dDayV));
    record.Vc = static_cast<int32_t>(std::llround(m_dDayVc));
    record.P = s.P;
    record.Pb = s.Pb;
    record.K = s.K;
    record.C = record.V > 0 ? static_cast<float>(static_cast<double>(record.Vc) / record.V) : DayFactorC();
    record.Flags = m_nDayFlags;
    AppendDaily(record);

    // The rounded daily values are added, so the monthly volumes equal the sum of the daily
    // records.
    m_nMonthV += record.V;
    m_nMonthVc += record.Vc;
    if (record.t != kNoTemperature)
    {
        // The month temperature averages only days that had one, in the same hundredths as the
        // daily records.
        m_nMonthTSum += record.t;
        ++m_nMonthTCount;
    }
    m_nMonthFlags |= record.Flags;
}

void CCorrectorModel::ApplyPlannedEvent(const PlannedEvent& event)
{
    // The low nibble makes alarms appear and the high nibble makes them vanish, counting only real
    // changes: with 0x01 active, 0x12 gives appear 0x02 and vanish 0x01, so 0x02 is left active
    // and 0x12 is logged.
    const uint8_t nAppear = event.nAlarm & 0x0F & ~m_nActiveAlarms;
    const uint8_t nVanish = (event.nAlarm >> 4) & m_nActiveAlarms;
    if (nAppear || nVanish)
    {
        m_nActiveAlarms = static_cast<uint8_t>((m_nActiveAlarms | nAppear) & ~nVanish);
        m_nAccumAlarms |= nAppear;
        m_nDayFlags |= nAppear;
        AppendEvent(static_cast<uint8_t>(nAppear | (nVanish << 4)), 0, event.nTime);
    }
    // Service visits are people: they belong to the generated past only.
    if (event.nService && m_bHistory)
    {
        AppendEvent(0, event.nService, event.nTime);
        m_nDayFlags |= static_cast<uint16_t>(event.nService) << 8;
    }
}

void CCorrectorModel::Reschedule()
{
    // The clock was set or the report hour changed: the gas day is found anew. What
    // was collected of the day so far stays with it; situations still present end
    // an hour later unless the new day's plan ends them.
    const double dDayV = m_dDayV, dDayVc = m_dDayVc;
    const uint16_t nFlags = m_nDayFlags;
    // Events from the old plan are dropped; OpenGasDay adds only events of the new day from now
    // on.
    m_Pending.clear();
    // The month collected so far carries on under the new date; no record is closed.
    m_nMonthKey = MonthKeyOf(GasDayStart(GasDayOf(m_nNow)));
    OpenGasDay(GasDayOf(m_nNow));
    m_dDayV = dDayV;
    m_dDayVc = dDayVc;
    m_nDayFlags |= nFlags;
    for (int nBit = 0; nBit < 4; ++nBit)
    {
        if (m_nActiveAlarms & (1 << nBit))
        {
            // Each active alarm among bits 0 to 3 gets a vanish event an hour from now; it waits
            // in the queue until its gas day is open.
            PlannedEvent end{m_nNow + kSecondsPerHour, static_cast<uint8_t>(0x10 << nBit), 0};
            const auto at =
                std::upper_bound(m_Pending.begin(), m_Pending.end(), end,
                                 [](const PlannedEvent& a, const PlannedEvent& b) { return a.nTime < b.nTime; });
            m_Pending.insert(at, end);
        }
    }
}

void CCorrectorModel::RefreshLiveAreas()
{
    m_Image.m_Tech.Clock = ToDeviceDateTime(m_nNow);
    // The battery count goes down by one for each whole hour since the base time and never goes
    // below zero; a clock set back before the base counts as zero hours.
    const int64_t nHours = FloorDiv(m_nNow - m_nBatteryBaseTime, kSecondsPerHour);
    m_Image.m_Tech.BatteryHours =
        static_cast<int32_t>(std::max<int64_t>(0, m_nBatteryBase - std::max<int64_t>(0, nHours)));
    CurrentValues& cur = m_Image.m_Current;
    cur.t = static_cast<int16_t>(std::lround(m_Planner.TemperatureAt(m_Day, m_nNow) * 100.0));
    // The totals are floored, so the registers show whole units only.
    cur.V = static_cast<int32_t>(std::floor(m_dTotalV));
    cur.Vc = static_cast<int32_t>(std::floor(m_dTotalVc));
    cur.AccumFlags = m_nAccumAlarms;
    cur.CurrentFlags = m_nActiveAlarms;
}

void CCorrectorModel::AppendDaily(const ArchiveRecord& record)
{
    if (m_bHistory)
        m_HistDaily.push_back(record);
    else
        AppendToRing(m_Image.m_Indexes.DailyIndex, m_Image.m_Daily, kDailySlots, record);
}

void CCorrectorModel::AppendMonthly(const ArchiveRecord& record)
{
    if (m_bHistory)
        m_HistMonthly.push_back(record);
    else
        AppendToRing(m_Image.m_Indexes.MonthlyIndex, m_Image.m_Monthly, kMonthlySlots, record);
}

void CCorrectorModel::AppendEvent(uint8_t nAlarm, uint8_t nService, SimSeconds t)
{
    EventRecord event{};
    event.Stamp = ToDeviceDateTime(t);
    event.AlarmEvents = nAlarm;
    event.ServiceEvents = nService;
    if (m_bHistory)
        m_HistEvents.push_back(event);
    else
        AppendToRing(m_Image.m_Indexes.EventsIndex, m_Image.m_Events, kEventSlots, event);
}

void CCorrectorModel::ClearRings()
{
    // The index words are zeroed too, which clears the wrapped bit, so each ring reads as empty
    // from slot 0; the state byte stays.
    std::memset(m_Image.m_Daily, 0, sizeof(m_Image.m_Daily));
    std::memset(m_Image.m_Monthly, 0, sizeof(m_Image.m_Monthly));
    std::memset(m_Image.m_Events, 0, sizeof(m_Image.m_Events));
    m_Image.m_Indexes.DailyIndex = 0;
    m_Image.m_Indexes.MonthlyIndex = 0;
    m_Image.m_Indexes.EventsIndex = 0;
}
