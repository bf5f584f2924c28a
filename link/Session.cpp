/*
 * Sessions drive a corrector link through the owner's ISessionEvents. CSessionCore is the link's
 * host: messages, timer arms and log lines from the link become event calls. It also keeps the
 * last notice, which becomes the reason given for a failed outcome. Settings given while an
 * operation runs are held as pending, and the worker applies them through PrepareStep before the
 * next operation. Each start or load first forgets the old notice, so a reason always belongs to
 * the request that produced it.
 */
#include "session/Session.h"

#include <mutex>
#include <optional>
#include <thread>

#include "link/CorrectorLink.h"
#include "link/LinkHost.h"

// The link's host for a session: what the link says goes out through the owner's
// ISessionEvents; the link's dialogs do not exist here (the owner runs its own).
class CSessionCore final : public ILinkHost
{
public:
    // m_Link is declared last, so it is built after the events reference, lock and notice already
    // exist, even though it receives *this here.
    CSessionCore(ISessionEvents& events, IProfile& profile) : m_Events(events), m_Link(*this, profile) {}
    // The worker is stopped in the body, before any member is destroyed, because it may still call
    // back into this host.
    ~CSessionCore() { m_Link.StopWorker(true); }

    CSessionCore(const CSessionCore&) = delete;
    CSessionCore& operator=(const CSessionCore&) = delete;

    // --- ILinkHost ----------------------------------------------------------------
    int MessageBox(const std::string& strText, const std::string& strCaption, MsgIcon icon, MsgButtons buttons) override
    {
        // Yes/No questions go to Ask and are not kept as a notice. Every other message is kept,
        // passed on, and answered IDOK whatever buttons were asked for.
        if (buttons == MsgButtons::YesNo)
            return m_Events.Ask(strText, strCaption) ? IDYES : IDNO;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // Only the latest text survives; OperationEnded hands it on as the reason for a
            // failure.
            m_strLastNotice = strText;
        }
        m_Events.Notice(strText, strCaption, icon);
        return IDOK;
    }
    void ArmTimer(TimerId timer) override
    {
        // No timer runs here: each id fires its change event at once, and ids not listed are
        // ignored.
        switch (timer)
        {
        case TimerId::BusyLamp:
            m_Events.Changed(SessionChange::Busy);
            break;
        case TimerId::Status:
            m_Events.Changed(SessionChange::Status);
            break;
        case TimerId::NodeCaption:
            m_Events.Changed(SessionChange::NodeCaption);
            break;
        case TimerId::DeviceCaption:
            m_Events.Changed(SessionChange::DeviceCaption);
            break;
        case TimerId::Progress:
            m_Events.Changed(SessionChange::Progress);
            break;
        case TimerId::Phase:
            m_Events.Changed(SessionChange::Phase);
            break;
        case TimerId::ReceiveLamp:
            m_Events.Changed(SessionChange::Received);
            break;
        case TimerId::SendLamp:
            m_Events.Changed(SessionChange::Sent);
            break;
        default:
            break;
        }
    }
    void RefreshOpenMenu() override { m_Events.RefreshOpenMenu(); }
    void LogAppend(const std::string& strText) override { m_Events.LogLine(strText); }
    bool HasMonitor() const override { return m_Events.WantsLog(); }
    bool IsWindowReady() const override { return m_Events.IsReady(); }
    void CancelPendingMessages() override { m_Events.CancelPending(); }
    void ArchiveReadDone() override { m_Events.ArchiveRead(); }
    void CurrentRead() override { m_Events.CurrentRead(); }
    void OperationEnded(Outcome& outcome) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // A failed outcome takes the last notice as its reason, which may be empty. The notice
            // is cleared either way so the next operation does not inherit it.
            if (!outcome.Ok())
                outcome.strReason = m_strLastNotice;
            m_strLastNotice.clear();
        }
        m_Events.Ended(outcome);
    }

    // --- for CSession ----------------------------------------------------------------
    CCorrectorLink& Link() { return m_Link; }
    const CCorrectorLink& Link() const { return m_Link; }

    // Settings given while an operation ran: the next operation takes them, and until
    // then they are what Settings() says.
    std::optional<SessionSettings> TakePending()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::optional<SessionSettings> pending;
        // Swapping leaves m_Pending empty, so a set of pending settings is applied at most once.
        pending.swap(m_Pending);
        return pending;
    }
    std::optional<SessionSettings> Pending() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A copy is returned and the pending value stays, so Settings() can report it while the
        // next start still takes it.
        return m_Pending;
    }
    void SetPending(const SessionSettings& settings)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Pending = settings;
    }

    // Forgets what an earlier operation was told before a new one starts.
    void ForgetNotice()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_strLastNotice.clear();
    }
    std::string TakeNotice()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::string strNotice;
        strNotice.swap(m_strLastNotice);
        return strNotice;
    }

private:
    ISessionEvents& m_Events;
    mutable std::mutex m_Lock;
    std::string m_strLastNotice;              // under m_Lock
    std::optional<SessionSettings> m_Pending; // under m_Lock
    CCorrectorLink m_Link;                    // last: its worker uses the members above to its end
};

CSession::CSession(ISessionEvents& events, IProfile& profile) : m_pCore(std::make_unique<CSessionCore>(events, profile))
{
}

CSession::~CSession() = default;

bool CSession::LoadSettings()
{
    CCorrectorLink& link = m_pCore->Link();
    link.LoadSettings();
    // Once settings are loaded, the remote-init string the profile keeps becomes the link's
    // current one.
    link.SetRemoteInit(link.KeptRemoteInit());
    return link.HasTransport();
}

bool CSession::LoadSettings(std::string& strReason)
{
    m_pCore->ForgetNotice();
    const bool bBound = LoadSettings();
    // The reason is only filled when no transport was bound: it is the last notice since
    // ForgetNotice, or empty if there was none.
    strReason = bBound ? std::string() : m_pCore->TakeNotice();
    return bBound;
}

namespace {

// What Configure hands to the link; on the owner's thread while no operation runs, else
// on the worker before the next one begins.
void ApplySettings(CCorrectorLink& link, const SessionSettings& settings)
{
    link.SetChannel(settings.channel);
    link.SetPollPlan(settings.poll, settings.bCurrentReport ? 1 : 0);
    link.SetWriteArgs(settings.writeArgs);
    link.SetShowResetAdvice(settings.bShowResetAdvice);
    link.SetRemoteInit(settings.strRemoteInit);
}

} // namespace

SessionSettings CSession::Settings() const
{
    // Pending settings are returned as given, except that params and net address come from the
    // link, because SetParams and Aim change those at once.
    if (std::optional<SessionSettings> pending = m_pCore->Pending())
    {
        pending->params = m_pCore->Link().Params();
        pending->params.nNetAddress = m_pCore->Link().NetNum();
        return *pending;
    }
    const CCorrectorLink& link = m_pCore->Link();
    SessionSettings settings;
    settings.channel = link.Channel();
    settings.params = link.Params();
    settings.params.nNetAddress = link.NetNum();
    settings.poll = link.Poll();
    settings.bCurrentReport = link.CurrentReport() != 0;
    settings.writeArgs = link.WriteArgs();
    // Until one is chosen, the string the profile keeps.
    settings.strRemoteInit = link.RemoteInit().empty() ? link.KeptRemoteInit() : link.RemoteInit();
    settings.bShowResetAdvice = link.ShowsResetAdvice();
    // Device paths and poll choice come from what the profile keeps, not from the link's current
    // channel or poll.
    settings.channel.devicePaths = link.KeptDevicePaths(settings.channel.nCommNum);
    settings.pollChoice = link.KeptPoll();
    return settings;
}

void CSession::Configure(const SessionSettings& settings, bool bStore)
{
    CCorrectorLink& link = m_pCore->Link();
    // The program parameters may change under a running reading; the rest is read by
    // the running operation, so the next one takes it (nothing waits for this one).
    link.SetParams(settings.params);
    // While an operation runs, these settings replace any earlier pending set. When idle, a stale
    // pending set is dropped so the next start cannot overwrite these.
    if (link.IsRunning())
        m_pCore->SetPending(settings);
    else
    {
        m_pCore->TakePending();
        ApplySettings(link, settings);
    }
    // Storing happens whether the settings were applied now or left pending.
    if (!bStore)
        return;
    link.SaveChannelSettings(settings.channel);
    link.KeepDevicePaths(settings.channel.devicePaths);
    link.SaveProgramParams();
    link.KeepPoll(settings.pollChoice);
    link.KeepRemoteInit(settings.strRemoteInit);
}

void CSession::Aim(const SessionTarget& target)
{
    CCorrectorLink& link = m_pCore->Link();
    if (target.bFromBase)
        link.ApplyChosenDevice(target.node, target.device);
    else
        link.ChooseLine({target.line.nChannel, target.line.strIpAddress, target.line.nIpPort, target.line.strPhone,
                         target.line.strNode});
    // A negative number keeps the current address. Only the low byte is used, so 257 becomes 1.
    if (target.nNetNum >= 0)
        link.SetNetNum(static_cast<uint8_t>(target.nNetNum & 0xFF));
    link.RequireNewChannel(target.bNewChannel);
}

bool CSession::Start(LinkOp op)
{
    return Start(op, nullptr);
}

namespace {

// The step a start hands to the worker: the settings given while the last operation ran,
// and the change of the image the new one needs (the image is the worker's while it
// runs, so a poll ending cannot overwrite it).
std::function<void()> PrepareStep(CSessionCore& core, const std::function<void(CorrectorImage&)>& change)
{
    // core is captured by reference and change by value. The step runs on the worker, and the
    // core's destructor stops the worker first.
    return [&core, change] {
        if (std::optional<SessionSettings> pending = core.TakePending())
            ApplySettings(core.Link(), *pending);
        // An empty function, such as the nullptr that StartMenuStateRead passes, changes no image.
        if (change)
            core.Link().UpdateImage(change);
    };
}

} // namespace

bool CSession::Start(LinkOp op, const std::function<void(CorrectorImage&)>& prepare)
{
    // Old notices are cleared so that a failure reason comes from this operation only.
    m_pCore->ForgetNotice();
    return m_pCore->Link().StartOp(op, PrepareStep(*m_pCore, prepare)) != 0;
}

bool CSession::StartMenuStateRead()
{
    m_pCore->ForgetNotice();
    return m_pCore->Link().StartMenuStateRead(PrepareStep(*m_pCore, nullptr)) != 0;
}

Outcome CSession::Run(LinkOp op)
{
    CCorrectorLink& link = m_pCore->Link();
    // When the start is refused, the outcome returned is a default one tagged with the requested
    // op.
    if (!Start(op))
    {
        Outcome outcome;
        outcome.nOperation = op;
        return outcome;
    }
    // Only this thread starts operations: the last to end is the one started here.
    link.WaitIdle();
    return link.LastOutcome();
}

void CSession::Stop()
{
    m_pCore->Link().Stop();
}

void CSession::Disconnect()
{
    m_pCore->Link().Disconnect();
}

SessionState CSession::Snapshot() const
{
    const CCorrectorLink& link = m_pCore->Link();
    SessionState state;
    state.bRunning = link.IsRunning();
    // A stop request is only reported while an operation is running.
    state.bStopAsked = state.bRunning && link.IsStopAsked();
    state.bTransportBound = link.HasTransport();
    state.bHwConnected = link.IsHwConnected();
    state.bModemConnected = link.IsModemConnected();
    state.bNeedHwConnect = link.NeedHwConnect() != 0;
    state.bConnectDone = link.IsConnectDone();
    state.bDeviceConnected = link.IsDeviceConnected();
    state.bDeviceSelected = link.IsDeviceSelected();
    state.bArchiveRunsRefused = link.ArchiveRunsRefused();
    state.bStatusMenuPending = link.StatusMenuPending();
    state.nOperation = link.Operation();
    state.nNetNum = link.NetNum();
    state.strStatus = link.GetStatus();
    state.strProgress = link.GetProgress();
    state.strPhase = link.GetPhase();
    state.strLastEvent = link.GetLastEvent();
    state.strNodeCaption = link.GetNodeCaption();
    state.strDeviceCaption = link.GetDeviceCaption();
    const CCorrectorLink::LineChoice line = link.Line();
    state.line = {line.nChannel, line.strIpAddress, line.nIpPort, line.strPhone, line.strNode};
    state.chosenNode = link.ChosenNode();
    state.chosenDevice = link.ChosenDevice();
    state.params = link.Params();
    // The address from the parameters is replaced by the link's net number, as Settings() does.
    state.params.nNetAddress = state.nNetNum;
    return state;
}

Outcome CSession::LastOutcome() const
{
    return m_pCore->Link().LastOutcome();
}

void CSession::SetParams(const ProgramParams& params, bool bStore)
{
    m_pCore->Link().SetParams(params);
    if (bStore)
        m_pCore->Link().SaveProgramParams();
}

CorrectorImage CSession::CopyImage() const
{
    return m_pCore->Link().CopyImage();
}

void CSession::SetImage(const CorrectorImage& image)
{
    m_pCore->Link().SetImage(image);
}

void CSession::UpdateImage(const std::function<void(CorrectorImage&)>& change)
{
    m_pCore->Link().UpdateImage(change);
}
