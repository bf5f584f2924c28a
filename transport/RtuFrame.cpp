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
constexpr uint16_t kCrcInit = 0xFFFF;

struct CrcTables
{
    uint16_t step[256];
    // carry[n][0][b], carry[n][1][b]: where a low (high) byte b of a CRC state ends up
    // after n bytes of zeros. The CRC is linear, so a state's carry is the XOR of both.
    uint16_t carry[kMaxRtuFrame + 1][2][256];

    CrcTables()
    {
        for (unsigned i = 0; i < 256; ++i)
        {
            uint16_t n = static_cast<uint16_t>(i);
            for (int b = 0; b < 8; ++b)
                n = (n & 1) ? static_cast<uint16_t>((n >> 1) ^ 0xA001) : static_cast<uint16_t>(n >> 1);
            step[i] = n;
        }
        uint16_t bits[16];
        for (int bit = 0; bit < 16; ++bit)
            bits[bit] = static_cast<uint16_t>(1u << bit);
        for (size_t n = 0; n <= kMaxRtuFrame; ++n)
        {
            for (unsigned half = 0; half < 2; ++half)
                for (unsigned b = 0; b < 256; ++b)
                {
                    uint16_t nOut = 0;
                    for (unsigned bit = 0; bit < 8; ++bit)
                        if (b & (1u << bit))
                            nOut ^= bits[half * 8 + bit];
                    carry[n][half][b] = nOut;
                }
            for (uint16_t& x : bits)
                x = static_cast<uint16_t>((x >> 8) ^ step[x & 0xFF]);
        }
    }
};

const CrcTables& Tables()
{
    static const CrcTables tables;
    return tables;
}

uint16_t CrcStep(uint16_t nState, uint8_t nByte)
{
    return static_cast<uint16_t>((nState >> 8) ^ Tables().step[(nState ^ nByte) & 0xFF]);
}

// The state x carried through n bytes of zeros.
uint16_t CrcCarry(uint16_t x, size_t n)
{
    const auto& carry = Tables().carry[n];
    return static_cast<uint16_t>(carry[0][x & 0xFF] ^ carry[1][x >> 8]);
}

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
    m_States.assign(1, kCrcInit);
    m_nBase = 0;
    m_nClassified = 0;
    m_Unsized.clear();
    m_Sized.clear();
    m_Received.clear();
    m_nReceivedCount = 0;
    m_Reply.clear();
    m_WrongCount.clear();
    m_bDamaged = false;
    m_nExtra = 0;
    m_Extra.clear();
    m_bExtraDiffers = false;
    m_nReplyAt = m_nNoise = m_nCrc = m_nWrongFunction = m_nForeign = m_nMismatch = kNone;
}

RtuState CRtuFrame::Feed(const uint8_t* pBytes, size_t nCount)
{
    m_nReceivedCount += nCount;
    if (m_Received.size() < kMaxRtuShown)
        m_Received.insert(m_Received.end(), pBytes, pBytes + std::min(nCount, kMaxRtuShown - m_Received.size()));
    if (!m_Reply.empty())
    {
        FeedExtra(pBytes, nCount);
        return RtuState::Complete;
    }
    for (size_t i = 0; i < nCount; ++i)
    {
        const uint16_t nState = m_States.back();
        m_States.push_back(CrcStep(nState, pBytes[i]));
    }
    m_Pending.insert(m_Pending.end(), pBytes, pBytes + nCount);
    const RtuState state = Scan();
    if (state != RtuState::NeedMore)
        return state;
    // No candidate is longer than a frame: older bytes can go. Dropped in bulk, so a
    // flood costs the same per byte however long it lasts.
    if (m_Pending.size() > 4 * kMaxRtuFrame)
    {
        const size_t nDrop = m_Pending.size() - kMaxRtuFrame;
        m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(nDrop));
        m_States.erase(m_States.begin(), m_States.begin() + static_cast<std::ptrdiff_t>(nDrop));
        m_nBase += nDrop;
    }
    return state;
}

void CRtuFrame::FeedExtra(const uint8_t* pBytes, size_t nCount)
{
    if (m_Extra.size() < kMaxRtuFrame)
        m_Extra.insert(m_Extra.end(), pBytes, pBytes + std::min(nCount, kMaxRtuFrame - m_Extra.size()));
    for (size_t i = 0; i < nCount; ++i, ++m_nExtra)
        if (pBytes[i] != m_Reply[m_nExtra % m_Reply.size()])
            m_bExtraDiffers = true;
}

bool CRtuFrame::ExtraAreOtherReplies() const
{
    if (m_nExtra == 0 || m_nExtra != m_Extra.size() || !m_bByteCountForm)
        return false;
    const size_t nSize = m_Extra.size();
    size_t nAt = 0;
    while (nAt < nSize)
    {
        const uint8_t* p = m_Extra.data() + nAt;
        const size_t nLeft = nSize - nAt;
        if (nLeft >= m_Reply.size() && std::equal(m_Reply.begin(), m_Reply.end(), p))
        {
            nAt += m_Reply.size();
            continue;
        }
        if (nLeft < 3 || p[0] != m_nAddress || p[1] != m_nFunction)
            return false;
        const size_t nLength = 5u + p[2];
        if (nLength == m_nExpectedLength || nLength > nLeft || !CheckCrc16(p, nLength))
            return false;
        nAt += nLength;
    }
    return true;
}

bool CRtuFrame::SoundCrc(size_t nAt, size_t nEnd) const
{
    // The CRC run from the start value over [nAt, nEnd) is the running state at nEnd
    // with the difference of the two starting states carried through (nEnd - nAt)
    // bytes; a frame with its check appended leaves 0.
    const uint16_t nFrom = m_States[nAt - m_nBase];
    const uint16_t nTo = m_States[nEnd - m_nBase];
    return (nTo ^ CrcCarry(static_cast<uint16_t>(nFrom ^ kCrcInit), nEnd - nAt)) == 0;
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
    const size_t nHave = m_nBase + m_Pending.size(); // absolute end of what came
    auto byEnd = [](const Open& a, const Open& b) { return a.nEnd > b.nEnd; };
    // Classify every offset that has its first two bytes.
    for (; m_nClassified + 2 <= nHave; ++m_nClassified)
    {
        const Candidate kind = Classify(At(m_nClassified));
        if (kind == Candidate::None)
            Note(m_nNoise, m_nClassified);
        else
            m_Unsized.push_back({m_nClassified, 0, kind});
    }
    // Size the candidates whose byte count has come.
    for (size_t i = 0; i < m_Unsized.size();)
    {
        Open& open = m_Unsized[i];
        bool bKnowable = true;
        const size_t nLength = FrameLength(At(open.nAt), nHave - open.nAt, bKnowable);
        if (nLength == 0 && bKnowable)
        {
            ++i;
            continue;
        }
        if (nLength > 0)
        {
            open.nEnd = open.nAt + nLength;
            m_Sized.push_back(open);
            std::push_heap(m_Sized.begin(), m_Sized.end(), byEnd);
        }
        else
        {
            Note(m_nNoise, open.nAt);
        }
        m_Unsized.erase(m_Unsized.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Judge the candidates that are whole, the one that ends first first.
    while (!m_Sized.empty() && m_Sized.front().nEnd <= nHave)
    {
        std::pop_heap(m_Sized.begin(), m_Sized.end(), byEnd);
        const Open open = m_Sized.back();
        m_Sized.pop_back();
        const RtuState state = Judge(open);
        if (state != RtuState::NeedMore)
            return state;
    }
    return RtuState::NeedMore;
}

RtuState CRtuFrame::Judge(const Open& open)
{
    const uint8_t* p = At(open.nAt);
    const size_t nLength = open.nEnd - open.nAt;
    if (!SoundCrc(open.nAt, open.nEnd))
    {
        if (open.kind != Candidate::Ours)
        {
            Note(m_nNoise, open.nAt);
            return RtuState::NeedMore;
        }
        // Our address and function with a broken check: most likely our reply, damaged.
        // One of the very length asked for ends the attempt: waiting on gains nothing.
        Note(m_nCrc, open.nAt);
        m_bDamaged = nLength == m_nExpectedLength && p[1] == m_nFunction;
        return m_bDamaged ? RtuState::Damaged : RtuState::NeedMore;
    }
    if (open.kind == Candidate::Foreign)
    {
        Note(m_nForeign, open.nAt);
        return RtuState::NeedMore;
    }
    if (open.kind == Candidate::OtherFunction)
    {
        Note(m_nWrongFunction, open.nAt);
        return RtuState::NeedMore;
    }
    // A write reply repeats the start address and the value or count of the request.
    if (!m_bByteCountForm && p[1] == m_nFunction && !std::equal(p + 2, p + 6, m_Request.begin() + 2))
    {
        Note(m_nMismatch, open.nAt);
        return RtuState::NeedMore;
    }
    // A read reply with another byte count is not the answer to this request (the reply
    // to an earlier one, late): the right one may still follow.
    if (m_bByteCountForm && p[1] == m_nFunction && nLength != m_nExpectedLength)
    {
        m_WrongCount.assign(p, p + nLength);
        return RtuState::NeedMore;
    }
    m_Reply.assign(p, p + nLength);
    m_nReplyAt = open.nAt;
    const size_t nAfter = m_nBase + m_Pending.size() - open.nEnd;
    FeedExtra(p + nLength, nAfter);
    return RtuState::Complete;
}

size_t CRtuFrame::PartialLength() const
{
    const size_t nHave = m_nBase + m_Pending.size();
    size_t nFirst = nHave;
    for (const Open& open : m_Unsized)
        if (open.kind == Candidate::Ours)
            nFirst = std::min(nFirst, open.nAt);
    for (const Open& open : m_Sized)
        if (open.kind == Candidate::Ours)
            nFirst = std::min(nFirst, open.nAt);
    // A lone address byte at the very end may be the start of the reply too.
    if (nFirst == nHave && !m_Pending.empty() && m_Pending.back() == m_nAddress && m_nClassified + 1 == nHave)
        nFirst = nHave - 1;
    return nHave - nFirst;
}

RtuFault CRtuFrame::Fault() const
{
    // A damaged reply of the length asked for ends the attempt and is its fault, whatever
    // came before it. Else a whole frame that is not ours says the most; then a damaged
    // reply of ours; then a sound one of another length; then the start of one; bytes
    // that were none of these are noise.
    if (m_bDamaged)
        return RtuFault::Crc;
    if (Seen(m_nMismatch))
        return RtuFault::Mismatch;
    if (Seen(m_nForeign))
        return RtuFault::ForeignAddress;
    if (Seen(m_nWrongFunction))
        return RtuFault::WrongFunction;
    if (Seen(m_nCrc))
        return RtuFault::Crc;
    if (m_Reply.empty() && !m_WrongCount.empty())
        return RtuFault::WrongCount;
    if (m_Reply.empty() && PartialLength() > 0)
        return RtuFault::Partial;
    if (Seen(m_nNoise) || (m_Reply.empty() && !m_Pending.empty()))
        return RtuFault::Noise;
    return RtuFault::None;
}
