#include "sim/FrameAssembler.h"

#include "device/RegisterMap.h"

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

size_t CFrameAssembler::ExpectedLength() const
{
    if (m_Buffer.size() < 2)
        return 0;
    if (m_Buffer[1] == kFnReadHolding)
        return 8;
    if (m_Buffer[1] == kFnWriteMultiple && m_Buffer.size() >= 7)
        return 9u + m_Buffer[6];
    return 0;
}

bool CFrameAssembler::TakeFrame(RtuFrame& frame)
{
    const size_t nLength = ExpectedLength();
    if (nLength == 0 || m_Buffer.size() < nLength)
        return false;
    frame.bytes.assign(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(nLength));
    frame.nFirstUs = m_nFirstUs;
    frame.nLastUs = m_nLastUs;
    m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(nLength));
    m_nFirstUs = m_nLastUs;
    return true;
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
