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
    m_nScanFrom = 0;
    m_Received.clear();
    m_nReceivedCount = 0;
    m_nReplyOffset = 0;
    m_nReplyLength = 0;
    m_bNoise = m_bCrc = m_bWrongFunction = m_bForeign = m_bMismatch = false;
}

RtuState CRtuFrame::Feed(const uint8_t* pBytes, size_t nCount)
{
    if (m_nReplyLength > 0)
        return RtuState::Complete;
    m_nReceivedCount += nCount;
    if (m_Received.size() < kMaxRtuShown)
        m_Received.insert(m_Received.end(), pBytes, pBytes + std::min(nCount, kMaxRtuShown - m_Received.size()));
    m_Pending.insert(m_Pending.end(), pBytes, pBytes + nCount);
    const RtuState state = Scan();
    if (state == RtuState::NeedMore && m_nScanFrom > 0)
    {
        // Judged bytes are dropped: what stays is less than one frame, however long a
        // flood goes on.
        m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(m_nScanFrom));
        m_nScanFrom = 0;
    }
    return state;
}

CRtuFrame::Candidate CRtuFrame::Classify(const uint8_t* p) const
{
    const bool bFunctionAsked = p[1] == m_nFunction || p[1] == (m_nFunction | 0x80);
    if (p[0] == m_nAddress)
    {
        if (bFunctionAsked)
            return Candidate::Ours;
        bool bKnowable = true;
        FrameLength(p, 2, bKnowable);
        return bKnowable ? Candidate::OtherFunction : Candidate::None;
    }
    return bFunctionAsked ? Candidate::Foreign : Candidate::None;
}

size_t CRtuFrame::FrameLength(const uint8_t* p, size_t nHave, bool& bKnowable) const
{
    bKnowable = true;
    if (p[1] & 0x80)
        return kExceptionLength;
    switch (p[1])
    {
    case 1:
    case 2:
    case 3:
    case 4:
        // As long as its own byte count says. A count other than the one asked for is
        // passed on whole: the program checks it and names both numbers.
        return nHave < 3 ? 0 : p[2] + 5u;
    case 5:
    case 6:
    case 15:
    case 16:
        return kEchoLength;
    default:
        bKnowable = false;
        return 0;
    }
}

RtuState CRtuFrame::Scan()
{
    const uint8_t* p = m_Pending.data();
    const size_t nHave = m_Pending.size();
    size_t nFirstOpen = nHave; // the first offset that needs more bytes to be judged
    for (size_t i = m_nScanFrom; i < nHave; ++i)
    {
        if (nHave - i < 2)
        {
            nFirstOpen = std::min(nFirstOpen, i);
            break;
        }
        const Candidate candidate = Classify(p + i);
        if (candidate == Candidate::None)
        {
            m_bNoise = true;
            continue;
        }
        bool bKnowable = true;
        const size_t nLength = FrameLength(p + i, nHave - i, bKnowable);
        if (nLength == 0 || nHave - i < nLength)
        {
            nFirstOpen = std::min(nFirstOpen, i);
            continue;
        }
        if (!CheckCrc16(p + i, nLength))
        {
            // Our address and function with a broken check: most likely our reply,
            // damaged; anything else is noise that happened to look like a frame.
            (candidate == Candidate::Ours ? m_bCrc : m_bNoise) = true;
            continue;
        }
        if (candidate == Candidate::Foreign)
        {
            m_bForeign = true;
            continue;
        }
        if (candidate == Candidate::OtherFunction)
        {
            m_bWrongFunction = true;
            continue;
        }
        // A write reply repeats the start address and the value or count of the request;
        // a read reply of any length is judged by the program, not here.
        if (!m_bByteCountForm && p[i + 1] == m_nFunction && !std::equal(p + i + 2, p + i + 6, m_Request.begin() + 2))
        {
            m_bMismatch = true;
            continue;
        }
        m_nReplyOffset = i;
        m_nReplyLength = nLength;
        return RtuState::Complete;
    }
    m_nScanFrom = nFirstOpen;
    return RtuState::NeedMore;
}

size_t CRtuFrame::PartialLength() const
{
    const uint8_t* p = m_Pending.data();
    const size_t nHave = m_Pending.size();
    for (size_t i = m_nScanFrom; i < nHave; ++i)
    {
        if (p[i] != m_nAddress)
            continue;
        if (nHave - i < 2 || Classify(p + i) == Candidate::Ours)
            return nHave - i;
    }
    return 0;
}

RtuFault CRtuFrame::Fault() const
{
    // A whole frame that is not ours says the most; then a damaged reply of ours; then
    // the start of one; bytes that were none of these are noise.
    if (m_bMismatch)
        return RtuFault::Mismatch;
    if (m_bForeign)
        return RtuFault::ForeignAddress;
    if (m_bWrongFunction)
        return RtuFault::WrongFunction;
    if (m_bCrc)
        return RtuFault::Crc;
    if (m_nReplyLength == 0 && PartialLength() > 0)
        return RtuFault::Partial;
    if (m_bNoise || (m_nReplyLength == 0 && !m_Pending.empty()))
        return RtuFault::Noise;
    return RtuFault::None;
}
