#include "history/StoredHistory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "history/HistoryKeys.h"
#include "history/HistoryTexts.h"

namespace {

template <typename T>
std::string BytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

template <typename T>
bool FromBytes(const std::string& strBytes, T& value)
{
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

std::vector<StoredRecord> ArchiveRows(const std::vector<ArchiveRecord>& records)
{
    std::vector<StoredRecord> rows;
    rows.reserve(records.size());
    for (const ArchiveRecord& rec : records)
        rows.push_back(StoredRecord{StampKey(rec.Stamp), 0, 0, BytesOf(rec), {}, {}});
    return rows;
}

// An event is what happened at a second: another event of the same second is another
// record, not a conflict. The same event twice in one second is told apart by its
// place among its equals in the ring.
int64_t EventSeq(const EventRecord& ev, int nNth)
{
    return (int64_t{ev.AlarmEvents} << 24) | (int64_t{ev.ServiceEvents} << 16) | nNth;
}

std::vector<StoredRecord> EventRows(const std::vector<EventRecord>& events)
{
    std::vector<StoredRecord> rows;
    rows.reserve(events.size());
    std::map<std::pair<int64_t, int64_t>, int> nth;
    std::map<int64_t, int> order;
    for (const EventRecord& ev : events)
    {
        const int64_t nKey = DateTimeKey(ev.Stamp);
        int& n = nth[{nKey, EventSeq(ev, 0)}];
        rows.push_back(StoredRecord{nKey, EventSeq(ev, n), order[nKey]++, BytesOf(ev), {}, {}});
        ++n;
    }
    return rows;
}

std::string Failed(const char* pszFormat, const std::string& strWhy)
{
    std::string strText(pszFormat);
    const size_t nAt = strText.find("%s");
    if (nAt != std::string::npos)
        strText.replace(nAt, 2, strWhy);
    return strText;
}

} // namespace

CStoredHistory::CStoredHistory(std::unique_ptr<IHistoryStore> pStore) : m_pStore(std::move(pStore))
{
}

bool CStoredHistory::MergeKind(const std::string& strSerial, HistoryKind kind, std::vector<StoredRecord> offered,
                               HistoryMergeResult& result, std::string& strError)
{
    if (offered.empty())
        return true;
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
        const auto [it, bNew] = kept.emplace(std::make_pair(row.nKey, row.nSeq), row.strBytes);
        if (bNew)
        {
            ++result.nNew;
            fresh.push_back(std::move(row));
        }
        else if (it->second == row.strBytes)
            ++result.nSame;
        else
        {
            ++result.nConflicts;
            conflicts.push_back(StoredConflict{row.nKey, row.nSeq, it->second, std::move(row.strBytes)});
        }
    }
    return m_pStore->Insert(strSerial, kind, fresh, strError) &&
           m_pStore->InsertConflicts(strSerial, kind, conflicts, strError);
}

bool CStoredHistory::Merge(const HistoryReading& reading, HistoryMergeResult& result, std::string& strError)
{
    result = HistoryMergeResult{};
    if (reading.strSerial.empty())
    {
        strError = hist::kNoSerial;
        return false;
    }
    std::string strWhy;
    if (!m_pStore->Begin(reading.strSerial, strWhy))
    {
        strError = Failed(hist::kWriteFailed, strWhy);
        return false;
    }
    HistoryMergeResult counts;
    StoredRecord self{DateTimeKey(reading.Tech.Clock), 0, 0, ReadingBytes(reading), reading.strNode, reading.strDevice};
    const bool bDone =
        MergeKind(reading.strSerial, HistoryKind::Readings, {std::move(self)}, counts, strWhy) &&
        MergeKind(reading.strSerial, HistoryKind::Daily, ArchiveRows(reading.Daily), counts, strWhy) &&
        MergeKind(reading.strSerial, HistoryKind::Monthly, ArchiveRows(reading.Monthly), counts, strWhy) &&
        MergeKind(reading.strSerial, HistoryKind::Events, EventRows(reading.Events), counts, strWhy) &&
        m_pStore->Commit(strWhy);
    if (!bDone)
    {
        m_pStore->Rollback();
        strError = Failed(hist::kWriteFailed, strWhy);
        return false;
    }
    result = counts;
    return true;
}

bool CStoredHistory::QueryArchive(const std::string& strSerial, HistoryKind kind, const DeviceStamp& from,
                                  const DeviceStamp& to, std::vector<ArchiveRecord>& records, std::string& strError)
{
    records.clear();
    int64_t nFrom = 0, nTo = 0;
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
        if (FromBytes(row.strBytes, rec))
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
    if (!m_pStore->Load(strSerial, HistoryKind::Events, DateTimeKey(from), DateTimeKey(to), rows, strWhy))
    {
        strError = Failed(hist::kReadFailed, strWhy);
        return false;
    }
    for (const StoredRecord& row : rows)
    {
        EventRecord ev{};
        if (FromBytes(row.strBytes, ev))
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
        if (ReadingRowFrom(row, out))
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
