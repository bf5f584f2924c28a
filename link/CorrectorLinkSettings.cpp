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

} // namespace

void CCorrectorLink::LoadSettings()
{
    LoadChannelSettings();
    m_bReadArchive = m_Profile.GetInt(kSectionParams, "ReadArchive", 0);
    m_bPrintNsTechMode = m_Profile.GetInt(kSectionParams, "PrintNsTechMode", 1);
    m_NetNum = static_cast<uint8_t>(m_Profile.GetInt(kSectionParams, "NetNum", 0) & 0xFF);
    m_bCheckDevStatus = m_Profile.GetInt(kSectionParams, "CheckDevStatus", 1);
    m_bFastArchive = m_Profile.GetInt(kSectionParams, "FastArchive", 0);
    {
        std::string strHistory = m_Profile.GetString(kSectionParams, "History", "");
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strHistoryLocation.swap(strHistory);
    }
    LoadTransport(g_strProgramDir + "/Transport.so");
}

void CCorrectorLink::LoadChannelSettings()
{
    m_nCommNum = m_Profile.GetInt(kSectionCommPort, "CommNum", 1);
    m_nBaudRate = m_Profile.GetInt(kSectionCommPort, "BaudRate", 9600);
    m_strInitString = m_Profile.GetString(kSectionCommPort, "InitString", kDefaultInitString);
    m_nDialMode = m_Profile.GetInt(kSectionCommPort, "DialMode", 0);
    m_nModemConnectTimeout = m_Profile.GetInt(kSectionCommPort, "ModemConnectTimeout", 120);
    m_nNumOfTry = m_Profile.GetInt(kSectionCommPort, "NumOfTry", 5);
    m_nErrTimeout = m_Profile.GetInt(kSectionCommPort, "ErrTimeout", 3);
    // The value was once stored as a single byte: only its low byte means anything.
    m_bUseCalcHwTout = m_Profile.GetInt(kSectionCommPort, "UseCalcHwTout", 1) & 0xFF;
    m_nHardwareTout = m_Profile.GetInt(kSectionCommPort, "HardwareTout", 250);
    BringChannelSettingsIntoRange();
}

void CCorrectorLink::BringChannelSettingsIntoRange()
{
    m_nNumOfTry = std::clamp(m_nNumOfTry, 1, 100);
    m_nErrTimeout = std::clamp(m_nErrTimeout, 0, 600);
    m_nHardwareTout = std::clamp(m_nHardwareTout, 0, 60000);
    m_nModemConnectTimeout = std::clamp(m_nModemConnectTimeout, 0, 600);
}

void CCorrectorLink::SaveChannelSettings()
{
    m_Profile.WriteInt(kSectionCommPort, "CommNum", m_nCommNum);
    m_Profile.WriteInt(kSectionCommPort, "BaudRate", m_nBaudRate);
    m_Profile.WriteString(kSectionCommPort, "InitString", m_strInitString);
    m_Profile.WriteInt(kSectionCommPort, "DialMode", m_nDialMode);
    m_Profile.WriteInt(kSectionCommPort, "ModemConnectTimeout", m_nModemConnectTimeout);
    m_Profile.WriteInt(kSectionCommPort, "NumOfTry", m_nNumOfTry);
    m_Profile.WriteInt(kSectionCommPort, "ErrTimeout", m_nErrTimeout);
    m_Profile.WriteInt(kSectionCommPort, "UseCalcHwTout", m_bUseCalcHwTout);
    m_Profile.WriteInt(kSectionCommPort, "HardwareTout", m_nHardwareTout);
}

int CCorrectorLink::EditChannelSettings()
{
    ChannelSettings settings;
    settings.nCommNum = m_nCommNum;
    settings.nBaudRate = m_nBaudRate;
    settings.strInitString = m_strInitString;
    settings.nDialMode = m_nDialMode;
    settings.nModemConnectTimeout = m_nModemConnectTimeout;
    settings.nNumOfTry = m_nNumOfTry;
    settings.nErrTimeout = m_nErrTimeout;
    settings.bUseCalcHwTout = m_bUseCalcHwTout;
    settings.nHardwareTout = m_nHardwareTout;
    // The device behind each COM number lives only in the store: the transport reads it
    // when it opens the port.
    for (int n = 1; n <= 8; ++n)
        settings.devicePaths[n] = m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(n), "");
    if (m_nCommNum >= 1)
        settings.devicePaths[m_nCommNum] =
            m_Profile.GetString(kSectionCommPort, "Device" + std::to_string(m_nCommNum), "");
    const std::map<int, std::string> storedPaths = settings.devicePaths;
    if (!m_Host.RunChannelSettingsDlg(settings))
        return 0;
    m_nCommNum = settings.nCommNum;
    m_nBaudRate = settings.nBaudRate;
    m_strInitString = settings.strInitString;
    m_nDialMode = settings.nDialMode;
    m_nModemConnectTimeout = settings.nModemConnectTimeout;
    m_nNumOfTry = settings.nNumOfTry;
    m_nErrTimeout = settings.nErrTimeout;
    m_bUseCalcHwTout = settings.bUseCalcHwTout;
    m_nHardwareTout = settings.nHardwareTout;
    BringChannelSettingsIntoRange();
    SaveChannelSettings();
    for (const auto& [nCom, strPath] : settings.devicePaths)
    {
        const auto it = storedPaths.find(nCom);
        if (nCom >= 1 && (it == storedPaths.end() || it->second != strPath))
            m_Profile.WriteString(kSectionCommPort, "Device" + std::to_string(nCom), strPath);
    }
    return 1;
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
    m_bCurrentReport = 1;
    m_bLoop = poll.bLoop;
    m_nPollPeriod = poll.nPollPeriod;
    m_Profile.WriteInt(kSectionCurrent, "isLoop", m_bLoop);
    m_Profile.WriteInt(kSectionCurrent, "m_LoopElapse4Current", m_nPollPeriod);
    if (!m_bLoop)
        m_nPollPeriod = -1;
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

int CCorrectorLink::EditProgramParams()
{
    ProgramParams params;
    params.bReadArchive = m_bReadArchive;
    params.bPrintNsTechMode = m_bPrintNsTechMode;
    params.bCheckDevStatus = m_bCheckDevStatus;
    params.bFastArchive = m_bFastArchive;
    // The dialog's hidden address field is taken back on OK: it must start with the
    // address in use, or confirming the dialog would talk to corrector 0 from then on.
    params.nNetAddress = m_NetNum;
    params.strHistory = GetHistoryLocation();
    if (!m_Host.RunProgramParamsDlg(params))
        return 0;
    m_bReadArchive = params.bReadArchive;
    m_bPrintNsTechMode = params.bPrintNsTechMode;
    m_bCheckDevStatus = params.bCheckDevStatus;
    m_bFastArchive = params.bFastArchive;
    m_NetNum = static_cast<uint8_t>(params.nNetAddress & 0xFF);
    m_Profile.WriteInt(kSectionParams, "ReadArchive", m_bReadArchive);
    m_Profile.WriteInt(kSectionParams, "PrintNsTechMode", m_bPrintNsTechMode);
    m_Profile.WriteInt(kSectionParams, "CheckDevStatus", m_bCheckDevStatus);
    m_Profile.WriteInt(kSectionParams, "FastArchive", m_bFastArchive.load());
    m_Profile.WriteString(kSectionParams, "History", params.strHistory);
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strHistoryLocation = params.strHistory;
    }
    return 1;
}

std::string CCorrectorLink::GetHistoryLocation() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_strHistoryLocation;
}
