/*
 * Formats traffic bytes as hex lines stamped with minute, second and millisecond, and appends them
 * to the host's monitor log. Send and receive arm their lamp timers on every call but log only
 * while the monitor is open, returning 1 when a line was logged and 0 otherwise.
 */
#include "link/CorrectorLink.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "link/LinkTexts.h"
#include "platform/FormatText.h"

std::string CCorrectorLink::FormatByteLine(const char* pszLabel, const uint8_t* pBytes, int32_t nCount, int nMinute,
                                           int nSecond, int nMillisecond)
{
    std::string strBytes;
    // Three characters per byte; a zero or negative count reserves nothing and leaves the loop
    // empty.
    strBytes.reserve(nCount > 0 ? static_cast<size_t>(nCount) * 3 : 0);
    char szByte[4];
    for (int32_t i = 0; i < nCount; ++i)
    {
        // The four-byte buffer holds two hex digits, a space and the terminator, so byte 0x0A
        // becomes "0A ".
        std::snprintf(szByte, sizeof(szByte), "%.2X ", pBytes[i]);
        strBytes += szByte;
    }
    return FormatText(link_text::kByteLineFormat, pszLabel, nMinute, nSecond, nMillisecond, strBytes.c_str());
}

void CCorrectorLink::LogBytes(const char* pszLabel, const uint8_t* pBytes, int32_t nCount)
{
    const auto tNow = std::chrono::system_clock::now();
    const std::time_t tSeconds = std::chrono::system_clock::to_time_t(tNow);
    // Milliseconds since the epoch modulo 1000 give the part below the second: 1700000000123 gives
    // 123.
    const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(tNow.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&tSeconds, &local);
    m_Host.LogAppend(FormatByteLine(pszLabel, pBytes, nCount, local.tm_min, local.tm_sec, static_cast<int>(nMs)));
}

// The lamps blink whether or not the monitor is open; only the line needs it.
int32_t CCorrectorLink::OnSend(const uint8_t* pBytes, int32_t nCount)
{
    // Requests are counted on every send, even with no monitor open.
    ++m_nRequests;
    m_Host.ArmTimer(TimerId::SendLamp);
    if (!m_Host.HasMonitor())
        return 0;
    LogBytes(link_text::kLabelOut, pBytes, nCount);
    return 1;
}

int32_t CCorrectorLink::OnReceive(const uint8_t* pBytes, int32_t nCount)
{
    m_Host.ArmTimer(TimerId::ReceiveLamp);
    if (!m_Host.HasMonitor())
        return 0;
    LogBytes(link_text::kLabelIn, pBytes, nCount);
    return 1;
}

void CCorrectorLink::LogText(const std::string& strText)
{
    if (m_Host.HasMonitor())
        m_Host.LogAppend(strText);
}
