#include "transport/RtuFrame.h"

#include <algorithm>

#include "platform/Crc16.h"

namespace {

uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

constexpr size_t kExceptionLength = 5;
constexpr size_t kEchoLength = 8;
// Bytes kept while looking for a frame: more than one whole frame of noise in front of a
// reply is not a reply worth waiting for.
constexpr size_t kMaxPending = 2 * kMaxRtuFrame;

} // namespace

bool CRtuFrame::SetRequest(uint8_t nAddress, const uint8_t* pPdu, size_t nPduLen)
{
    m_Request.clear();
    m_nExpectedLength = 0;
    if (!pPdu || nPduLen < 1 || nPduLen > kMaxRtuFrame - 3)
        return false;
    m_nAddress = nAddress;
    m_nFunction = pPdu[0];
    switch (m_nFunction)
    {
    case 1: // coils and discrete inputs: one bit each
    case 2:
        if (nPduLen < 5)
            return false;
        m_bByteCountForm = true;
        m_nExpectedLength = 5 + (Word(pPdu + 3) + 7u) / 8u;
        break;
    case 3: // holding and input registers: two bytes each
    case 4:
        if (nPduLen < 5)
            return false;
        m_bByteCountForm = true;
        m_nExpectedLength = 5 + 2u * Word(pPdu + 3);
        break;
    case 5: // single and multiple writes: the reply echoes address and value or count
    case 6:
    case 15:
    case 16:
        if (nPduLen < 5)
            return false;
        m_bByteCountForm = false;
        m_nExpectedLength = kEchoLength;
        break;
    default:
        return false;
    }
    if (m_nExpectedLength > kMaxRtuFrame)
    {
        m_nExpectedLength = 0;
        return false;
    }
    m_Request.reserve(nPduLen + 3);
    m_Request.push_back(nAddress);
    m_Request.insert(m_Request.end(), pPdu, pPdu + nPduLen);
    m_Request.resize(nPduLen + 3);
    AppendCrc16(m_Request.data(), nPduLen + 1);
    ResetReply();
    return true;
}

void CRtuFrame::ResetReply()
{
    m_Pending.clear();
    m_Received.clear();
    m_nReplyLength = 0;
    m_FirstFault = RtuFault::None;
}

RtuState CRtuFrame::Feed(const uint8_t* pBytes, size_t nCount)
{
    m_Received.insert(m_Received.end(), pBytes, pBytes + nCount);
    m_Pending.insert(m_Pending.end(), pBytes, pBytes + nCount);
    if (m_Pending.size() > kMaxPending)
        m_Pending.erase(m_Pending.begin(), m_Pending.end() - kMaxPending);
    return Scan();
}

void CRtuFrame::Skip()
{
    if (m_FirstFault == RtuFault::None)
        m_FirstFault = RtuFault::Noise;
    m_Pending.erase(m_Pending.begin());
}

RtuState CRtuFrame::Fail(RtuFault fault)
{
    m_FirstFault = fault;
    return RtuState::Failed;
}

RtuState CRtuFrame::Scan()
{
    while (!m_Pending.empty())
    {
        const uint8_t* p = m_Pending.data();
        const size_t nHave = m_Pending.size();
        if (nHave < 2)
            return RtuState::NeedMore;
        if (p[0] != m_nAddress)
        {
            // Another device answering the same function (a shared line, a wrong
            // address setting) is worth saying so; anything else is noise to skip.
            if (p[1] == m_nFunction || p[1] == (m_nFunction | 0x80))
                return Fail(RtuFault::ForeignAddress);
            Skip();
            continue;
        }
        size_t nLength = 0;
        if (p[1] == (m_nFunction | 0x80))
        {
            nLength = kExceptionLength;
        }
        else if (p[1] != m_nFunction)
        {
            return Fail(RtuFault::WrongFunction);
        }
        else if (m_bByteCountForm)
        {
            // The frame is as long as its own byte count says. A count other than the one
            // asked for is passed on whole: the program checks it and names both numbers.
            if (nHave < 3)
                return RtuState::NeedMore;
            nLength = p[2] + 5u;
        }
        else
        {
            nLength = kEchoLength;
        }
        if (nHave < nLength)
            return RtuState::NeedMore;
        if (!CheckCrc16(p, nLength))
            return Fail(RtuFault::Crc);
        // A write reply repeats the start address and the value or count of the request.
        if (nLength == kEchoLength && !std::equal(p + 2, p + 6, m_Request.begin() + 2))
            return Fail(RtuFault::Mismatch);
        m_nReplyLength = nLength;
        return RtuState::Complete;
    }
    return RtuState::NeedMore;
}
