/*
 * Implements IHistory over an IHistoryStore that it takes in and owns, so every query, run and
 * snapshot call has one back end. The merge path is split into private steps that take the stored
 * rows as input and report into a shared HistoryMergeResult.
 */
#pragma once
// The merge rules over any back end: what is new, what is already there, what is a
// conflict. The back end only stores and loads rows.

#include <memory>

#include "history/History.h"
#include "history/HistoryStore.h"

class CStoredHistory : public IHistory
{
public:
    // Takes sole ownership of the store; the store lives exactly as long as this object.
    explicit CStoredHistory(std::unique_ptr<IHistoryStore> pStore);

    bool Merge(const HistoryReading& reading, HistoryMergeResult& result, std::string& strError) override;
    bool QueryArchive(const std::string& strSerial, HistoryKind kind, const DeviceStamp& from, const DeviceStamp& to,
                      std::vector<ArchiveRecord>& records, std::string& strError) override;
    bool QueryEvents(const std::string& strSerial, const DeviceDateTime& from, const DeviceDateTime& to,
                     std::vector<EventRecord>& records, std::string& strError) override;
    bool QueryReadings(const std::string& strSerial, const DeviceDateTime& from, const DeviceDateTime& to,
                       std::vector<HistoryReadingRow>& rows, std::string& strError) override;
    bool QueryConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                        std::string& strError) override;
    bool FindSerials(const std::string& strNode, const std::string& strDevice, std::vector<std::string>& serials,
                     std::string& strError) override;
    bool ListSerials(std::vector<std::string>& serials, std::string& strError) override;
    bool QueryRejected(const std::string& strSerial, std::vector<HistoryRejected>& rejected,
                       std::string& strError) override;
    bool BeginSnapshot(std::string& strError) override;
    void EndSnapshot() override;
    bool RecordRuns(const std::vector<HistoryRun>& runs, std::string& strError) override;
    bool QueryRuns(int64_t nSince, bool bFailedOnly, std::vector<HistoryRun>& runs, std::string& strError) override;

private:
    bool MergeOnce(const HistoryReading& reading, HistoryMergeResult& result, std::string& strError);
    // Reports a clash in bClash apart from its return value, so a caller must check both: a false
    // return is a failure with strError set, while a clash is an outcome.
    bool CheckPlace(const HistoryReading& reading, const std::vector<StoredRecord>& self,
                    const std::vector<StoredRecord>& daily, const std::vector<StoredRecord>& monthly,
                    HistoryMergeResult& result, std::string& strError, bool& bClash);
    // True in bDisagree when a date both the offered rows and the stored ones hold has
    // other bytes in its first record.
    bool DatesDisagree(const std::string& strSerial, HistoryKind kind, const std::vector<StoredRecord>& offered,
                       bool& bDisagree, std::string& strError);
    // Takes the offered rows by value, so it can sort or trim its own copy without touching the
    // caller's vector.
    bool MergeKind(const std::string& strSerial, HistoryKind kind, std::vector<StoredRecord> offered,
                   HistoryMergeResult& result, std::string& strError);

    // The one back end, owned through unique_ptr and destroyed with this object.
    std::unique_ptr<IHistoryStore> m_pStore;
};
