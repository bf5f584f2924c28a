#pragma once
// What a session tells the program that owns it. Calls come from the session's worker or
// the transport's thread unless said; an owner with a UI thread hands what it shows over
// to that thread and never lets the worker touch a widget.

#include <string>

#include "platform/MessageHost.h"
#include "session/Outcome.h"

// What changed in the state a Snapshot shows; an owner may coalesce them.
enum class SessionChange
{
    Busy, // an operation started or ended
    Status,
    NodeCaption,
    DeviceCaption,
    Progress,
    Phase,
    Received, // bytes came in on the line (the receive lamp)
    Sent,     // bytes went out (the send lamp)
};

class ISessionEvents
{
public:
    virtual void Changed(SessionChange change) = 0;
    // A line of the exchange log; sent only while WantsLog() says so.
    virtual bool WantsLog() const { return false; }
    virtual void LogLine(const std::string& strText) { (void)strText; }
    // A notice for the operator (a failure, an advice). The worker goes on when this
    // returns; the last notice of a failed operation is its outcome's reason too.
    virtual void Notice(const std::string& strText, const std::string& strCaption, MsgIcon icon) = 0;
    // A Yes/No question; true is yes. Where nobody can answer, the answer is no.
    virtual bool Ask(const std::string& strText, const std::string& strCaption)
    {
        (void)strText;
        (void)strCaption;
        return false;
    }
    // A stop releases a Notice or Ask still waiting for the operator: it returns at once
    // (Ask: no). Only calls pending at that moment are released. Any thread.
    virtual void CancelPending() {}
    // On the worker once the archive has been read whole into the image.
    virtual void ArchiveRead() {}
    // On the worker once current values have been read and their page is wanted
    // (SessionSettings::bCurrentReport).
    virtual void CurrentRead() {}
    // On the worker at the end of every operation, the image final and the session still
    // busy: a Run or a Snapshot after it returns sees the session idle.
    virtual void Ended(const Outcome& outcome) { (void)outcome; }
    // On the worker before a state reading the menu asked for, and after it: the owner
    // refreshes the open menu from a Snapshot (a synchronous hand-over).
    virtual void RefreshOpenMenu() {}
    // The owner is ready to be told anything (the window exists and is not closing).
    virtual bool IsReady() const { return true; }

protected:
    ~ISessionEvents() = default;
};
