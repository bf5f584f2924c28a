#include "link/CorrectorLink.h"

#include <algorithm>

#include "platform/ProgramDir.h"

namespace {

const char* const kSectionCommPort = "Settings/CommPort";
const char* const kSectionRemoteModem = "Settings/RemoteModem";
const char* const kSectionParams = "Settings/Params";
const char* const kSectionCurrent = "Settings/Current";

const char* const kDefaultInitString = "AT&FL1E0V1&D2X4S7=120S10=90";
const char* const kDefaultRemoteInit = "AT&F&R1E0V0&D0X0S0=2S7=120&W";

// The whole-number channel settings and their keys in the store; the init string is the
// one text among them.
struct ChannelIntField
{
    const char* pszKey;
    int ChannelSettings::*pField;
};

// clang-format off
const ChannelIntField kChannelIntFields[] = {
    {"CommNum", &ChannelSettings::nCommNum},
    {"BaudRate", &ChannelSettings::nBaudRate},
    {"DialMode", &ChannelSettings::nDialMode},
    {"ModemConnectTimeout", &ChannelSettings::nModemConnectTimeout},
    {"NumOfTry", &ChannelSettings::nNumOfTry},
    {"ErrTimeout", &ChannelSettings::nErrTimeout},
    {"UseCalcHwTout", &ChannelSettings::bUseCalcHwTout},
    {"HardwareTout", &ChannelSettings::nHardwareTout},
};
// clang-format on

} // namespace

void CCorrectorLink::LoadSettings()
{
    LoadChannelSettings();
    ProgramParams params;
    params.bReadArchive = m_Profile.GetInt(kSectionParams, "ReadArchive", params.bReadArchive);
    params.bPrintNsTechMode = m_Profile.GetInt(kSectionParams, "PrintNsTechMode", params.bPrintNsTechMode);
    params.bCheckDevStatus = m_Profile.GetInt(kSectionParams, "CheckDevStatus", params.bCheckDevStatus);
    params.bFastArchive = m_Profile.GetInt(kSectionParams, "FastArchive", params.bFastArchive);
    params.strHistory = m_Profile.GetString(kSectionParams, "History", "");
    SetParams(params);
    m_Modbus.SetNetNum(static_cast<uint8_t>(m_Profile.GetInt(kSectionParams, "NetNum", 0) & 0xFF));
    LoadTransport(g_strProgramDir + "/Transport.so");
}

void CCorrectorLink::LoadChannelSettings()
{
    ChannelSettings settings;
    for (const ChannelIntField& field : kChannelIntFields)
        settings.*field.pField = m_Profile.GetInt(kSectionCommPort, field.pszKey, settings.*field.pField);
    settings.strInitString = m_Profile.GetString(kSectionCommPort, "InitString", kDefaultInitString);
    // The value was once stored as a single byte: only its low byte means anything.
    settings.bUseCalcHwTout &= 0xFF;
    SetChannel(settings);
}

void CCorrectorLink::SetChannel(const ChannelSettings& settings)
{
    m_Channel = settings;
    BringChannelSettingsIntoRange();
}

void CCorrectorLink::BringChannelSettingsIntoRange()
{
    m_Channel.nNumOfTry = std::clamp(m_Channel.nNumOfTry, 1, 100);
    m_Channel.nErrTimeout = std::clamp(m_Channel.nErrTimeout, 0, 600);
    m_Channel.nHardwareTout = std::clamp(m_Channel.nHardwareTout, 0, 60000);
    m_Channel.nModemConnectTimeout = std::clamp(m_Channel.nModemConnectTimeout, 0, 600);
}

void CCorrectorLink::SaveChannelSettings()
{
    for (const ChannelIntField& field : kChannelIntFields)
        m_Profile.WriteInt(kSectionCommPort, field.pszKey, m_Channel.*field.pField);
    m_Profile.WriteString(kSectionCommPort, "InitString", m_Channel.strInitString);
}

int CCorrectorLink::EditChannelSettings()
{
    ChannelSettings settings = m_Channel;
    // The device behind each COM number lives only in the store: the transport reads it
    // when it opens the port.
    settings.devicePaths.clear();
    for (int n = 1; n <= 8; ++n)
        settings.devicePaths[n] = m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(n), "");
    if (settings.nCommNum >= 1)
        settings.devicePaths[settings.nCommNum] =
            m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(settings.nCommNum), "");
    const std::map<int, std::string> storedPaths = settings.devicePaths;
    if (!m_Host.RunChannelSettingsDlg(settings))
        return 0;
    SetChannel(settings);
    SaveChannelSettings();
    for (const auto& [nCom, strPath] : settings.devicePaths)
    {
        const auto it = storedPaths.find(nCom);
        if (nCom >= 1 && (it == storedPaths.end() || it->second != strPath))
            m_Profile.WriteString(kSectionCommPort, "Device" + std::to_string(nCom), strPath);
    }
    return 1;
}

ProgramParams CCorrectorLink::Params() const
{
    std::lock_guard<std::mutex> lock(m_ParamsLock);
    return m_Params;
}

void CCorrectorLink::SetParams(const ProgramParams& params)
{
    std::lock_guard<std::mutex> lock(m_ParamsLock);
    m_Params = params;
}

void CCorrectorLink::SetPollPlan(const PollSettings& poll, int bCurrentReport)
{
    m_Poll = poll;
    m_bCurrentReport = bCurrentReport;
}

int CCorrectorLink::EditPolling()
{
    // The poll period and the report flag are read by a running poll: the dialog edits
    // a copy, and the members change only once the running worker has ended. Cancel
    // leaves a running poll as it is.
    PollSettings poll;
    poll.bLoop = m_Profile.GetInt(kSectionCurrent, "isLoop", 1);
    poll.nPollPeriod = m_Profile.GetInt(kSectionCurrent, "m_LoopElapse4Current", 5);
    if (!m_Host.RunPollDlg(poll))
        return 0;
    EndRunningWorker();
    m_Profile.WriteInt(kSectionCurrent, "isLoop", poll.bLoop);
    m_Profile.WriteInt(kSectionCurrent, "m_LoopElapse4Current", poll.nPollPeriod);
    if (!poll.bLoop)
        poll.nPollPeriod = -1;
    SetPollPlan(poll, 1);
    return StartOp(opReadCurrent);
}

int CCorrectorLink::EditRemoteModem()
{
    std::string strInit = m_Profile.GetString(kSectionRemoteModem, "RemoteModemInitStr", kDefaultRemoteInit);
    if (!m_Host.RunRemoteModemDlg(strInit))
        return 0;
    // Stored on OK even when the operation then cannot reach the modem.
    m_Profile.WriteString(kSectionRemoteModem, "RemoteModemInitStr", strInit);
    EndRunningWorker(); // a running initialisation reads the string
    m_strRemoteInit = strInit;
    return StartOp(opRemoteModemInit);
}

PollSettings CCorrectorLink::KeptPoll() const
{
    PollSettings poll;
    poll.bLoop = m_Profile.GetInt(kSectionCurrent, "isLoop", 1);
    poll.nPollPeriod = m_Profile.GetInt(kSectionCurrent, "m_LoopElapse4Current", 5);
    return poll;
}

void CCorrectorLink::KeepPoll(const PollSettings& poll)
{
    const PollSettings kept = KeptPoll();
    if (poll.bLoop != kept.bLoop || poll.nPollPeriod != kept.nPollPeriod)
    {
        m_Profile.WriteInt(kSectionCurrent, "isLoop", poll.bLoop);
        m_Profile.WriteInt(kSectionCurrent, "m_LoopElapse4Current", poll.nPollPeriod);
    }
}

std::string CCorrectorLink::KeptRemoteInit() const
{
    return m_Profile.GetString(kSectionRemoteModem, "RemoteModemInitStr", kDefaultRemoteInit);
}

void CCorrectorLink::KeepRemoteInit(const std::string& strInit)
{
    if (strInit != KeptRemoteInit())
        m_Profile.WriteString(kSectionRemoteModem, "RemoteModemInitStr", strInit);
}

std::map<int, std::string> CCorrectorLink::KeptDevicePaths(int nCommNum) const
{
    // The device behind each COM number lives only in the store: the transport reads it
    // when it opens the port.
    std::map<int, std::string> paths;
    for (int n = 1; n <= 8; ++n)
        paths[n] = m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(n), "");
    if (nCommNum >= 1)
        paths[nCommNum] = m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(nCommNum), "");
    return paths;
}

void CCorrectorLink::KeepDevicePaths(const std::map<int, std::string>& paths)
{
    for (const auto& [nCom, strPath] : paths)
    {
        const std::string strKey = "Device" + std::to_string(nCom);
        if (nCom >= 1 && m_Profile.GetString(kSectionCommPort, strKey, "") != strPath)
            m_Profile.WriteString(kSectionCommPort, strKey, strPath);
    }
}

void CCorrectorLink::SaveProgramParams()
{
    const ProgramParams params = Params();
    m_Profile.WriteInt(kSectionParams, "ReadArchive", params.bReadArchive);
    m_Profile.WriteInt(kSectionParams, "PrintNsTechMode", params.bPrintNsTechMode);
    m_Profile.WriteInt(kSectionParams, "CheckDevStatus", params.bCheckDevStatus);
    m_Profile.WriteInt(kSectionParams, "FastArchive", params.bFastArchive);
    m_Profile.WriteString(kSectionParams, "History", params.strHistory);
}

int CCorrectorLink::EditProgramParams()
{
    ProgramParams params = Params();
    // The dialog's hidden address field is taken back on OK: it must start with the
    // address in use, or confirming the dialog would talk to corrector 0 from then on.
    params.nNetAddress = m_Modbus.NetNum();
    if (!m_Host.RunProgramParamsDlg(params))
        return 0;
    SetParams(params);
    m_Modbus.SetNetNum(static_cast<uint8_t>(params.nNetAddress & 0xFF));
    m_Profile.WriteInt(kSectionParams, "ReadArchive", params.bReadArchive);
    m_Profile.WriteInt(kSectionParams, "PrintNsTechMode", params.bPrintNsTechMode);
    m_Profile.WriteInt(kSectionParams, "CheckDevStatus", params.bCheckDevStatus);
    m_Profile.WriteInt(kSectionParams, "FastArchive", params.bFastArchive);
    m_Profile.WriteString(kSectionParams, "History", params.strHistory);
    return 1;
}

std::string CCorrectorLink::GetHistoryLocation() const
{
    return Params().strHistory;
}
