#pragma once
// How the reading of one device of a collection run ended: its line of the summary, its
// line on the console and its run in the history are made of this.

#include <cstdint>
#include <string>

struct DeviceResult
{
    bool bOk = false;
    std::string strError;
    int nRecords = 0;
    int nRequests = 0;
    double dSeconds = 0.0;
    std::string strArchive = "none"; // full | new | none
    std::string strReason;           // why the whole archive was read
    // What the reading kept as read though it looked wrong (records dated out of place).
    std::string strNote;
    // The earlier data file holds records the new one may not: it is kept beside it.
    bool bKeepEarlier = false;
    // A reading without the archive that carries the earlier one on.
    bool bCarriesEarlier = false;
    // What the history kept of it, for the runs it keeps.
    int64_t nStarted = 0;
    std::string strSerial;
    int nNew = 0;
    int nMisplaced = 0;
    int nRejected = 0;
    int nConflicts = 0;
    bool bClockOffset = false;
    int64_t nClockOffset = 0;
};

inline void AddNote(DeviceResult& result, const std::string& strNote)
{
    result.strNote = result.strNote.empty() ? strNote : result.strNote + "; " + strNote;
}

// The reason and the note together, as the summary and the history say them.
inline std::string ReasonAndNote(const DeviceResult& result)
{
    return result.strReason.empty() || result.strNote.empty() ? result.strReason + result.strNote
                                                              : result.strReason + "; " + result.strNote;
}
