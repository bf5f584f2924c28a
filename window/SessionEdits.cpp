// The settings dialogs and the device writes of the window's commands: each dialog edits
// a copy of what the session holds, and only a confirmed dialog changes the session (and
// keeps the choice in the profile) or starts an operation.

#include "device/RegisterMap.h"
#include "session/Session.h"
#include "window/FrameDialogs.h"
#include "window/SessionCommands.h"

CSessionCommands::CSessionCommands(CSession& session, IFrameDialogs& dialogs, IMessageHost& host, IProfile& profile,
                                   std::function<void(const std::string&)> fnNavigate)
    : m_Session(session), m_Dialogs(dialogs), m_Host(host), m_Profile(profile), m_fnNavigate(std::move(fnNavigate))
{
}

bool CSessionCommands::EditChannelSettings()
{
    SessionSettings settings = m_Session.Settings();
    ChannelSettings channel = settings.channel;
    if (!m_Dialogs.RunChannelSettingsDlg(channel))
        return false;
    settings.channel = channel;
    m_Session.Configure(settings, true);
    return true;
}

bool CSessionCommands::EditPolling()
{
    // The dialog edits the kept choice; the plan of the reading changes only on OK.
    SessionSettings settings = m_Session.Settings();
    PollSettings poll = settings.pollChoice;
    if (!m_Dialogs.RunPollDlg(poll))
        return false;
    settings.pollChoice = poll;
    if (!poll.bLoop)
        poll.nPollPeriod = -1;
    settings.poll = poll;
    settings.bCurrentReport = true;
    m_Session.Configure(settings, true);
    return m_Session.Start(opReadCurrent);
}

bool CSessionCommands::EditRemoteModem()
{
    SessionSettings settings = m_Session.Settings();
    std::string strInit = settings.strRemoteInit;
    if (!m_Dialogs.RunRemoteModemDlg(strInit))
        return false;
    // Kept on OK even when the operation then cannot reach the modem.
    settings.strRemoteInit = strInit;
    m_Session.Configure(settings, true);
    return m_Session.Start(opRemoteModemInit);
}

bool CSessionCommands::EditProgramParams()
{
    // The dialog's hidden address field starts with the address in use (Settings gives
    // it), or confirming the dialog would talk to corrector 0 from then on.
    ProgramParams params = m_Session.Settings().params;
    if (!m_Dialogs.RunProgramParamsDlg(params))
        return false;
    m_Session.SetParams(params, true);
    const SessionState state = m_Session.Snapshot();
    if ((params.nNetAddress & 0xFF) != state.nNetNum)
    {
        SessionTarget target;
        target.line = state.line;
        target.nNetNum = params.nNetAddress & 0xFF;
        target.bNewChannel = state.bNeedHwConnect;
        m_Session.Aim(target);
    }
    return true;
}

bool CSessionCommands::EditCurrentValues()
{
    CurrentValues values = m_Session.CopyImage().m_Current;
    if (!m_Dialogs.RunWriteCurrentDlg(values))
        return true;
    // The dialog may have left a reading running: the worker takes the values into the
    // image once that has ended, so they travel with the start (by value: this returns
    // before they are taken).
    return m_Session.Start(opWriteCurrent, [values](CorrectorImage& image) { image.m_Current = values; });
}

namespace {

// What a confirmed settings dialog puts into an image: with access open the whole block,
// otherwise the number of indicated parameters alone (the corrector decides).
void TakeSettings(const CorrectorImage& work, bool bAll, CorrectorImage& image)
{
    if (bAll)
    {
        image.m_Settings = work.m_Settings;
        image.m_Indexes = work.m_Indexes;
    }
    image.m_Indication = work.m_Indication;
}

CorrectorImage SettingsOf(const CorrectorImage& source)
{
    CorrectorImage work{};
    work.m_Settings = source.m_Settings;
    work.m_Indexes = source.m_Indexes;
    work.m_Indication = source.m_Indication;
    return work;
}

} // namespace

bool CSessionCommands::EditLiveDeviceSettings(bool bViewOnly)
{
    // The live image is the worker's to write while an operation runs: read a copy.
    CorrectorImage work = SettingsOf(m_Session.CopyImage());
    if (m_Dialogs.RunDeviceSettingsDlg(work, bViewOnly) != DeviceSettingsResult::Write || bViewOnly)
        return true;
    const bool bAll = (work.m_Indexes.State & kStateAccessOpen) != 0;
    return m_Session.Start(bAll ? opWriteAllSettings : opWriteIndication,
                           [work, bAll](CorrectorImage& image) { TakeSettings(work, bAll, image); });
}

bool CSessionCommands::EditDeviceSettings(CorrectorImage& image, bool bViewOnly)
{
    CorrectorImage work = SettingsOf(image);
    if (m_Dialogs.RunDeviceSettingsDlg(work, bViewOnly) != DeviceSettingsResult::Write || bViewOnly)
        return true;
    const bool bAll = (work.m_Indexes.State & kStateAccessOpen) != 0;
    TakeSettings(work, bAll, image);
    return m_Session.Start(bAll ? opWriteAllSettings : opWriteIndication);
}
