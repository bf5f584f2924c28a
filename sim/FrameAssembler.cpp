#include "sim/FrameAssembler.h"

#include "device/RegisterMap.h"
#include "platform/Crc16.h"

void CFrameAssembler::Feed(const uint8_t* p, size_t n, int64_t nNowUs)
{
    if (n == 0)
        return;
    if (m_Buffer.empty())
        m_nFirstUs = nNowUs;
    m_nLastUs = nNowUs;
    // A line that floods us with noise loses the oldest bytes, never our memory.
    if (m_Buffer.size() + n > kMaxBuffer)
        m_Buffer.clear();
    m_Buffer.insert(m_Buffer.end(), p, p + (n > kMaxBuffer ? kMaxBuffer : n));
}

size_t CFrameAssembler::ExpectedLength(size_t nOffset) const
{
    if (m_Buffer.size() < nOffset + 2)
        return kNeedMore;
    if (m_Buffer[nOffset + 1] == kFnReadHolding)
        return 8;
    if (m_Buffer[nOffset + 1] == kFnWriteMultiple)
        return m_Buffer.size() >= nOffset + 7 ? 9u + m_Buffer[nOffset + 6] : kNeedMore;
    return 0;
}

bool CFrameAssembler::TakeFrame(RtuFrame& frame)
{
    // Hunt for the first place where a request of known length starts and its CRC
    // holds; a place whose request is still arriving stops the hunt until more comes.
    for (size_t nOffset = 0; nOffset < m_Buffer.size(); ++nOffset)
    {
        const size_t nLength = ExpectedLength(nOffset);
        if (nLength == kNeedMore || (nLength != 0 && nOffset + nLength > m_Buffer.size()))
            return false;
        if (nLength == 0 || !CheckCrc16(m_Buffer.data() + nOffset, nLength))
            continue;
        const auto itBegin = m_Buffer.begin() + static_cast<std::ptrdiff_t>(nOffset);
        const auto itEnd = itBegin + static_cast<std::ptrdiff_t>(nLength);
        frame.bytes.assign(itBegin, itEnd);
        frame.nFirstUs = m_nFirstUs;
        frame.nLastUs = m_nLastUs;
        m_Buffer.erase(m_Buffer.begin(), itEnd);
        m_nFirstUs = m_nLastUs;
        return true;
    }
    return false;
}

bool CFrameAssembler::TakeOnSilence(int64_t nNowUs, int64_t nGapUs, RtuFrame& frame)
{
    if (m_Buffer.empty() || nNowUs - m_nLastUs < nGapUs)
        return false;
    frame.bytes.swap(m_Buffer);
    m_Buffer.clear();
    frame.nFirstUs = m_nFirstUs;
    frame.nLastUs = m_nLastUs;
    return true;
}

int64_t CFrameAssembler::SilenceDeadline(int64_t nGapUs) const
{
    return m_Buffer.empty() ? 0 : m_nLastUs + nGapUs;
}
