#include "collector/IncrementalRead.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "collector/CollectTexts.h"
#include "device/ArchiveRing.h"
#include "device/DataFileLayout.h"
#include "device/RegisterMap.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "reports/ArchiveReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPieces.h"

namespace {

constexpr int64_t kClockSlackSeconds = 3600; // a clock set back a little is no break

// The archive mark in the reserved block of a data file: what the corrector showed
// at the archive reading the file's rings come from.
constexpr char kMarkTag[8] = {'A', 'R', 'C', 'H', 'I', 'V', 'E', '1'};
constexpr size_t kMarkOffset = kDataFileMarkerBlock;
constexpr size_t kMarkSize = sizeof(kMarkTag) + sizeof(DeviceDateTime) + sizeof(ArchiveIndexes);
static_assert(kMarkSize <= kDataFileReserved);

int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t ClockSeconds(const DeviceDateTime& t)
{
    const DeviceStamp& s = t.Stamp;
    return DaysFromCivil(2000 + s.Year, s.Month, s.Day) * 86400 + s.Hour * 3600 + t.Minute * 60 + t.Second;
}

// The ring went backwards: it was cleared (not wrapped any more) or stands before the
// earlier write position without having wrapped.
bool IndexWentBack(uint16_t nEarlier, uint16_t nNow)
{
    const bool bEarlierWrapped = (nEarlier & kRingWrapped) != 0;
    const bool bNowWrapped = (nNow & kRingWrapped) != 0;
    if (bEarlierWrapped && !bNowWrapped)
        return true;
    return !bEarlierWrapped && !bNowWrapped && (nNow & ~kRingWrapped) < (nEarlier & ~kRingWrapped);
}

// One ring as the continuity check sees it. The records are packed: their bytes are
// compared and copied, never bound to references.
struct Ring
{
    const char* pszName;
    int nSlots;
    int nRecordBytes;
    int nSector; // records read in one request
    size_t nOffset;
    uint16_t (*indexWord)(const CorrectorImage&);
    uint16_t (*lastWord)(const CorrectorImage&);
    void (*setLastWord)(CorrectorImage&, uint16_t);
};

const Ring kRings[3] = {
    {collect_text::kRingDaily, kDailySlots, sizeof(ArchiveRecord), 1, offsetof(CorrectorImage, m_Daily),
     [](const CorrectorImage& i) -> uint16_t { return i.m_Indexes.DailyIndex; },
     [](const CorrectorImage& i) -> uint16_t { return i.m_LastDailyIndex; },
     [](CorrectorImage& i, uint16_t n) { i.m_LastDailyIndex = n; }},
    {collect_text::kRingMonthly, kMonthlySlots, sizeof(ArchiveRecord), 1, offsetof(CorrectorImage, m_Monthly),
     [](const CorrectorImage& i) -> uint16_t { return i.m_Indexes.MonthlyIndex; },
     [](const CorrectorImage& i) -> uint16_t { return i.m_LastMonthlyIndex; },
     [](CorrectorImage& i, uint16_t n) { i.m_LastMonthlyIndex = n; }},
    {collect_text::kRingEvents, kEventSlots, sizeof(EventRecord), 4, offsetof(CorrectorImage, m_Events),
     [](const CorrectorImage& i) -> uint16_t { return i.m_Indexes.EventsIndex; },
     [](const CorrectorImage& i) -> uint16_t { return i.m_LastEventsIndex; },
     [](CorrectorImage& i, uint16_t n) { i.m_LastEventsIndex = n; }},
};

int Position(uint16_t nWord, int nSlots)
{
    return (nWord & ~kRingWrapped) % nSlots;
}

// The slot of the last record the earlier reading had; -1 when it had none.
int LastReadSlot(const Ring& ring, const CorrectorImage& earlier)
{
    const uint16_t nWord = ring.lastWord(earlier);
    if (nWord == 0)
        return -1; // empty, never wrapped
    return PrevSlot(Position(nWord, ring.nSlots), ring.nSlots - 1);
}

const uint8_t* SlotBytes(const Ring& ring, const CorrectorImage& image, int nSlot)
{
    return reinterpret_cast<const uint8_t*>(&image) + ring.nOffset + static_cast<size_t>(nSlot) * ring.nRecordBytes;
}

// An earlier file that cannot be used only means the whole archive is read, which the
// summary says; its message is not for the console.
class CQuietHost : public IMessageHost
{
public:
    int MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return IDOK; }
};

} // namespace

EarlierReading LoadEarlierReading(const std::string& strPath)
{
    EarlierReading earlier;
    struct stat st
    {
    };
    if (stat(strPath.c_str(), &st) != 0)
        return earlier;
    earlier.bExists = true;
    earlier.tWritten = st.st_mtime;
    if (ReadFileBytes(strPath, earlier.strBytes) != 0)
        return earlier;
    CQuietHost quiet;
    if (!ReadDataFileFrom(quiet, strPath, earlier.image) ||
        earlier.strBytes.size() < static_cast<size_t>(kDataFileSize))
        return earlier;
    earlier.bReadable = true;
    const char* pMark = earlier.strBytes.data() + kMarkOffset;
    if (std::memcmp(pMark, kMarkTag, sizeof(kMarkTag)) == 0)
    {
        std::memcpy(&earlier.image.m_Tech.Clock, pMark + sizeof(kMarkTag), sizeof(DeviceDateTime));
        std::memcpy(&earlier.image.m_Indexes, pMark + sizeof(kMarkTag) + sizeof(DeviceDateTime),
                    sizeof(ArchiveIndexes));
    }
    return earlier;
}

std::string CollectedDataFile(const CorrectorImage& image, const CorrectorImage* pArchiveReading)
{
    std::string strBytes = DataFileBytes(image);
    if (pArchiveReading)
    {
        char* pMark = strBytes.data() + kMarkOffset;
        std::memcpy(pMark, kMarkTag, sizeof(kMarkTag));
        std::memcpy(pMark + sizeof(kMarkTag), &pArchiveReading->m_Tech.Clock, sizeof(DeviceDateTime));
        std::memcpy(pMark + sizeof(kMarkTag) + sizeof(DeviceDateTime), &pArchiveReading->m_Indexes,
                    sizeof(ArchiveIndexes));
    }
    return strBytes;
}

std::string ContinuityBreak(const CorrectorImage& earlier, const CorrectorImage& now)
{
    const std::string strEarlierSerial = SerialText(earlier.m_Tech);
    const std::string strSerial = SerialText(now.m_Tech);
    if (strEarlierSerial != strSerial)
        return FormatText(collect_text::kWhySerial, strEarlierSerial.c_str(), strSerial.c_str());
    if ((now.m_Indexes.State & kStateResetDone) && !(earlier.m_Indexes.State & kStateResetDone))
        return collect_text::kWhyReset;

    for (const Ring& ring : kRings)
    {
        const uint16_t nEarlier = ring.indexWord(earlier);
        const uint16_t nLast = ring.lastWord(earlier);
        const uint16_t nNow = ring.indexWord(now);
        if (!RingIndexValid(nEarlier, ring.nSlots) || !RingIndexValid(nLast, ring.nSlots))
            return collect_text::kWhyBadFile;
        if (IndexWentBack(nEarlier, nNow))
            return collect_text::kWhyIndexBack;
        // Nothing kept to compare with, and the ring went round since: reading from its
        // start would leave out the oldest records.
        if (nLast == 0 && (nNow & kRingWrapped))
            return FormatText(collect_text::kWhyMovedOn, ring.pszName);
    }

    const int64_t nEarlier = ClockSeconds(earlier.m_Tech.Clock);
    const int64_t nNow = ClockSeconds(now.m_Tech.Clock);
    if (nNow < nEarlier - kClockSlackSeconds)
        return collect_text::kWhyClockBack;
    if (nNow - nEarlier > int64_t{kIncrementalMaxDays} * 86400)
        return FormatText(collect_text::kWhyTooOld, kIncrementalMaxDays);
    return {};
}

void TakeEarlierArchive(const CorrectorImage& earlier, CorrectorImage& now, bool bRecheck)
{
    std::memcpy(now.m_Daily, earlier.m_Daily, sizeof(now.m_Daily));
    std::memcpy(now.m_Monthly, earlier.m_Monthly, sizeof(now.m_Monthly));
    std::memcpy(now.m_Events, earlier.m_Events, sizeof(now.m_Events));
    std::memcpy(now.m_Extents, earlier.m_Extents, sizeof(now.m_Extents));
    now.m_LastDailyIndex = earlier.m_LastDailyIndex;
    now.m_LastMonthlyIndex = earlier.m_LastMonthlyIndex;
    now.m_LastEventsIndex = earlier.m_LastEventsIndex;
    now.m_bArchiveRead = 1;
    if (!bRecheck)
        return;
    for (const Ring& ring : kRings)
        if (const int nSlot = LastReadSlot(ring, earlier); nSlot >= 0)
            ring.setLastWord(now, static_cast<uint16_t>(nSlot));
}

std::string RecordsMovedOn(const CorrectorImage& earlier, const CorrectorImage& now, bool bNewOnly)
{
    for (const Ring& ring : kRings)
    {
        const int nLast = LastReadSlot(ring, earlier);
        if (nLast < 0)
            continue;
        // A reading of what is new that starts at the record read before and ends where
        // the corrector writes next read nothing at all: every slot but that one is new,
        // or the ring went round once more. Only the whole ring tells.
        if (bNewOnly && Position(ring.indexWord(now), ring.nSlots) == nLast)
            return FormatText(collect_text::kWhyRingFull, ring.pszName);
        // Events come a sector at a time: the records of the last sector up to the last
        // one read were read before too, and must still be there.
        const int nFirst = nLast - nLast % ring.nSector;
        const size_t nBytes = static_cast<size_t>(nLast - nFirst + 1) * ring.nRecordBytes;
        if (std::memcmp(SlotBytes(ring, earlier, nFirst), SlotBytes(ring, now, nFirst), nBytes) != 0)
            return FormatText(collect_text::kWhyMovedOn, ring.pszName);
    }
    return {};
}

void ForgetArchive(CorrectorImage& now)
{
    std::memset(now.m_Daily, 0, sizeof(now.m_Daily));
    std::memset(now.m_Monthly, 0, sizeof(now.m_Monthly));
    std::memset(now.m_Events, 0, sizeof(now.m_Events));
    std::memset(now.m_Extents, 0, sizeof(now.m_Extents));
    now.m_LastDailyIndex = now.m_LastMonthlyIndex = now.m_LastEventsIndex = 0;
    now.m_bArchiveRead = 0;
}

std::string KeptDataFileName(const std::string& strDir, const EarlierReading& earlier)
{
    std::string strSerial = earlier.bReadable ? SerialText(earlier.image.m_Tech) : std::string();
    // Whatever the corrector holds as its serial number must not reach past the folder.
    for (char& ch : strSerial)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-'))
            ch = '_';
    if (strSerial.empty())
        strSerial = collect_text::kNoSerial;
    struct tm written
    {
    };
    localtime_r(&earlier.tWritten, &written);
    char szDate[16];
    std::strftime(szDate, sizeof(szDate), "%Y-%m-%d", &written);
    const std::string strStem = "data-" + strSerial + "-" + szDate;
    std::string strName = strStem + ".tbf";
    struct stat st
    {
    };
    for (int n = 2; lstat((strDir + "/" + strName).c_str(), &st) == 0; ++n)
        strName = strStem + "-" + std::to_string(n) + ".tbf";
    return strName;
}
