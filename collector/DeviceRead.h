#pragma once
// One reading of one device over a line's session: connect, the archive (only what is
// new since the earlier reading when the corrector's rings continue it, else whole) and
// the current values. The requests it sent and whether the line dropped are summed over
// its operations.

#include "collector/BatchOptions.h"
#include "collector/CollectPlan.h"
#include "collector/DeviceResult.h"
#include "device/DeviceRecords.h"
#include "session/Outcome.h"
#include "session/SessionOp.h"

class CSession;

class CDeviceRead
{
public:
    CDeviceRead(CSession& session, const BatchOptions& options) : m_Session(session), m_Options(options) {}

    // pOld: the earlier reading to go on from; pEarlier: the earlier archive, whether or
    // not the run goes on from it (with --full it does not). False with result.strError.
    bool Read(const CollectDevice& dev, const CorrectorImage* pOld, const CorrectorImage* pEarlier,
              DeviceResult& result);

    // Requests sent since the last ResetRequests.
    int Requests() const { return m_nRequests; }
    void ResetRequests() { m_nRequests = 0; }
    // The line was reported gone during the last Read.
    bool LineDropped() const { return m_bDropped; }

private:
    bool ReadArchive(const CorrectorImage* pOld, const CorrectorImage* pEarlier, const CorrectorImage& connected,
                     DeviceResult& result);
    Outcome Run(LinkOp op);

    CSession& m_Session;
    const BatchOptions& m_Options;
    int m_nRequests = 0;
    bool m_bDropped = false;
};
