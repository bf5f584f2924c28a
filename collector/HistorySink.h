#pragma once
// The history a kvelmar-batch run merges its readings into: opened once, shared by the
// line workers of --all (one merge at a time), with the run's totals.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "history/History.h"

class CHistorySink
{
public:
    // False with the reason in strError when the history cannot be opened.
    bool Open(const std::string& strLocation, std::string& strError);
    bool IsOpen() const { return m_pHistory != nullptr; }
    const std::string& Location() const { return m_strShown; }

    // The reading in the image, in one transaction; false with the reason in strError.
    // A corrector without a serial number to keep it under is merged nowhere: true with
    // bNoSerial set, its files are written as without a history.
    bool Merge(const CorrectorImage& image, const std::string& strNode, const std::string& strDevice,
               HistoryMergeResult& result, bool& bNoSerial, std::string& strError);
    // One device's outcome of the run, kept with others and written some at a time (a
    // transaction each, not one per device); false with the reason in strError when a
    // write failed.
    bool KeepRun(const HistoryRun& run, std::string& strError);
    // Writes what is still kept back.
    bool FlushRuns(std::string& strError);

    int NewRecords() const;
    int Conflicts() const;

private:
    mutable std::mutex m_Lock;
    std::unique_ptr<IHistory> m_pHistory;
    std::string m_strShown;
    int m_nNew = 0;
    int m_nConflicts = 0;
    std::vector<HistoryRun> m_Runs;
};
