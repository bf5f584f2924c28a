/*
 * Wraps one history opened for a batch run, so parallel line workers merge one at a time under a
 * single mutex while totals of new records and conflicts accumulate. Open must succeed before
 * Merge, KeepRun or FlushRuns are called. Runs kept by KeepRun are written in batches, and
 * FlushRuns writes the remainder at the end.
 */
#include "collector/HistorySink.h"

bool CHistorySink::Open(const std::string& strLocation, std::string& strError)
{
    // The shown location is set even when opening fails, so it can name the history in the error.
    m_pHistory = OpenHistory(strLocation, strError);
    m_strShown = ShownHistoryLocation(strLocation);
    return m_pHistory != nullptr;
}

bool CHistorySink::Merge(const CorrectorImage& image, const std::string& strNode, const std::string& strDevice,
                         HistoryMergeResult& result, bool& bNoSerial, std::string& strError)
{
    const HistoryReading reading = ReadingFromImage(image, strNode, strDevice);
    result = HistoryMergeResult{};
    // The serial is checked before taking the lock. Without a usable one, the result stays zeroed,
    // the totals stay unchanged and the call succeeds.
    bNoSerial = !UsableSerial(reading.strSerial);
    if (bNoSerial)
        return true;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_pHistory->Merge(reading, result, strError))
        return false;
    m_nNew += result.nNew;
    m_nConflicts += result.nConflicts;
    return true;
}

bool CHistorySink::KeepRun(const HistoryRun& run, std::string& strError)
{
    // The 64th kept run writes all 64 in one call. The swap empties m_Runs before the write,
    // whatever its result.
    constexpr size_t kRunsAtOnce = 64;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Runs.push_back(run);
    if (m_Runs.size() < kRunsAtOnce)
        return true;
    std::vector<HistoryRun> runs;
    runs.swap(m_Runs);
    return m_pHistory->RecordRuns(runs, strError);
}

bool CHistorySink::FlushRuns(std::string& strError)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<HistoryRun> runs;
    runs.swap(m_Runs);
    return m_pHistory->RecordRuns(runs, strError);
}

int CHistorySink::NewRecords() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nNew;
}

int CHistorySink::Conflicts() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nConflicts;
}
