#pragma once
// Cuts the byte stream of a serial line or TCP connection into RTU request frames.
// Requests the corrector knows (functions 3 and 16) end where their length says and
// are taken once their CRC holds; line noise in front of such a request is skipped.
// Anything else ends after a silence, as on a real line.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RtuFrame
{
    std::vector<uint8_t> bytes;
    int64_t nFirstUs = 0; // when its first byte came in
    int64_t nLastUs = 0;  // when its last byte came in
};

class CFrameAssembler
{
public:
    void Feed(const uint8_t* p, size_t n, int64_t nNowUs);
    // A request whose length is known, complete and whose CRC holds.
    bool TakeFrame(RtuFrame& frame);
    // After nGapUs of silence whatever is buffered is one frame.
    bool TakeOnSilence(int64_t nNowUs, int64_t nGapUs, RtuFrame& frame);
    // When TakeOnSilence will have something, or 0.
    int64_t SilenceDeadline(int64_t nGapUs) const;
    void Clear() { m_Buffer.clear(); }
    bool Empty() const { return m_Buffer.empty(); }

    // Longest request: function 16 with 248 data bytes is 257 bytes; keep some room.
    static constexpr size_t kMaxBuffer = 512;

private:
    // Length of a request starting at nOffset: 0 for a function we cannot size,
    // kNeedMore while its header is still incomplete.
    size_t ExpectedLength(size_t nOffset) const;
    static constexpr size_t kNeedMore = static_cast<size_t>(-1);

    std::vector<uint8_t> m_Buffer;
    int64_t m_nFirstUs = 0;
    int64_t m_nLastUs = 0;
};
