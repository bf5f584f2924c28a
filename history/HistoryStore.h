#pragma once
// What a history back end does: the rows and the transaction, nothing of the merge
// rules (CStoredHistory holds those, the same for every back end). Only the back ends
// know SQL.

#include <cstdint>
#include <string>
#include <vector>

#include "history/History.h"

// One stored row. nSeq tells apart records of one stamp that are not the same record
// (events of one second); it is 0 for daily, monthly and readings.
struct StoredRecord
{
    int64_t nKey = 0;
    int64_t nSeq = 0;
    int64_t nOrder = 0; // place among the records of its stamp when first stored
    std::string strBytes;
    std::string strNode; // readings only
    std::string strDevice;
};

struct StoredConflict
{
    int64_t nKey = 0;
    int64_t nSeq = 0;
    std::string strKept;
    std::string strOffered;
};

// A place a corrector's readings were stored from.
struct StoredPlace
{
    std::string strNode;
    std::string strDevice;
    int64_t nLastKey = 0; // the corrector's clock at the last reading there, as a key
};

class IHistoryStore
{
public:
    virtual ~IHistoryStore() = default;

    // Before a transaction: true when the connection is usable, opened again if it was
    // lost. A back end without a connection to lose has nothing to do.
    virtual bool EnsureOpen(std::string&) { return true; }
    // After a failure: true when it came from a connection that is gone, so the same
    // work may be tried once more on a new one.
    virtual bool ConnectionLost() const { return false; }

    // A transaction of queries only, all seeing the same state; Rollback ends it.
    virtual bool BeginRead(std::string& strError) = 0;
    // A write transaction in which no other writer merges a reading of this serial.
    virtual bool Begin(const std::string& strSerial, std::string& strError) = 0;
    virtual bool Commit(std::string& strError) = 0;
    virtual void Rollback() = 0;

    // Rows of one kind with nKeyFrom <= key <= nKeyTo, ordered by key, order and seq.
    virtual bool Load(const std::string& strSerial, HistoryKind kind, int64_t nKeyFrom, int64_t nKeyTo,
                      std::vector<StoredRecord>& rows, std::string& strError) = 0;
    virtual bool Insert(const std::string& strSerial, HistoryKind kind, const std::vector<StoredRecord>& rows,
                        std::string& strError) = 0;
    // A conflict already kept (same key, seq and offered bytes) is not kept twice.
    virtual bool InsertConflicts(const std::string& strSerial, HistoryKind kind,
                                 const std::vector<StoredConflict>& conflicts, std::string& strError) = 0;
    // Every serial's when strSerial is empty.
    virtual bool LoadConflicts(const std::string& strSerial, std::vector<HistoryConflict>& conflicts,
                               std::string& strError) = 0;
    // A record already kept apart (same kind and bytes) is not kept twice.
    virtual bool InsertRejected(const std::vector<HistoryRejected>& rejected, std::string& strError) = 0;
    virtual bool LoadRejected(const std::string& strSerial, std::vector<HistoryRejected>& rejected,
                              std::string& strError) = 0;
    // The place of this serial's reading with the latest clock among those read at a
    // place; none (empty) when never.
    virtual bool LoadLastPlace(const std::string& strSerial, std::vector<StoredPlace>& places,
                               std::string& strError) = 0;
    // All in one transaction of their own.
    virtual bool InsertRuns(const std::vector<HistoryRun>& runs, std::string& strError) = 0;
    virtual bool LoadRuns(int64_t nSince, bool bFailedOnly, std::vector<HistoryRun>& runs, std::string& strError) = 0;
    virtual bool FindSerials(const std::string& strNode, const std::string& strDevice,
                             std::vector<std::string>& serials, std::string& strError) = 0;
    virtual bool ListSerials(std::vector<std::string>& serials, std::string& strError) = 0;
};
