#pragma once
// Cuts the byte stream of a serial line or TCP connection into RTU request frames.
// Requests the corrector knows (functions 3 and 16) end where their length says;
// anything else ends after a silence, as on a real line.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RtuFrame
{
    std::vector<uint8_t> bytes;
    int64_t nFirstUs = 0;  // when its first byte came in
    int64_t nLastUs = 0;   // when its last byte came in
};

class CFrameAssembler
{
public:
    void Feed(const uint8_t* p, size_t n, int64_t nNowUs);
    // A request whose length is known and complete.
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
    size_t ExpectedLength() const;

    std::vector<uint8_t> m_Buffer;
    int64_t m_nFirstUs = 0;
    int64_t m_nLastUs = 0;
};
