#pragma once
// What the link needs from the window that owns it. Everything the core says to the
// user goes through here, so tests can read every caption, icon and text.

#include <string>

#include "link/LinkOp.h"
#include "platform/MessageHost.h"
#include "reports/ReportDlgData.h"
#include "session/Outcome.h"
#include "session/SessionSettings.h"

struct CorrectorImage;
struct CurrentValues;
class CNodeList;

class ILinkHost : public IMessageHost
{
public:
    // Arms one-shot timer id (50..59) on the UI thread; coalesced per id; any thread.
    virtual void ArmTimer(TimerId timer) = 0;
    // Synchronous hand-over to the UI thread to refresh an open menu (worker only).
    virtual void RefreshOpenMenu() = 0;
    // Append one text to the exchange monitor (any thread). Only called when HasMonitor().
    virtual void LogAppend(const std::string& strText) = 0;
    virtual bool HasMonitor() const = 0;
    // The main window exists and has not started to close.
    virtual bool IsWindowReady() const = 0;
    // A stop releases a worker that waits for a message box: the box answers IDCANCEL.
    // It also releases a pending RefreshOpenMenu. Only calls pending at that moment are
    // released; the link repeats it for as long as it waits for the worker to end.
    virtual void CancelPendingMessages() = 0;

    // On the worker once the archive has been read whole into the image.
    virtual void ArchiveReadDone() {}
    // On the worker once current values have been read and their page is wanted (the
    // poll plan's report flag): the host builds the page from a copy of the image.
    virtual void CurrentRead() {}
    // On the worker at the end of every operation, before the link is idle again: the
    // outcome as the link knows it; a host may add the reason it was told.
    virtual void OperationEnded(Outcome& outcome) { (void)outcome; }

protected:
    ~ILinkHost() = default;
};
