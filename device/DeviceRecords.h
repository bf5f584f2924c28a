#pragma once
// Byte images of the corrector's records. The corrector keeps its numbers least
// significant byte first and we move register data unchanged, so these structs
// are packed and the program only builds on little-endian machines.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "device records are little-endian byte images");

#pragma pack(push, 1)

// Day, month, year counted from 2000, hour.
struct DeviceStamp
{
    uint8_t Day;
    uint8_t Month;
    uint8_t Year;
    uint8_t Hour;
};

// DeviceStamp followed by minute and second.
struct DeviceDateTime
{
    DeviceStamp Stamp;
    uint8_t Minute;
    uint8_t Second;
};

// Calendar date of the report dialogs: full year.
struct CalendarHour
{
    uint16_t Year;
    uint8_t Month;
    uint8_t Day;
    uint8_t Hour;
};

struct DeviceSettings
{
    uint16_t P;           // 0.001 bar
    uint16_t Pb;          // 0.001 bar
    uint16_t K;           // 0.001
    uint16_t B;           // pulse weight index 0..4
    uint16_t Bt;          // test pulse weight index 0..4
    int16_t Tmin;         // degrees C
    int16_t Tmax;         // degrees C
    uint16_t LineControl; // 0 none, 1 short circuit, 2 break, 3 both
    char FlowmeterNo[8];
    uint16_t ReportHour;
    uint16_t NetAddress;
};

struct ArchiveIndexes
{
    uint16_t DailyIndex;
    uint16_t MonthlyIndex;
    uint16_t EventsIndex;
    uint8_t State;
    uint8_t Reserved;
};

struct IndicationParams
{
    uint16_t IndicatedCount;
};

struct TechParams
{
    DeviceDateTime Clock;
    int32_t BatteryHours;
    char SerialNo[8];
};

struct CurrentValues
{
    int16_t t;  // 0.01 degrees C
    int32_t V;  // 0.1 m3
    int32_t Vc; // 0.1 m3
    uint16_t AccumFlags;
    uint16_t CurrentFlags;
};

struct ArchiveRecord
{
    DeviceStamp Stamp;
    int16_t t;   // 0.01 degrees C, kNoTemperature when absent
    int32_t V;   // 0.1 m3
    int32_t Vc;  // 0.1 m3
    uint16_t P;  // 0.001 bar
    uint16_t Pb; // 0.001 bar
    uint16_t K;  // 0.001
    float C;
    uint16_t Flags; // bits 0-3 alarms, bits 8-15 service situations
    uint8_t Reserved[6];
};

struct EventRecord
{
    DeviceDateTime Stamp;
    uint8_t AlarmEvents;   // bits 0-3 appearance, 4-7 disappearance
    uint8_t ServiceEvents; // bit 0 access .. bit 7 date/time set
};

// Oldest and newest stamp of one archive. Daily and monthly archives use the
// DeviceStamp part with zero minute and second.
struct ArchiveExtent
{
    DeviceDateTime First;
    DeviceDateTime Last;
    int32_t Wrapped;
    int32_t NonEmpty;
};

constexpr int kDailySlots = 64;
constexpr int kMonthlySlots = 16;
constexpr int kEventSlots = 128;

// Everything read from one corrector plus the program's own state about it.
// The same bytes are the payload of a data file.
struct CorrectorImage
{
    DeviceSettings m_Settings;
    ArchiveIndexes m_Indexes;
    uint16_t m_LastDailyIndex;
    uint16_t m_LastMonthlyIndex;
    uint16_t m_LastEventsIndex;
    uint16_t m_LastReserved;
    IndicationParams m_Indication;
    TechParams m_Tech;
    CurrentValues m_Current;
    ArchiveRecord m_Daily[kDailySlots];
    ArchiveRecord m_Monthly[kMonthlySlots];
    EventRecord m_Events[kEventSlots];
    int32_t m_bConnected;
    ArchiveExtent m_Extents[3];      // daily, monthly, events
    ArchiveExtent m_ReportRanges[3]; // last ranges chosen for reports
    int32_t m_bReportRangesSet;
    int32_t m_nLastReportType;
    int32_t m_bArchiveRead;
    int32_t m_bCurrentRead;
};

#pragma pack(pop)

static_assert(sizeof(DeviceStamp) == 4);
static_assert(sizeof(DeviceDateTime) == 6);
static_assert(sizeof(CalendarHour) == 5);
static_assert(sizeof(DeviceSettings) == 28);
static_assert(offsetof(DeviceSettings, LineControl) == 14);
static_assert(offsetof(DeviceSettings, FlowmeterNo) == 16);
static_assert(offsetof(DeviceSettings, ReportHour) == 24);
static_assert(offsetof(DeviceSettings, NetAddress) == 26);
static_assert(sizeof(ArchiveIndexes) == 8);
static_assert(offsetof(ArchiveIndexes, State) == 6);
static_assert(sizeof(IndicationParams) == 2);
static_assert(sizeof(TechParams) == 18);
static_assert(offsetof(TechParams, BatteryHours) == 6);
static_assert(offsetof(TechParams, SerialNo) == 10);
static_assert(sizeof(CurrentValues) == 14);
static_assert(offsetof(CurrentValues, V) == 2);
static_assert(offsetof(CurrentValues, Vc) == 6);
static_assert(offsetof(CurrentValues, AccumFlags) == 10);
static_assert(offsetof(CurrentValues, CurrentFlags) == 12);
static_assert(sizeof(ArchiveRecord) == 32);
static_assert(offsetof(ArchiveRecord, t) == 4);
static_assert(offsetof(ArchiveRecord, V) == 6);
static_assert(offsetof(ArchiveRecord, Vc) == 10);
static_assert(offsetof(ArchiveRecord, P) == 14);
static_assert(offsetof(ArchiveRecord, Pb) == 16);
static_assert(offsetof(ArchiveRecord, K) == 18);
static_assert(offsetof(ArchiveRecord, C) == 20);
static_assert(offsetof(ArchiveRecord, Flags) == 24);
static_assert(sizeof(EventRecord) == 8);
static_assert(offsetof(EventRecord, AlarmEvents) == 6);
static_assert(offsetof(EventRecord, ServiceEvents) == 7);
static_assert(sizeof(ArchiveExtent) == 20);
static_assert(offsetof(ArchiveExtent, Last) == 6);
static_assert(offsetof(ArchiveExtent, Wrapped) == 12);
static_assert(offsetof(ArchiveExtent, NonEmpty) == 16);
static_assert(sizeof(CorrectorImage) == 3802);
static_assert(offsetof(CorrectorImage, m_Settings) == 0);
static_assert(offsetof(CorrectorImage, m_Indexes) == 28);
static_assert(offsetof(CorrectorImage, m_LastDailyIndex) == 36);
static_assert(offsetof(CorrectorImage, m_LastMonthlyIndex) == 38);
static_assert(offsetof(CorrectorImage, m_LastEventsIndex) == 40);
static_assert(offsetof(CorrectorImage, m_Indication) == 44);
static_assert(offsetof(CorrectorImage, m_Tech) == 46);
static_assert(offsetof(CorrectorImage, m_Current) == 64);
static_assert(offsetof(CorrectorImage, m_Daily) == 78);
static_assert(offsetof(CorrectorImage, m_Monthly) == 2126);
static_assert(offsetof(CorrectorImage, m_Events) == 2638);
static_assert(offsetof(CorrectorImage, m_bConnected) == 3662);
static_assert(offsetof(CorrectorImage, m_Extents) == 3666);
static_assert(offsetof(CorrectorImage, m_ReportRanges) == 3726);
static_assert(offsetof(CorrectorImage, m_bReportRangesSet) == 3786);
static_assert(offsetof(CorrectorImage, m_nLastReportType) == 3790);
static_assert(offsetof(CorrectorImage, m_bArchiveRead) == 3794);
static_assert(offsetof(CorrectorImage, m_bCurrentRead) == 3798);
