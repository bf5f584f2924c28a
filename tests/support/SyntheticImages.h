#pragma once
// Images of a corrector that has run for a while, as its rings would hold them: daily
// records one per day, monthly records one per month, events every few hours, each ring
// wrapped once it is full. For the history tests and benchmark.

#include <cstring>
#include <string>

#include "device/ArchiveRing.h"
#include "device/DeviceRecords.h"
#include "device/RegisterMap.h"

namespace synth {

// Day nDay (0: 1 January 2024) after the start, at the report hour.
inline DeviceStamp DayStamp(int nDay, uint8_t nHour = 10)
{
    DeviceStamp stamp{1, 1, 24, nHour};
    for (int i = 0; i < nDay; ++i)
        NextDay(stamp);
    return stamp;
}

inline ArchiveRecord DailyRecord(const DeviceStamp& stamp, int nSeed)
{
    ArchiveRecord rec{};
    rec.Stamp = stamp;
    rec.t = static_cast<int16_t>(500 + nSeed % 1000);
    rec.V = 1000 + nSeed * 7;
    rec.Vc = 1100 + nSeed * 7;
    rec.P = 1001;
    rec.Pb = 1013;
    rec.K = static_cast<uint16_t>(990 + nSeed % 20);
    rec.C = 1.0f + static_cast<float>(nSeed % 50) / 100.0f;
    rec.Flags = static_cast<uint16_t>(nSeed % 3 == 0 ? 0x0101 : 0);
    return rec;
}

// Ring index word after nWritten records into a ring of nSlots.
inline uint16_t RingIndex(int nWritten, int nSlots)
{
    return static_cast<uint16_t>((nWritten % nSlots) | (nWritten >= nSlots ? kRingWrapped : 0));
}

// The image read at the end of day nDays - 1: nDays daily records written so far, one
// monthly record per month begun, an event every 8 hours (three a day).
inline CorrectorImage Image(const std::string& strSerial, int nDays)
{
    CorrectorImage image{};
    std::memcpy(image.m_Tech.SerialNo, strSerial.data(), std::min<size_t>(strSerial.size(), 8));
    for (int i = 0; i < nDays; ++i)
        image.m_Daily[i % kDailySlots] = DailyRecord(DayStamp(i), i);
    image.m_Indexes.DailyIndex = RingIndex(nDays, kDailySlots);

    int nMonths = 0;
    for (int i = 0; i < nDays; ++i)
    {
        const DeviceStamp day = DayStamp(i);
        if (day.Day != 1)
            continue;
        DeviceStamp month = day;
        month.Hour = 10;
        image.m_Monthly[nMonths % kMonthlySlots] = DailyRecord(month, 1000 + nMonths);
        ++nMonths;
    }
    image.m_Indexes.MonthlyIndex = RingIndex(nMonths, kMonthlySlots);

    const int nEvents = nDays * 3;
    for (int i = 0; i < nEvents; ++i)
    {
        EventRecord& ev = image.m_Events[i % kEventSlots];
        ev.Stamp = DeviceDateTime{DayStamp(i / 3, static_cast<uint8_t>(i % 3 * 8)), static_cast<uint8_t>(i % 60), 5};
        ev.AlarmEvents = static_cast<uint8_t>(1u << (i % 8));
        ev.ServiceEvents = static_cast<uint8_t>(i % 5 == 0 ? 0x80 : 0x02);
    }
    image.m_Indexes.EventsIndex = RingIndex(nEvents, kEventSlots);

    DeviceStamp now = DayStamp(nDays > 0 ? nDays - 1 : 0, 23);
    image.m_Tech.Clock = DeviceDateTime{now, 30, 0};
    image.m_Current = CurrentValues{1234, 50000 + nDays, 52000 + nDays, 0, 0};
    image.m_Settings.ReportHour = 10;
    image.m_bArchiveRead = 1;
    image.m_bCurrentRead = 1;
    ComputeExtents(image);
    return image;
}

} // namespace synth
