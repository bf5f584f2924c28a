#include "link/ModbusDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/DeviceTexts.h"
#include "device/RegisterMap.h"
#include "platform/Cp1251.h"
#include "platform/PlatformTexts.h"

namespace {

// Data bytes of a function-3 reply start after address, function code and byte count.
constexpr int kReadHeaderLen = 3;
// Function 16: code, start (2), count (2), byte count, then the data.
constexpr int kWriteHeaderLen = 6;
// Its reply: address, code, start, count, CRC.
constexpr int kWriteReplyLen = 8;
// Set before every exchange; a transport that does not report a length leaves it.
constexpr int32_t kReplyLenUnknown = -1;

// Function code, then start register and register count, most significant byte first.
void PutHeader(uint8_t* pRequest, uint8_t nFunction, uint16_t nStart, uint16_t nCount)
{
    pRequest[0] = nFunction;
    pRequest[1] = static_cast<uint8_t>(nStart >> 8);
    pRequest[2] = static_cast<uint8_t>(nStart);
    pRequest[3] = static_cast<uint8_t>(nCount >> 8);
    pRequest[4] = static_cast<uint8_t>(nCount);
}

} // namespace

void CModbusDriver::Say(const std::string& strText, const char* pszCaption, MsgIcon icon)
{
    // After the user asked to stop, every failure is the stop's doing: say nothing.
    if (m_bUserStop == 0)
        m_Failures.push_back({strText, pszCaption, icon});
}

std::vector<RequestFailure> CModbusDriver::TakeFailures()
{
    std::vector<RequestFailure> failures;
    failures.swap(m_Failures);
    return failures;
}

int CModbusDriver::ReadRegisters(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest, int nDestSize)
{
    return ReadChecked(nAddress, nStart, nCount, pDest, nDestSize, true) == ReadOutcome::Ok ? 1 : 0;
}

ReadOutcome CModbusDriver::TryReadRegisters(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest,
                                            int nDestSize)
{
    return ReadChecked(nAddress, nStart, nCount, pDest, nDestSize, false);
}

ReadOutcome CModbusDriver::ReadChecked(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest, int nDestSize,
                                       bool bSayRefusal)
{
    const int nBytes = 2 * nCount;
    if (nBytes > kMaxReadBytes || (nDestSize >= 0 && nBytes > nDestSize))
    {
        Say(device_text::kReadTooLarge, device_text::kCaptionModbus, MsgIcon::Error);
        return ReadOutcome::Failed;
    }
    // Nobody answers a broadcast: refuse before anything is sent, rather than fail later
    // on a reply that cannot come.
    if (nAddress == kBroadcastAddress)
    {
        char szText[512];
        snprintf(szText, sizeof(szText), device_text::kBroadcastReadFormat, static_cast<int>(nAddress));
        Say(szText, device_text::kCaptionModbus, MsgIcon::Error);
        return ReadOutcome::Failed;
    }
    uint16_t nAskStart = nStart;
    uint16_t nAskCount = nCount;
    if (!m_bNoWidening)
        WidenRead(nStart, nCount, nAskStart, nAskCount);
    else if (!m_bNoSplitting && bSayRefusal)
    {
        // Not widened: a read whose reply would be as long as one of the last two goes
        // in two pieces whose replies differ from those and from each other.
        const uint16_t nFirst = SplitRead(nCount);
        if (nFirst > 0)
        {
            uint8_t* pBytes = static_cast<uint8_t*>(pDest);
            ReadOutcome outcome = ReadChecked(nAddress, nStart, nFirst, pBytes, 2 * nFirst, false);
            if (outcome == ReadOutcome::Ok)
                outcome = ReadChecked(nAddress, static_cast<uint16_t>(nStart + nFirst),
                                      static_cast<uint16_t>(nCount - nFirst), pBytes + 2 * nFirst,
                                      2 * (nCount - nFirst), false);
            if (outcome == ReadOutcome::Ok)
                return outcome;
            if (outcome == ReadOutcome::Failed || m_bUserStop != 0)
                return ReadOutcome::Failed;
            // Refused a piece: this corrector is read as asked.
            m_bNoSplitting = true;
        }
    }
    PutHeader(m_Request, kFnReadHolding, nAskStart, nAskCount);
    m_nRequestLen = 5;
    NoteReplyLength(kReadHeaderLen + 2 * nAskCount + 2);
    bool bNoReply = false;
    if (!Exchange(nAddress, !bSayRefusal, &bNoReply))
        return bNoReply ? ReadOutcome::Refused : ReadOutcome::Failed;
    if ((m_Reply[1] & 0x80) != 0 && !m_bInRetry)
    {
        // Nothing in an exception tells which request it answers: a late copy of an
        // earlier one would look the same. The read goes once more on a quiet line.
        m_bInRetry = true;
        m_bSettleNext = true;
        const ReadOutcome again = ReadChecked(nAddress, nStart, nCount, pDest, nDestSize, bSayRefusal);
        m_bInRetry = false;
        return again;
    }
    const bool bWidened = nAskCount != nCount;
    if (bWidened && ((m_Reply[1] & 0x80) != 0 || m_Reply[2] != 2 * nAskCount))
    {
        // A corrector may refuse a read that reaches into the next record, or answer it
        // with the record alone: it is asked as the caller asked, and no read of this
        // corrector is widened again.
        m_bNoWidening = true;
        return ReadChecked(nAddress, nStart, nCount, pDest, nDestSize, bSayRefusal);
    }
    if ((m_Reply[1] & 0x80) != 0)
    {
        if (!bSayRefusal)
            return ReadOutcome::Refused;
        CheckReplyException();
        return ReadOutcome::Failed;
    }

    // The count byte must match the request, and the reply must really hold that many
    // bytes: a frame cut short would otherwise hand over what an earlier reply left.
    const int nAskBytes = 2 * nAskCount;
    int nReplyBytes = m_Reply[2];
    if (nReplyBytes == nAskBytes && m_nReplyLen != kReplyLenUnknown && m_nReplyLen < kReadHeaderLen + nAskBytes)
        nReplyBytes = std::max(0, m_nReplyLen - kReadHeaderLen);
    if (nReplyBytes != nAskBytes)
    {
        if (!bSayRefusal)
            return ReadOutcome::Refused;
        char szText[256];
        snprintf(szText, sizeof(szText), device_text::kUnexpectedLengthFormat, nReplyBytes, static_cast<int>(nAskCount),
                 static_cast<int>(nAskStart));
        Say(szText, device_text::kCaptionModbus, MsgIcon::Error);
        return ReadOutcome::Failed;
    }
    memcpy(pDest, m_Reply + kReadHeaderLen + 2 * (nStart - nAskStart), static_cast<size_t>(nBytes));
    return ReadOutcome::Ok;
}

int CModbusDriver::ProbeWidening(uint8_t nAddress, uint16_t nStart, uint16_t nCount)
{
    uint16_t nFirst = 0;
    uint16_t nEnd = 0;
    if (m_bWideningProbed || m_bNoWidening || nCount < 1 || 2 * (nCount + 1) > kMaxReadBytes ||
        !RegisterArea(nStart, nCount, nFirst, nEnd) || nStart + nCount + 1 > nEnd)
        return 1;
    uint8_t abPlain[kMaxReadBytes];
    m_bWideningProbed = true;
    m_bNoWidening = true;
    const ReadOutcome plain = ReadChecked(nAddress, nStart, nCount, abPlain, sizeof(abPlain), true);
    m_bNoWidening = false;
    if (plain != ReadOutcome::Ok)
        return 0;
    // One register more, asked as a plain read of that length (it differs from the one
    // before), so the answer is the corrector's own.
    uint8_t abWide[kMaxReadBytes];
    m_bNoWidening = true;
    const ReadOutcome wide =
        ReadChecked(nAddress, nStart, static_cast<uint16_t>(nCount + 1), abWide, sizeof(abWide), false);
    m_bNoWidening = wide != ReadOutcome::Ok || memcmp(abPlain, abWide, 2u * nCount) != 0;
    return wide == ReadOutcome::Failed ? 0 : 1;
}

uint16_t CModbusDriver::SplitRead(uint16_t nCount) const
{
    auto frame = [](int nRegs) { return kReadHeaderLen + 2 * nRegs + 2; };
    const int nWhole = frame(nCount);
    if (nCount < 2 || (nWhole != m_anRecentReplyLen[0] && nWhole != m_anRecentReplyLen[1]))
        return 0;
    for (int nFirst = nCount / 2; nFirst >= 1; --nFirst)
    {
        const int nA = frame(nFirst);
        const int nB = frame(nCount - nFirst);
        if (nA != m_anRecentReplyLen[0] && nA != m_anRecentReplyLen[1] && nB != nA && nB != m_anRecentReplyLen[0])
            return static_cast<uint16_t>(nFirst);
    }
    return 0;
}

void CModbusDriver::WidenRead(uint16_t nStart, uint16_t nCount, uint16_t& nAskStart, uint16_t& nAskCount) const
{
    nAskStart = nStart;
    nAskCount = nCount;
    uint16_t nFirst = 0;
    uint16_t nEnd = 0;
    if (!RegisterArea(nStart, nCount, nFirst, nEnd))
        return;
    for (uint16_t nMore = 0; nMore <= 2; ++nMore)
    {
        const int nWide = nCount + nMore;
        const int nFrame = kReadHeaderLen + 2 * nWide + 2;
        if (2 * nWide > kMaxReadBytes || nWide > nEnd - nFirst)
            return;
        if (nFrame == m_anRecentReplyLen[0] || nFrame == m_anRecentReplyLen[1])
            continue;
        // The extra registers follow the asked ones, or at an area's end come before them.
        nAskStart = nStart + nWide <= nEnd ? nStart : static_cast<uint16_t>(nEnd - nWide);
        nAskCount = static_cast<uint16_t>(nWide);
        return;
    }
}

void CModbusDriver::NoteReplyLength(int nFrameLength)
{
    m_anRecentReplyLen[1] = m_anRecentReplyLen[0];
    m_anRecentReplyLen[0] = nFrameLength;
}

int CModbusDriver::WriteRegisters(uint8_t nAddress, uint16_t nStart, uint16_t nCount, int nByteCount,
                                  const void* pSource)
{
    if (nByteCount > kMaxWriteBytes)
    {
        Say(device_text::kWriteTooLarge, device_text::kCaptionModbus, MsgIcon::Error);
        return 0;
    }
    // An odd byte count with the register count rounded up is fine.
    if (nByteCount < 0 || std::abs(2 * nCount - nByteCount) > 1)
    {
        Say(device_text::kRegistersBytesMismatch, device_text::kCaptionModbus, MsgIcon::Error);
        return 0;
    }
    PutHeader(m_Request, kFnWriteMultiple, nStart, nCount);
    m_Request[5] = static_cast<uint8_t>(nByteCount);
    if (nByteCount > 0)
        memcpy(m_Request + kWriteHeaderLen, pSource, static_cast<size_t>(nByteCount));
    m_nRequestLen = nByteCount + kWriteHeaderLen;
    NoteReplyLength(kWriteReplyLen);
    // The echo of start and count in the reply is not examined.
    return Exchange(nAddress) && CheckReplyException();
}

int CModbusDriver::ReadBlock(uint8_t nAddress, int nByteCount, uint16_t nStart, void* pDest)
{
    if (nByteCount < 0)
    {
        Say(device_text::kRegistersBytesMismatch, device_text::kCaptionModbus, MsgIcon::Error);
        return 0;
    }
    uint8_t* pBytes = static_cast<uint8_t*>(pDest);
    for (int nOffset = 0; nOffset < nByteCount; nOffset += kMaxReadBytes)
    {
        const int nPiece = std::min(kMaxReadBytes, nByteCount - nOffset);
        const uint16_t nRegister = static_cast<uint16_t>(nStart + nOffset / 2);
        const uint16_t nRegisters = static_cast<uint16_t>((nPiece + 1) / 2);
        if (nPiece % 2 == 0)
        {
            if (!ReadRegisters(nAddress, nRegister, nRegisters, pBytes + nOffset, nPiece))
                return 0;
            continue;
        }
        // An odd block ends in half a register: read it whole, keep only what the
        // block holds, so nothing is written past the caller's nByteCount bytes.
        uint8_t abLast[kMaxReadBytes];
        if (!ReadRegisters(nAddress, nRegister, nRegisters, abLast, sizeof(abLast)))
            return 0;
        memcpy(pBytes + nOffset, abLast, static_cast<size_t>(nPiece));
    }
    return 1;
}

int CModbusDriver::WriteBlock(uint8_t nAddress, int nByteCount, uint16_t nStart, const void* pSource)
{
    if (nByteCount < 0)
    {
        Say(device_text::kRegistersBytesMismatch, device_text::kCaptionModbus, MsgIcon::Error);
        return 0;
    }
    const uint8_t* pBytes = static_cast<const uint8_t*>(pSource);
    for (int nOffset = 0; nOffset < nByteCount; nOffset += kMaxWriteBytes)
    {
        const int nPiece = std::min(kMaxWriteBytes, nByteCount - nOffset);
        if (!WriteRegisters(nAddress, static_cast<uint16_t>(nStart + nOffset / 2),
                            static_cast<uint16_t>((nPiece + 1) / 2), nPiece, pBytes + nOffset))
            return 0;
    }
    return 1;
}

int CModbusDriver::WriteCommand(uint16_t nRegister, uint16_t nValue)
{
    // The corrector keeps its numbers least significant byte first.
    const uint8_t abValue[2] = {static_cast<uint8_t>(nValue), static_cast<uint8_t>(nValue >> 8)};
    return WriteRegisters(m_NetNum, nRegister, 1, 2, abValue);
}

int CModbusDriver::Exchange(uint8_t nAddress, bool bQuiet, bool* pbNoReply)
{
    if (pbNoReply != nullptr)
        *pbNoReply = false;
    if (m_bConnectDone == 1 && m_bDeviceConnected == 0)
    {
        Say(device_text::kNotConnected, platform_text::kCaptionInfo, MsgIcon::Information);
        return 0;
    }
    if (m_pTransport == nullptr)
    {
        Say(device_text::kNoTransport, platform_text::kCaptionInfo, MsgIcon::Information);
        return 0;
    }
    TransportExchangeParams params;
    params.pRequest = m_Request;
    params.nRequestLen = m_nRequestLen;
    params.pReply = m_Reply;
    params.nReplyCapacity = kModbusBufferSize;
    params.pnReplyLen = &m_nReplyLen;
    params.nAttempts = m_Exchange.nAttempts;
    params.nPauseMs = m_Exchange.nPauseMs;
    params.nFraming = m_Exchange.nFraming;
    params.nAddress = nAddress;
    params.nSettleFirst = m_bSettleNext ? 1 : 0;
    m_bSettleNext = false;
    m_nReplyLen = kReplyLenUnknown;
    const int32_t nResult = m_pTransport->Transact(params);
    if (nResult != 0)
    {
        // 1: a reply that was not whole or sound; 2: no reply.
        if (bQuiet && (nResult == 1 || nResult == 2))
        {
            if (pbNoReply != nullptr)
                *pbNoReply = true;
            return 0;
        }
        const char* pszError = m_pTransport->GetErrorText();
        Say(Cp1251ToUtf8(pszError != nullptr ? pszError : ""), platform_text::kCaptionInfo, MsgIcon::Information);
        return 0;
    }
    return 1;
}

int CModbusDriver::CheckReplyException()
{
    if ((m_Reply[1] & 0x80) == 0)
        return 1;
    char szText[128];
    snprintf(szText, sizeof(szText), device_text::kExceptionFormat, static_cast<unsigned>(m_Reply[2]));
    Say(szText, platform_text::kCaptionInfo, MsgIcon::Information);
    return 0;
}
