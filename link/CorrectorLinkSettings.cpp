/*
 * Reads and writes the link's settings in a key-value profile store, in the sections named below:
 * the serial channel, program flags, the poll plan, the remote modem's init string and the device
 * path for each COM number. LoadSettings runs the whole load: channel first, then program flags,
 * then the network number, then the transport library from the program directory. Channel values
 * always pass through SetChannel, which clamps them, so the kept channel stays in range whatever
 * the store holds. Program flags sit behind m_ParamsLock and are read and replaced only as whole
 * copies.
 */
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
    // A pointer to a member, so one table drives both load and save, and a key added here is read
    // and written under the same name.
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
    // Each default is the value of a freshly built ProgramParams, so a missing key leaves that
    // field unchanged.
    params.bReadArchive = m_Profile.GetInt(kSectionParams, "ReadArchive", params.bReadArchive);
    params.bPrintNsTechMode = m_Profile.GetInt(kSectionParams, "PrintNsTechMode", params.bPrintNsTechMode);
    params.bCheckDevStatus = m_Profile.GetInt(kSectionParams, "CheckDevStatus", params.bCheckDevStatus);
    params.bFastArchive = m_Profile.GetInt(kSectionParams, "FastArchive", params.bFastArchive);
    params.strHistory = m_Profile.GetString(kSectionParams, "History", "");
    SetParams(params);
    // Only the low byte is kept: a stored 258 becomes network number 2.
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
    // Clamped after the copy, so settings that come from the store and settings that come from a
    // caller both end up in range.
    BringChannelSettingsIntoRange();
}

void CCorrectorLink::BringChannelSettingsIntoRange()
{
    // For example, a stored try count of 0 becomes 1 and one of 500 becomes 100; timeouts below 0
    // become 0.
    m_Channel.nNumOfTry = std::clamp(m_Channel.nNumOfTry, 1, 100);
    m_Channel.nErrTimeout = std::clamp(m_Channel.nErrTimeout, 0, 600);
    m_Channel.nHardwareTout = std::clamp(m_Channel.nHardwareTout, 0, 60000);
    m_Channel.nModemConnectTimeout = std::clamp(m_Channel.nModemConnectTimeout, 0, 600);
}

void CCorrectorLink::SaveChannelSettings(const ChannelSettings& settings)
{
    for (const ChannelIntField& field : kChannelIntFields)
        m_Profile.WriteInt(kSectionCommPort, field.pszKey, settings.*field.pField);
    m_Profile.WriteString(kSectionCommPort, "InitString", settings.strInitString);
}

ProgramParams CCorrectorLink::Params() const
{
    // The copy is taken under the lock, so a reader on another thread never sees half of a
    // SetParams.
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

PollSettings CCorrectorLink::KeptPoll() const
{
    PollSettings poll;
    // Defaults when the store has nothing: looping on, period 5.
    poll.bLoop = m_Profile.GetInt(kSectionCurrent, "isLoop", 1);
    poll.nPollPeriod = m_Profile.GetInt(kSectionCurrent, "m_LoopElapse4Current", 5);
    return poll;
}

void CCorrectorLink::KeepPoll(const PollSettings& poll)
{
    m_Profile.WriteInt(kSectionCurrent, "isLoop", poll.bLoop);
    m_Profile.WriteInt(kSectionCurrent, "m_LoopElapse4Current", poll.nPollPeriod);
}

std::string CCorrectorLink::KeptRemoteInit() const
{
    return m_Profile.GetString(kSectionRemoteModem, "RemoteModemInitStr", kDefaultRemoteInit);
}

void CCorrectorLink::KeepRemoteInit(const std::string& strInit)
{
    m_Profile.WriteString(kSectionRemoteModem, "RemoteModemInitStr", strInit);
}

std::map<int, std::string> CCorrectorLink::KeptDevicePaths(int nCommNum) const
{
    // The device behind each COM number lives only in the store: the transport reads it
    // when it opens the port.
    std::map<int, std::string> paths;
    // Keys Device1 to Device8 are always in the map, as empty strings when absent, so a caller can
    // list all of them.
    for (int n = 1; n <= 8; ++n)
        paths[n] = m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(n), "");
    // A port above 8 is added too: nCommNum 12 gives nine entries, the twelfth read from Device12.
    if (nCommNum >= 1)
        paths[nCommNum] = m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(nCommNum), "");
    return paths;
}

void CCorrectorLink::KeepDevicePaths(const std::map<int, std::string>& paths)
{
    for (const auto& [nCom, strPath] : paths)
    {
        const std::string strKey = "Device" + std::to_string(nCom);
        // Numbers below 1 are skipped, and a path equal to the stored one is not written again.
        if (nCom >= 1 && m_Profile.GetString(kSectionCommPort, strKey, "") != strPath)
            m_Profile.WriteString(kSectionCommPort, strKey, strPath);
    }
}

void CCorrectorLink::SaveProgramParams()
{
    // A single snapshot under the lock, then written with the same keys LoadSettings reads.
    const ProgramParams params = Params();
    m_Profile.WriteInt(kSectionParams, "ReadArchive", params.bReadArchive);
    m_Profile.WriteInt(kSectionParams, "PrintNsTechMode", params.bPrintNsTechMode);
    m_Profile.WriteInt(kSectionParams, "CheckDevStatus", params.bCheckDevStatus);
    m_Profile.WriteInt(kSectionParams, "FastArchive", params.bFastArchive);
    m_Profile.WriteString(kSectionParams, "History", params.strHistory);
}

std::string CCorrectorLink::GetHistoryLocation() const
{
    return Params().strHistory;
}
