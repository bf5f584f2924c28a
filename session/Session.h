#pragma once
// The program's one connection to a corrector, owned by the window, by each line of the
// collector and by the tests. It runs one operation at a time on a worker thread of its
// own, says what happens through ISessionEvents, and ends every operation in an Outcome.
//
// Threads: the owner's thread configures, aims, starts and stops. Start never waits on
// the owner's thread; Run waits for the operation's end and is for owners with no UI
// thread (the collector, tests). Snapshot, LastOutcome, SetParams and CopyImage are safe
// from any thread.

#include <functional>
#include <memory>
#include <string>

#include "device/DeviceRecords.h"
#include "session/Outcome.h"
#include "session/SessionEvents.h"
#include "session/SessionSettings.h"
#include "session/SessionState.h"

class IProfile;
class CSessionCore;

class CSession
{
public:
    CSession(ISessionEvents& events, IProfile& profile);
    // Stops a running operation and waits for its worker to end.
    ~CSession();

    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // --- while no operation runs ------------------------------------------------
    // Reads the settings the profile keeps and binds the transport; false (said) when
    // the transport cannot be bound.
    bool LoadSettings();
    // The same; on failure strReason holds what the operator was told (UTF-8).
    bool LoadSettings(std::string& strReason);
    SessionSettings Settings() const;
    // Takes the settings whole (the channel's brought into range). The program parameters
    // apply at once; while an operation runs, the rest waits for the next one to start
    // (Settings() says them meanwhile), so nothing waits here. bStore: the channel's
    // settings (with the device paths that changed), the program parameters, the poll
    // choice and the remote modem's init string are kept in the profile too.
    void Configure(const SessionSettings& settings, bool bStore = false);
    // Which corrector the next operations reach.
    void Aim(const SessionTarget& target);

    // --- operations -----------------------------------------------------------------
    // Starts op on the worker and returns at once; false when it could not be started. A
    // running operation is asked to stop, gently first, and op begins once it has ended.
    bool Start(LinkOp op);
    // The same; prepare changes the image (what a write sends) on the worker, after the
    // running operation has ended and before op begins. It runs after this returns: it
    // must hold what it writes by value.
    bool Start(LinkOp op, const std::function<void(CorrectorImage&)>& prepare);
    // Starts the state reading for a menu being opened: the worker refreshes the open
    // menu before and after it (ISessionEvents::RefreshOpenMenu).
    bool StartMenuStateRead();
    // Runs op to its end and says how it ended.
    Outcome Run(LinkOp op);
    // Asks the running operation to stop and breaks its request. A line that was still
    // being connected is closed too, once the worker has let go of it (its request is
    // broken, so that is a moment); a modem call that stands is ended only if the owner
    // says yes (ISessionEvents::Ask).
    void Stop();
    // Ends the running operation, then closes the channel.
    void Disconnect();

    // --- any thread -------------------------------------------------------------------
    SessionState Snapshot() const;
    // How the last operation ended; NotStarted before the first.
    Outcome LastOutcome() const;
    // The program parameters may change while a reading runs (its next step reads them).
    // bStore (the owner's thread): kept in the profile too.
    void SetParams(const ProgramParams& params, bool bStore = false);
    CorrectorImage CopyImage() const;
    // Only while no operation runs.
    void SetImage(const CorrectorImage& image);
    void UpdateImage(const std::function<void(CorrectorImage&)>& change);

private:
    std::unique_ptr<CSessionCore> m_pCore;
};
