#include "collector/DeviceRead.h"

#include <ctime>
#include <string>

#include "collector/BatchTexts.h"
#include "collector/CollectTexts.h"
#include "collector/IncrementalRead.h"
#include "history/History.h"
#include "platform/FormatText.h"
#include "reports/ReportPieces.h"
#include "session/Session.h"

namespace {

// The corrector's clock (local time) minus ours, in seconds.
int64_t ClockOffset(const DeviceDateTime& clock, std::time_t nNow)
{
    std::tm tm{};
    tm.tm_year = 100 + clock.Stamp.Year;
    tm.tm_mon = clock.Stamp.Month - 1;
    tm.tm_mday = clock.Stamp.Day;
    tm.tm_hour = clock.Stamp.Hour;
    tm.tm_min = clock.Minute;
    tm.tm_sec = clock.Second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm)) - static_cast<int64_t>(nNow);
}

std::string FailureText(const Outcome& outcome, const char* pszFallback)
{
    return outcome.strReason.empty() ? std::string(pszFallback) : outcome.strReason;
}

} // namespace

Outcome CDeviceRead::Run(LinkOp op)
{
    Outcome outcome = m_Session.Run(op);
    m_nRequests += outcome.nRequests;
    m_bDropped = m_bDropped || outcome.bLineDropped;
    return outcome;
}

bool CDeviceRead::Read(const CollectDevice& dev, const CorrectorImage* pOld, const CorrectorImage* pEarlier,
                       DeviceResult& result)
{
    m_bDropped = false;
    SessionSettings settings = m_Session.Settings();
    if (dev.nCommNum > 0)
        settings.channel.nCommNum = dev.nCommNum;
    settings.params.bReadArchive = 0;
    m_Session.Configure(settings);
    // A fresh channel for every device; a modem still connected to the same node is
    // used again by the connect itself, so the devices of a node share one call.
    SessionTarget target;
    target.bFromBase = true;
    target.node = dev.node;
    target.device = dev.device;
    target.bNewChannel = true;
    m_Session.Aim(target);
    const Outcome connected = Run(opConnect);
    const CorrectorImage image = m_Session.CopyImage();
    if (!connected.Ok() || !m_Session.Snapshot().bDeviceConnected || !image.m_bConnected)
    {
        result.strError = FailureText(connected, batch_text::kConnectFailed);
        return false;
    }
    result.strSerial = SerialText(image.m_Tech);
    result.bClockOffset = ValidDateTime(image.m_Tech.Clock);
    if (result.bClockOffset)
        result.nClockOffset = ClockOffset(image.m_Tech.Clock, std::time(nullptr));

    if (m_Options.bNoArchive)
    {
        // The archive of the earlier reading stays in the data file, with the clock and
        // index words it was read at, so a later run still reads only what is new since
        // then. An archive that cannot go on is kept aside, not dropped.
        result.strReason.clear();
        if (pEarlier && ContinuityBreak(*pEarlier, image).empty())
        {
            m_Session.UpdateImage([&](CorrectorImage& now) { TakeEarlierArchive(*pEarlier, now); });
            result.bCarriesEarlier = true;
        }
        else
            result.bKeepEarlier = result.bKeepEarlier || pEarlier != nullptr;
    }
    else if (!ReadArchive(pOld, pEarlier, image, result))
        return false;

    settings = m_Session.Settings();
    settings.poll = PollSettings{1, -1}; // one reading, no page: the files are written after
    settings.bCurrentReport = false;
    m_Session.Configure(settings);
    const Outcome current = Run(opReadCurrent);
    if (!current.Ok() || !m_Session.CopyImage().m_bCurrentRead)
    {
        result.strError = FailureText(current, batch_text::kCurrentFailed);
        return false;
    }
    return true;
}

// connected: the image as the connect left it.
bool CDeviceRead::ReadArchive(const CorrectorImage* pOld, const CorrectorImage* pEarlier,
                              const CorrectorImage& connected, DeviceResult& result)
{
    bool bNewOnly = false;
    if (pOld)
    {
        result.strReason = ContinuityBreak(*pOld, connected);
        bNewOnly = result.strReason.empty();
        result.bKeepEarlier = !bNewOnly;
        if (bNewOnly)
            m_Session.UpdateImage([&](CorrectorImage& now) { TakeEarlierArchive(*pOld, now, true); });
    }
    Outcome outcome = Run(opReadArchive);
    if (!outcome.Ok())
    {
        result.strError = FailureText(outcome, collect_text::kArchiveFailed);
        return false;
    }
    result.nRecords = outcome.nRecords;
    if (bNewOnly)
    {
        // The index words said "only what is new"; the last record read before, read
        // again, must say so too.
        result.strReason = RecordsMovedOn(*pOld, m_Session.CopyImage(), true);
        if (!result.strReason.empty())
        {
            bNewOnly = false;
            result.bKeepEarlier = true;
            m_Session.UpdateImage(ForgetArchive);
            outcome = Run(opReadArchive);
            if (!outcome.Ok())
            {
                result.strError = FailureText(outcome, collect_text::kArchiveFailed);
                return false;
            }
            result.nRecords += outcome.nRecords;
        }
    }
    else if (pEarlier && !result.bKeepEarlier)
    {
        // Read in full on request: the earlier file goes unless the corrector still
        // holds its records.
        const CorrectorImage image = m_Session.CopyImage();
        result.bKeepEarlier = SerialText(pEarlier->m_Tech) != SerialText(image.m_Tech) ||
                              !RecordsMovedOn(*pEarlier, image, false).empty();
    }
    result.nMisplaced = outcome.nMisplaced;
    if (outcome.nMisplaced > 0)
        result.strNote = FormatText(collect_text::kMisplacedNote, outcome.nMisplaced);
    result.strArchive = bNewOnly ? "new" : "full";
    return true;
}
