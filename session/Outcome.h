#pragma once
// How an operation of the session ended: what code reads to learn what happened. The
// status texts the operator sees stay the session's state; nothing compares them.

#include <string>

#include "session/SessionOp.h"

enum class OutcomeStatus
{
    Done,          // the operation did what it was asked
    DoneBroadcast, // done, but it wrote to address 0, which nobody confirms
    Failed,        // it did not; strReason says why
    Stopped,       // a stop was asked for before it ended
    NotStarted,    // another operation was running, or the worker could not start
};

struct Outcome
{
    int nOperation = opConnect;
    OutcomeStatus status = OutcomeStatus::NotStarted;
    // Why it failed, as the operator was told (UTF-8); empty when done.
    std::string strReason;
    int nRecords = 0;          // archive records read (a reading of the archive)
    int nMisplaced = 0;        // of them, dated out of their ring's order, kept as read
    int nRequests = 0;         // requests sent on the line during the operation
    bool bLineDropped = false; // the channel reported the line gone

    bool Ok() const { return status == OutcomeStatus::Done || status == OutcomeStatus::DoneBroadcast; }
};
