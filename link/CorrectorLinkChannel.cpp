#include "link/CorrectorLink.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "link/LinkTexts.h"
#include "platform/Cp1251.h"
#include "platform/FormatText.h"

namespace {

constexpr int kEventProgressPauseMs = 500;
constexpr int kConnectToutS = 25; // seconds, every kind but the modem

// Copies a UTF-8 text into a fixed open-parameter buffer as cp1251, always terminated.
void FillOpenText(char (&szDest)[260], const std::string& strUtf8)
{
    const std::string strBytes = Utf8ToCp1251(strUtf8);
    const size_t nLen = strBytes.size() < sizeof(szDest) - 1 ? strBytes.size() : sizeof(szDest) - 1;
    std::memcpy(szDest, strBytes.data(), nLen);
    szDest[nLen] = '\0';
}

} // namespace

std::string CCorrectorLink::TransportErrorText()
{
    const char* pszText = m_Modbus.Transport() ? m_Modbus.Transport()->GetErrorText() : nullptr;
    return pszText ? Cp1251ToUtf8(pszText) : std::string();
}

void CCorrectorLink::ShowOpenFailure()
{
    const std::string strError = TransportErrorText();
    const bool bTimeout = strError.find(link_text::kTimeoutMarker) != std::string::npos;
    m_Host.MessageBox(bTimeout ? link_text::kConnectFailed : strError, link_text::kCaptionInfo, MsgIcon::Information);
}

// --- on the UI thread ----------------------------------------------------------

int CCorrectorLink::Stop()
{
    // Wake a polling wait and release a message box the worker may be waiting on now,
    // not only when StopWorker follows (an operation handed over is stopped too).
    AskStop();
    m_Host.CancelPendingMessages();
    if (AbortTransportCall() != 0)
    {
        m_Host.MessageBox(TransportErrorText(), link_text::kCaptionInfo, MsgIcon::Information);
        return 0;
    }
    if (m_Modbus.m_bDeviceConnected)
        return 1;
    if (m_nChannel == ckModem)
    {
        if (!m_bModemConnected)
            return 1;
        if (m_Host.MessageBox(link_text::kStopModemQuestion, link_text::kCaptionStopQuestion, MsgIcon::Question,
                              MsgButtons::YesNo) == IDYES)
            Disconnect();
        return 1;
    }
    // The stopped operation's own end says what happened ("... по желанию пользователя"),
    // whichever of the two threads gets there first.
    Disconnect(false);
    return 1;
}

int CCorrectorLink::Disconnect(bool bSayDisconnected)
{
    if (bSayDisconnected)
        SetStatus(link_text::kDisconnectedByUser);
    m_Modbus.m_bDeviceConnected = 0;
    AskStop();
    m_bNeedHwConnect = 1;
    m_bModemConnected = 0;
    int nResult = 0;
    if (AbortTransportCall() == 0)
    {
        // The channel is closed only once the worker has let go of it: closing under a
        // running exchange would pull the line from under the transport.
        StopWorker(true);
        nResult = CloseChannel();
        // Once more now that the worker has ended: one that had its last reply in hand
        // when the stop came has marked the connect done after the flags were cleared,
        // and the channel it counted as open is closed now.
        m_Modbus.m_bDeviceConnected = 0;
        m_bNeedHwConnect = 1;
        m_bModemConnected = 0;
    }
    if (m_Host.IsWindowReady())
        SetProgress("");
    return nResult;
}

void CCorrectorLink::Shutdown()
{
    Stop();
    StopWorker(true);
    ReleaseTransport();
}

// --- on the worker thread --------------------------------------------------------

int CCorrectorLink::EnsureConnection()
{
    m_Modbus.m_bDeviceConnected = 0;
    if (m_nChannel == ckModem && m_bModemConnected &&
        std::strncmp(m_ChosenNode.szName, m_LastNode.szName, kNodeTextSize) == 0)
    {
        m_LastNode = m_ChosenNode; // the modems are still connected: no need to dial again
        return 1;
    }
    if (!ConnectHardware())
    {
        m_bNeedHwConnect = 1;
        return 0;
    }
    m_LastNode = m_ChosenNode;
    return 1;
}

int CCorrectorLink::ConnectHardware()
{
    if (!m_bNeedHwConnect)
        return 1;
    if (!CloseChannel())
        return 0;

    const int nKind = m_nChannel;
    const bool bIp = nKind == ckUdp || nKind == ckTcp;
    TransportOpenParams params;
    params.nKind = nKind;
    params.nPort = bIp ? m_nIpPort : m_Channel.nCommNum;
    params.nBaudRate = m_Channel.nBaudRate;
    FillOpenText(m_szOpenInit, bIp ? m_strIpAddress : m_Channel.strInitString + "\r\n");
    FillOpenText(m_szOpenPhone, m_strPhone);
    params.pszInitOrIp = m_szOpenInit;
    params.pszPhone = m_szOpenPhone;
    params.nDialMode = m_Channel.nDialMode;
    params.nHardwareTout = m_Channel.bUseCalcHwTout ? 0 : m_Channel.nHardwareTout;
    params.nConnectTout = nKind == ckModem ? m_Channel.nModemConnectTimeout : kConnectToutS;
    params.pSink = this;
    if (!OpenChannel(params))
        return 0;

    ExchangeSettings exchange;
    exchange.nAttempts = m_Channel.nNumOfTry;
    exchange.nPauseMs = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_Channel.nErrTimeout} * 1000, 0, INT32_MAX));
    exchange.nFraming = 0;
    m_Modbus.SetExchangeSettings(exchange);
    return 1;
}

int CCorrectorLink::OpenChannel(const TransportOpenParams& params)
{
    m_OpenParams = params;
    LogText(link_text::kLogHwConnect);
    SetPhase(link_text::kPhaseHwConnect);
    if (!m_Modbus.Transport())
    {
        m_Host.MessageBox(link_text::kNoTransportLib, link_text::kCaptionError, MsgIcon::Error);
        return 0;
    }
    if (!EnterTransport())
        return 0;
    const int32_t nOpen = m_Modbus.Transport()->Open(params);
    LeaveTransport();
    if (nOpen == 0)
    {
        m_bHwConnected = 1;
        return 1;
    }
    if (!m_Modbus.m_bUserStop)
        ShowOpenFailure();
    return 0;
}

int CCorrectorLink::CloseChannel()
{
    if (!m_Modbus.Transport())
    {
        if (m_Host.IsWindowReady())
            m_Host.MessageBox(link_text::kNullTransport, link_text::kCaptionError, MsgIcon::Error);
        return 0;
    }
    const int32_t nClose = m_Modbus.Transport()->Close();
    m_bHwConnected = 0;
    m_Modbus.m_bDeviceConnected = 0;
    if (nClose != 0)
    {
        if (m_Host.IsWindowReady())
            m_Host.MessageBox(TransportErrorText(), link_text::kCaptionError, MsgIcon::Error);
        return 0;
    }
    return 1;
}

int CCorrectorLink::InitRemoteModem()
{
    if (!m_Modbus.Transport())
    {
        m_Host.MessageBox(link_text::kNoTransportLib, link_text::kCaptionError, MsgIcon::Error);
        return 0;
    }
    int32_t nResult = m_Modbus.Transport()->Close();
    m_bHwConnected = 0;
    if (nResult != 0)
    {
        if (!m_Modbus.m_bUserStop)
            m_Host.MessageBox(TransportErrorText(), link_text::kCaptionInfo, MsgIcon::Information);
        return 0;
    }

    TransportOpenParams params;
    params.nKind = ckRemoteModemInit;
    params.nPort = m_Channel.nCommNum;
    params.nBaudRate = m_Channel.nBaudRate;
    FillOpenText(m_szOpenInit, m_strRemoteInit + "\r\n");
    FillOpenText(m_szOpenPhone, "");
    params.pszInitOrIp = m_szOpenInit;
    params.pszPhone = m_szOpenPhone;
    params.nDialMode = m_Channel.nDialMode;
    params.nHardwareTout = m_Channel.bUseCalcHwTout ? 0 : m_Channel.nHardwareTout;
    params.nConnectTout = m_Channel.nModemConnectTimeout;
    params.pSink = this;
    if (!EnterTransport())
        return 0;
    const int32_t nOpen = m_Modbus.Transport()->Open(params);
    LeaveTransport();
    if (nOpen != 0)
    {
        m_Modbus.Transport()->Close();
        if (!m_Modbus.m_bUserStop)
            ShowOpenFailure();
        return 0;
    }

    m_bHwConnected = 1;
    nResult = m_Modbus.Transport()->Close();
    m_bHwConnected = 0;
    if (nResult != 0)
    {
        if (!m_Modbus.m_bUserStop)
            m_Host.MessageBox(TransportErrorText(), link_text::kCaptionInfo, MsgIcon::Information);
        return 0;
    }
    return 1;
}

// --- from the transport ------------------------------------------------------------

int32_t CCorrectorLink::OnEvent(const char* pszText, int32_t nCode, int32_t nModemFlag)
{
    if (nCode >= 1 && nCode <= 5)
        m_bLineDropped = true;
    if (!m_Host.IsWindowReady())
        return 0;
    const std::string strText = pszText ? Cp1251ToUtf8(pszText) : std::string();
    {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strLastEvent = strText;
    }
    auto clearLastEvent = [this] {
        std::lock_guard<std::mutex> lock(m_TextLock);
        m_strLastEvent.clear();
    };

    if (nCode == 0)
    {
        if (!m_Modbus.m_bUserStop)
        {
            SetProgress(strText);
            // Leave the text up for a moment, but not past a stop.
            const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventProgressPauseMs);
            while (!m_Modbus.m_bUserStop && std::chrono::steady_clock::now() < tEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            clearLastEvent();
        }
    }
    else if (nCode >= 1 && nCode <= 5)
    {
        // The line is gone whatever the channel: the next connect must open it anew
        // instead of counting on a channel that is no longer there.
        m_bNeedHwConnect = 1;
        if (!m_Modbus.m_bUserStop)
            m_Host.MessageBox(strText, link_text::kCaptionInfo, MsgIcon::Information);
        SetStatus(link_text::kConnectionBroken);
        clearLastEvent();
    }
    else if (nCode == 7)
    {
        SetProgress(strText);
        clearLastEvent();
    }

    m_bModemConnected = nModemFlag ? 1 : 0;
    if (!nModemFlag && m_nChannel == ckModem)
        m_Modbus.m_bDeviceConnected = 0;

    LogText(FormatText(link_text::kEventLineFormat, strText.c_str(), nCode,
                       nModemFlag ? link_text::kModemUp : link_text::kModemDown));
    return 0;
}
