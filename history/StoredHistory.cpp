/*
 * Implements IHistory over an IHistoryStore. Records are stored as raw struct bytes under time
 * keys and read back by copying those bytes into the structs. Merge turns one reading into rows
 * for its own values, its daily and monthly archives and its events. It then runs one write
 * transaction: check the place, merge each kind against what is stored, keep conflicts and
 * rejected records, and commit. Any failure rolls everything back, and a lost connection gets one
 * more try. Queries load a key range and fail whole on any row of the wrong size.
 */
#include "history/StoredHistory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "history/HistoryKeys.h"
#include "history/HistoryTexts.h"
#include "platform/FormatText.h"

namespace {

template <typename T>
std::string BytesOf(const T& value)
{
    // Raw object bytes, padding included, so rows read back correctly only where the struct layout
    // is the same.
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

template <typename T>
bool FromBytes(const std::string& strBytes, T& value)
{
    // A size mismatch is the only sign of a damaged row, and value is then left untouched.
    if (strBytes.size() != sizeof(value))
        return false;
    std::memcpy(&value, strBytes.data(), sizeof(value));
    return true;
}

// A reading's own bytes: what the corrector said, not where or when we asked.
constexpr size_t kReadingBytes =
    sizeof(TechParams) + sizeof(DeviceSettings) + sizeof(CurrentValues) + sizeof(IndicationParams) + 1;

std::string ReadingBytes(const HistoryReading& reading)
{
    // Layout is Tech, Settings, Current, Indication, then one flag byte, and ReadingRowFrom reads
    // the same order, so both must change together. Node and device are left out, so one reading
    // from two places is byte-equal. Current goes in even when bCurrent is false.
    std::string strBytes =
        BytesOf(reading.Tech) + BytesOf(reading.Settings) + BytesOf(reading.Current) + BytesOf(reading.Indication);
    strBytes += reading.bCurrent ? '\1' : '\0';
    return strBytes;
}

bool ReadingRowFrom(const StoredRecord& row, HistoryReadingRow& out)
{
    if (row.strBytes.size() != kReadingBytes)
        return false;
    const char* p = row.strBytes.data();
    std::memcpy(&out.Tech, p, sizeof(out.Tech));
    p += sizeof(out.Tech);
    std::memcpy(&out.Settings, p, sizeof(out.Settings));
    p += sizeof(out.Settings);
    std::memcpy(&out.Current, p, sizeof(out.Current));
    p += sizeof(out.Current);
    std::memcpy(&out.Indication, p, sizeof(out.Indication));
    p += sizeof(out.Indication);
    out.bCurrent = *p != 0;
    out.strNode = row.strNode;
    out.strDevice = row.strDevice;
    return true;
}

// Records outside the calendar have no key of their own: they go to rejected.
std::vector<StoredRecord> ArchiveRows(const std::vector<ArchiveRecord>& records, HistoryKind kind,
                                      const HistoryReading& reading, std::vector<HistoryRejected>& rejected)
{
    std::vector<StoredRecord> rows;
    rows.reserve(records.size());
    for (const ArchiveRecord& rec : records)
    {
        // Archive rows key by date and hour with minute and second 0, and seq and order 0, so each
        // date and hour holds one row.
        if (ValidStamp(rec.Stamp))
            rows.push_back(StoredRecord{StampKey(rec.Stamp), 0, 0, BytesOf(rec), {}, {}});
        else
            rejected.push_back(
                HistoryRejected{reading.strSerial, kind, BytesOf(rec), reading.strNode, reading.strDevice, 0});
    }
    return rows;
}

// An event is what happened at a second: another event of the same second is another
// record, not a conflict. The same event twice in one second is told apart by its
// place among its equals in the ring.
int64_t EventSeq(const EventRecord& ev, int nNth)
{
    // Alarm bits start at bit 24, service bits at bit 16, and nth sits below. For example,
    // AlarmEvents 2, ServiceEvents 1, nth 0 give 33619968, and nth 1 gives 33619969.
    return (int64_t{ev.AlarmEvents} << 24) | (int64_t{ev.ServiceEvents} << 16) | nNth;
}

std::vector<StoredRecord> EventRows(const std::vector<EventRecord>& events, const HistoryReading& reading,
                                    std::vector<HistoryRejected>& rejected)
{
    std::vector<StoredRecord> rows;
    rows.reserve(events.size());
    // nth counts events with an equal key and flags, giving duplicates seq base, base+1, and so
    // on. order counts every event of a key, recording ring order among them.
    std::map<std::pair<int64_t, int64_t>, int> nth;
    std::map<int64_t, int> order;
    for (const EventRecord& ev : events)
    {
        if (!ValidDateTime(ev.Stamp))
        {
            rejected.push_back(HistoryRejected{reading.strSerial, HistoryKind::Events, BytesOf(ev), reading.strNode,
                                               reading.strDevice, 0});
            continue;
        }
        const int64_t nKey = DateTimeKey(ev.Stamp);
        // The reference is taken before push_back and bumped after, so the first event of its kind
        // gets nth 0.
        int& n = nth[{nKey, EventSeq(ev, 0)}];
        rows.push_back(StoredRecord{nKey, EventSeq(ev, n), order[nKey]++, BytesOf(ev), {}, {}});
        ++n;
    }
    return rows;
}

std::string Failed(const char* pszFormat, const std::string& strWhy)
{
    std::string strText(pszFormat);
    // Only the first %s is replaced, with strWhy inserted as plain text, so a '%' in a server
    // message is never read as a format.
    const size_t nAt = strText.find("%s");
    if (nAt != std::string::npos)
        strText.replace(nAt, 2, strWhy);
    return strText;
}

// The date part of a key: the day (daily) or the month (monthly).
int64_t DateOfKey(HistoryKind kind, int64_t nKey)
{
    // Drops hhmmss for a day, and dd too for a month. For example, 20240305140000 gives 20240305
    // daily and 202403 monthly.
    return kind == HistoryKind::Monthly ? nKey / 100000000 : nKey / 1000000;
}

std::string PlaceText(const std::string& strNode, const std::string& strDevice)
{
    return strNode + "/" + strDevice;
}

std::string DamagedRow(const std::string& strSerial, int64_t nKey)
{
    return FormatText(hist::kDamagedRow, strSerial.c_str(), static_cast<long long>(nKey));
}

} // namespace

CStoredHistory::CStoredHistory(std::unique_ptr<IHistoryStore> pStore) : m_pStore(std::move(pStore))
{
}

// offered is taken by value so its bytes can be moved into fresh and conflicts.
bool CStoredHistory::MergeKind(const std::string& strSerial, HistoryKind kind, std::vector<StoredRecord> offered,
                               HistoryMergeResult& result, std::string& strError)
{
    if (offered.empty())
        return true;
    // Loads every stored row between the smallest and largest offered key. Only exact (key, seq)
    // matches matter below.
    int64_t nFrom = offered.front().nKey, nTo = offered.front().nKey;
    for (const StoredRecord& row : offered)
    {
        nFrom = std::min(nFrom, row.nKey);
        nTo = std::max(nTo, row.nKey);
    }
    std::vector<StoredRecord> stored;
    if (!m_pStore->Load(strSerial, kind, nFrom, nTo, stored, strError))
        return false;
    std::map<std::pair<int64_t, int64_t>, std::string> kept;
    for (StoredRecord& row : stored)
        kept.emplace(std::make_pair(row.nKey, row.nSeq), std::move(row.strBytes));

    // A ring may hold one date twice (its clock was set back): the first one read is
    // kept, the second is a conflict like any other.
    std::vector<StoredRecord> fresh;
    std::vector<StoredConflict> conflicts;
    for (StoredRecord& row : offered)
    {
        // Offered rows go into kept as well, so a second offered row with an earlier row's key and
        // seq is judged against that first one rather than stored twice.
        const auto [it, bNew] = kept.emplace(std::make_pair(row.nKey, row.nSeq), row.strBytes);
        if (bNew)
        {
            ++result.nNew;
            fresh.push_back(std::move(row));
        }
        else if (it->second == row.strBytes || kind == HistoryKind::Readings)
            ++result.nSame; // two readings in one second of the corrector's clock are one reading
        else
        {
            ++result.nConflicts;
            // The conflict keeps the stored bytes beside the offered ones, and the stored row
            // itself is never replaced.
            conflicts.push_back(StoredConflict{row.nKey, row.nSeq, it->second, std::move(row.strBytes)});
        }
    }
    // Counts go into result before the store writes succeed. MergeOnce discards them on any
    // failure.
    return m_pStore->Insert(strSerial, kind, fresh, strError) &&
           m_pStore->InsertConflicts(strSerial, kind, conflicts, strError);
}

bool CStoredHistory::DatesDisagree(const std::string& strSerial, HistoryKind kind,
                                   const std::vector<StoredRecord>& offered, bool& bDisagree, std::string& strError)
{
    bDisagree = false;
    if (offered.empty())
        return true;
    // emplace keeps the first row seen per date. For offered that is ring order; for stored it is
    // the store's key, order and seq order.
    std::map<int64_t, const std::string*> firstOffered;
    int64_t nFrom = offered.front().nKey, nTo = offered.front().nKey;
    for (const StoredRecord& row : offered)
    {
        firstOffered.emplace(DateOfKey(kind, row.nKey), &row.strBytes);
        nFrom = std::min(nFrom, row.nKey);
        nTo = std::max(nTo, row.nKey);
    }
    std::vector<StoredRecord> stored;
    if (!m_pStore->Load(strSerial, kind, nFrom, nTo, stored, strError))
        return false;
    std::map<int64_t, const std::string*> firstStored;
    for (const StoredRecord& row : stored)
        firstStored.emplace(DateOfKey(kind, row.nKey), &row.strBytes);
    // Only dates held on both sides count, so a date held by only one side never disagrees.
    for (const auto& [nDate, pBytes] : firstStored)
    {
        const auto it = firstOffered.find(nDate);
        if (it != firstOffered.end() && *it->second != *pBytes)
        {
            bDisagree = true;
            break;
        }
    }
    return true;
}

// A corrector is its serial number. One read at a place other than where it was read
// last has either moved there (its clock went on and its archive is the one already
// kept) or is another corrector answering with the same serial: then nothing of it is
// merged, so that no page ever shows one's records under the other.
bool CStoredHistory::CheckPlace(const HistoryReading& reading, const std::vector<StoredRecord>& self,
                                const std::vector<StoredRecord>& daily, const std::vector<StoredRecord>& monthly,
                                HistoryMergeResult& result, std::string& strError, bool& bClash)
{
    // bClash tells a clash apart from a store failure, since both return false.
    bClash = false;
    if (reading.strNode.empty() && reading.strDevice.empty())
        return true; // read without a node base: the place is unknown
    std::vector<StoredPlace> places;
    if (!m_pStore->LoadLastPlace(reading.strSerial, places, strError))
        return false;
    const StoredPlace* pLast = nullptr;
    // Places with neither node nor device are skipped, and the latest clock among the rest marks
    // the last place.
    for (const StoredPlace& place : places)
        if ((!place.strNode.empty() || !place.strDevice.empty()) && (!pLast || place.nLastKey > pLast->nLastKey))
            pLast = &place;
    if (!pLast || (pLast->strNode == reading.strNode && pLast->strDevice == reading.strDevice))
        return true;
    bool bDaily = false, bMonthly = false;
    if (!DatesDisagree(reading.strSerial, HistoryKind::Daily, daily, bDaily, strError) ||
        !DatesDisagree(reading.strSerial, HistoryKind::Monthly, monthly, bMonthly, strError))
        return false;
    // An invalid clock counts as ahead, so in that case only the archives can make a clash.
    const bool bClockAhead = !ValidDateTime(reading.Tech.Clock) || DateTimeKey(reading.Tech.Clock) > pLast->nLastKey;
    const std::string strThere = PlaceText(pLast->strNode, pLast->strDevice);
    if (!bDaily && !bMonthly && !bClockAhead && !self.empty())
    {
        // The very reading already kept, byte for byte: one corrector that two entries
        // of the base reach, nothing of another to mix in.
        std::vector<StoredRecord> same;
        if (!m_pStore->Load(reading.strSerial, HistoryKind::Readings, self.front().nKey, self.front().nKey, same,
                            strError))
            return false;
        if (!same.empty() && same.front().strBytes == self.front().strBytes)
            return true;
    }
    // Worked cases, with the last read at 20240305140000: a clock of 20240306090000 with agreeing
    // archives is a move. A clock of 20240305120000, or any differing first record of a shared
    // date, is a clash.
    if (bDaily || bMonthly || !bClockAhead)
    {
        bClash = true;
        strError = FormatText(hist::kSerialClash, reading.strSerial.c_str(), strThere.c_str());
        return false;
    }
    // A move is reported in the result, and the merge goes on under the new place.
    result.strMovedFrom = strThere;
    return true;
}

bool CStoredHistory::MergeOnce(const HistoryReading& reading, HistoryMergeResult& result, std::string& strError)
{
    // result is cleared first, so a failed try, or the retry after it, never reports stale counts.
    result = HistoryMergeResult{};
    std::string strWhy;
    if (!m_pStore->EnsureOpen(strWhy) || !m_pStore->Begin(reading.strSerial, strWhy))
    {
        // A Begin that failed half way leaves no transaction open behind it.
        m_pStore->Rollback();
        strError = Failed(hist::kWriteFailed, strWhy);
        return false;
    }
    HistoryMergeResult counts;
    std::vector<HistoryRejected> rejected;
    std::vector<StoredRecord> self;
    // A reading whose clock is outside the calendar cannot be keyed, so it goes to rejected while
    // its archives are still merged.
    if (ValidDateTime(reading.Tech.Clock))
        self.push_back(StoredRecord{DateTimeKey(reading.Tech.Clock), 0, 0, ReadingBytes(reading), reading.strNode,
                                    reading.strDevice});
    else
        rejected.push_back(HistoryRejected{reading.strSerial, HistoryKind::Readings, ReadingBytes(reading),
                                           reading.strNode, reading.strDevice, 0});
    std::vector<StoredRecord> daily = ArchiveRows(reading.Daily, HistoryKind::Daily, reading, rejected);
    std::vector<StoredRecord> monthly = ArchiveRows(reading.Monthly, HistoryKind::Monthly, reading, rejected);
    bool bClash = false;
    // The && chain runs left to right and stops at the first failure. CheckPlace comes first, so a
    // clash writes nothing. EventRows runs before InsertRejected, so its rejections are kept too.
    const bool bDone = CheckPlace(reading, self, daily, monthly, counts, strWhy, bClash) &&
                       MergeKind(reading.strSerial, HistoryKind::Readings, std::move(self), counts, strWhy) &&
                       MergeKind(reading.strSerial, HistoryKind::Daily, std::move(daily), counts, strWhy) &&
                       MergeKind(reading.strSerial, HistoryKind::Monthly, std::move(monthly), counts, strWhy) &&
                       MergeKind(reading.strSerial, HistoryKind::Events, EventRows(reading.Events, reading, rejected),
                                 counts, strWhy) &&
                       m_pStore->InsertRejected(rejected, strWhy) && m_pStore->Commit(strWhy);
    if (!bDone)
    {
        m_pStore->Rollback();
        // A clash message is returned as CheckPlace wrote it, while store errors are wrapped in
        // kWriteFailed.
        strError = bClash ? strWhy : Failed(hist::kWriteFailed, strWhy);
        return false;
    }
    // result is set only on commit, so after a failure it stays all zero.
    counts.nRejected = static_cast<int>(rejected.size());
    result = counts;
    return true;
}

bool CStoredHistory::Merge(const HistoryReading& reading, HistoryMergeResult& result, std::string& strError)
{
    result = HistoryMergeResult{};
    // An unusable serial is refused before the store is touched.
    if (!UsableSerial(reading.strSerial))
    {
        strError = hist::kNoSerial;
        return false;
    }
    if (MergeOnce(reading, result, strError))
        return true;
    // The server went away in the middle: nothing of the transaction stayed, so the
    // whole reading goes once more on a new connection.
    return m_pStore->ConnectionLost() && MergeOnce(reading, result, strError);
}

bool CStoredHistory::QueryArchive(const std::string& strSerial, HistoryKind kind, const DeviceStamp& from,
                                  const DeviceStamp& to, std::vector<ArchiveRecord>& records, std::string& strError)
{
    records.clear();
    int64_t nFrom = 0, nTo = 0;
    // Covers whole days or months. For example, a daily query for 5..7 March 2024 loads keys
    // 20240305000000..20240307999999.
    ArchiveKeyRange(kind, from, to, nFrom, nTo);
    std::vector<StoredRecord> rows;
    std::string strWhy;
    if (!m_pStore->Load(strSerial, kind, nFrom, nTo, rows, strWhy))
    {
        strError = Failed(hist::kReadFailed, strWhy);
        return false;
    }
    records.reserve(rows.size());
    for (const StoredRecord& row : rows)
    {
        ArchiveRecord rec{};
        if (!FromBytes(row.strBytes, rec))
        {
            // One damaged row fails the query and empties records, so callers never get a partial
            // period.
            strError = Failed(hist::kReadFailed, DamagedRow(strSerial, row.nKey));
            records.clear();
            return false;
        }
        records.push_back(rec);
    }
    return true;
}

bool CStoredHistory::QueryEvents(const std::string& strSerial, const DeviceDateTime& from, const DeviceDateTime& to,
                                 std::vector<EventRecord>& records, std::string& strError)
{
    records.clear();
    std::vector<StoredRecord> rows;
    std::string strWhy;
    // Both ends are inclusive, to the second.
    if (!m_pStore->Load(strSerial, HistoryKind::Events, DateTimeKey(from), DateTimeKey(to), rows, strWhy))
    {
        strError = Failed(hist::kReadFailed, strWhy);
        return false;
    }
    for (const StoredRecord& row : rows)
    {
        EventRecord ev{};
        if (!FromBytes(row.strBytes, ev))
        {
            strError = Failed(hist::kReadFailed, DamagedRow(strSerial, row.nKey));
            records.clear();
            return false;
        }
        records.push_back(ev);
    }
    return true;
}

bool CStoredHistory::QueryReadings(const std::string& strSerial, const DeviceDateTime& from, const DeviceDateTime& to,
                                   std::vector<HistoryReadingRow>& rows, std::string& strError)
{
    rows.clear();
    std::vector<StoredRecord> stored;
    std::string strWhy;
    if (!m_pStore->Load(strSerial, HistoryKind::Readings, DateTimeKey(from), DateTimeKey(to), stored, strWhy))
    {
        strError = Failed(hist::kReadFailed, strWhy);
        return false;
    }
    for (const StoredRecord& row : stored)
    {
        HistoryReadingRow out;
        // A wrong byte count is the only damage detected. The node and device come from the row,
        // not from the bytes.
        if (!ReadingRowFrom(row, out))
        {
            strError = Failed(hist::kReadFailed, DamagedRow(strSerial, row.nKey));
            rows.clear();
            return false;
        }
        rows.push_back(std::move(out));
    }
    return true;
}

bool CStoredHistory::QueryConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                                    std::string& strError)
{
    std::string strWhy;
    if (m_pStore->LoadConflicts(strSerial, conflicts, strWhy))
        return true;
    strError = Failed(hist::kReadFailed, strWhy);
    return false;
}

bool CStoredHistory::FindSerials(const std::string& strNode, const std::string& strDevice,
                                 std::vector<std::string>& serials, std::string& strError)
{
    std::string strWhy;
    // serials is passed straight to the store, and only the error text is changed here.
    if (m_pStore->FindSerials(strNode, strDevice, serials, strWhy))
        return true;
    strError = Failed(hist::kReadFailed, strWhy);
    return false;
}

bool CStoredHistory::ListSerials(std::vector<std::string>& serials, std::string& strError)
{
    std::string strWhy;
    if (m_pStore->ListSerials(serials, strWhy))
        return true;
    strError = Failed(hist::kReadFailed, strWhy);
    return false;
}

bool CStoredHistory::BeginSnapshot(std::string& strError)
{
    std::string strWhy;
    // The snapshot is a read transaction that EndSnapshot ends by rolling back, so nothing is
    // written in it.
    if (m_pStore->EnsureOpen(strWhy) && m_pStore->BeginRead(strWhy))
        return true;
    strError = Failed(hist::kReadFailed, strWhy);
    return false;
}

void CStoredHistory::EndSnapshot()
{
    m_pStore->Rollback();
}

bool CStoredHistory::QueryRejected(const std::string& strSerial, std::vector<HistoryRejected>& rejected,
                                   std::string& strError)
{
    std::string strWhy;
    if (m_pStore->LoadRejected(strSerial, rejected, strWhy))
        return true;
    strError = Failed(hist::kReadFailed, strWhy);
    return false;
}

bool CStoredHistory::RecordRuns(const std::vector<HistoryRun>& runs, std::string& strError)
{
    std::string strWhy;
    // No runs means no store call at all. After a failure from a lost connection, the store is
    // reopened and the same runs are inserted once more.
    if (runs.empty() || (m_pStore->EnsureOpen(strWhy) && (m_pStore->InsertRuns(runs, strWhy) ||
                                                          (m_pStore->ConnectionLost() && m_pStore->EnsureOpen(strWhy) &&
                                                           m_pStore->InsertRuns(runs, strWhy)))))
        return true;
    strError = Failed(hist::kWriteFailed, strWhy);
    return false;
}

bool CStoredHistory::QueryRuns(int64_t nSince, bool bFailedOnly, std::vector<HistoryRun>& runs, std::string& strError)
{
    std::string strWhy;
    if (m_pStore->LoadRuns(nSince, bFailedOnly, runs, strWhy))
        return true;
    strError = Failed(hist::kReadFailed, strWhy);
    return false;
}
