#pragma once
// RTU framing shared by every channel kind: address + PDU + CRC-16 (low byte first).
// The reader knows when a reply is complete from its function code and byte count,
// so no channel ever waits for a silence to end a frame.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class RtuFault
{
    None,
    Noise,          // bytes that are not a frame (line noise, the tail of an old reply)
    Partial,        // the start of a reply that never came whole
    Crc,            // a reply whose frame check does not match
    WrongFunction,  // a whole frame of ours, neither the function asked nor its exception
    ForeignAddress, // a whole frame of another device answering the function asked
    Mismatch,       // a write echo that does not repeat the request
    WrongCount,     // a sound frame of ours whose byte count is not the one asked for
};

enum class RtuState
{
    NeedMore,
    Complete,
    Damaged, // a frame of ours, of the length asked for, with a broken check: no reply in this attempt
};

// The longest frame we take: address, function, byte count, 255 data bytes, CRC. The
// corrector goes past the textbook 256 bytes: it reads 127 registers (254 bytes) and
// writes 124 (248 bytes) in one request.
constexpr size_t kMaxRtuFrame = 260;
// Received bytes kept for the exchange monitor per attempt; a flood beyond it is counted
// but not kept.
constexpr size_t kMaxRtuShown = 4 * kMaxRtuFrame;

class CRtuFrame
{
public:
    // Checks the PDU and remembers what its reply must look like. False for a PDU whose
    // reply length cannot be known (unsupported function, too short, too long).
    bool SetRequest(uint8_t nAddress, const uint8_t* pPdu, size_t nPduLen);

    const std::vector<uint8_t>& Request() const { return m_Request; }
    // Length of a normal (non-exception) reply to the request, for the timeout.
    size_t ExpectedReplyLength() const { return m_nExpectedLength; }

    // Starts a new attempt: forgets what was received.
    void ResetReply();
    // Takes received bytes. The reply is looked for at every offset: whatever stands in
    // front of it (noise, a damaged or foreign frame, a sound frame of ours with another
    // byte count) is skipped and remembered for Fault. Complete as soon as a frame of
    // ours of the asked form with a sound CRC is there; Damaged as soon as one of the
    // asked length has a broken check. Bytes fed after the reply are kept apart (Extra*).
    // Each byte costs the same whatever the bytes are: a frame's check is worked out
    // from running CRC states, not recomputed over the frame at every offset.
    RtuState Feed(const uint8_t* pBytes, size_t nCount);

    // Bytes that came after the reply, and whether they are nothing but whole copies of
    // it (a line that repeats every reply).
    size_t ExtraCount() const { return m_nExtra; }
    bool ExtraAreCopies() const { return !m_bExtraDiffers && m_nExtra % m_Reply.size() == 0; }
    bool ExtraDiffers() const { return m_bExtraDiffers; }
    // Whether the bytes after the reply are whole sound frames of ours that answer
    // another read (a byte count other than the one asked for: a late copy of an
    // earlier reply) or copies of the reply, all of them kept in Extra.
    bool ExtraAreOtherReplies() const;
    // The first of those bytes (at most a frame's worth).
    const std::vector<uint8_t>& Extra() const { return m_Extra; }
    // The last sound frame of ours with a byte count other than the one asked for.
    const std::vector<uint8_t>& WrongCountFrame() const { return m_WrongCount; }

    const uint8_t* Reply() const { return m_Reply.data(); }
    size_t ReplyLength() const { return m_Reply.size(); }
    // Why what came so far is not the reply: the most telling of what was seen.
    RtuFault Fault() const;
    // For RtuFault::Partial: the bytes of the unfinished reply (not counting noise before it).
    size_t PartialLength() const;
    // What was received in this attempt, for the exchange monitor (at most kMaxRtuShown
    // bytes), and how much came in all.
    const std::vector<uint8_t>& Received() const { return m_Received; }
    size_t ReceivedCount() const { return m_nReceivedCount; }

private:
    enum class Candidate
    {
        None,
        Ours,
        Foreign,
        OtherFunction
    };
    struct Open
    {
        size_t nAt;  // absolute offset (bytes received before it)
        size_t nEnd; // absolute end, once the length is known
        Candidate kind;
    };
    Candidate Classify(const uint8_t* p) const;
    // Length of a frame starting at p (at least 2 bytes there): 0 when it cannot be known
    // yet (byte count not arrived) or at all (a function whose form we do not know).
    size_t FrameLength(const uint8_t* p, size_t nHave, bool& bKnowable) const;
    RtuState Scan();
    // One candidate whose bytes are all there.
    RtuState Judge(const Open& open);
    bool SoundCrc(size_t nAt, size_t nEnd) const;
    const uint8_t* At(size_t nAbs) const { return m_Pending.data() + (nAbs - m_nBase); }
    void FeedExtra(const uint8_t* pBytes, size_t nCount);

    std::vector<uint8_t> m_Request;
    uint8_t m_nAddress = 0;
    uint8_t m_nFunction = 0;
    size_t m_nExpectedLength = 0;
    bool m_bByteCountForm = false; // reply carries a byte count at byte 2
    // Bytes of this attempt from absolute offset m_nBase on, and the running CRC state
    // before each of them (one more than bytes).
    std::vector<uint8_t> m_Pending;
    std::vector<uint16_t> m_States;
    size_t m_nBase = 0;
    size_t m_nClassified = 0;    // absolute: offsets before it have been classified
    std::vector<Open> m_Unsized; // candidates whose byte count has not come yet
    std::vector<Open> m_Sized;   // a min-heap by end
    std::vector<uint8_t> m_Received;
    size_t m_nReceivedCount = 0;
    std::vector<uint8_t> m_Reply;
    std::vector<uint8_t> m_WrongCount;
    size_t m_nExtra = 0;
    std::vector<uint8_t> m_Extra;
    bool m_bExtraDiffers = false;
    bool m_bDamaged = false; // the attempt ended on a damaged frame of the asked length
    // Where each kind of fault was first seen (absolute offset; none: kNone). Only what
    // stands in front of the reply counts.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t m_nReplyAt = kNone;
    size_t m_nNoise = kNone;
    size_t m_nCrc = kNone;
    size_t m_nWrongFunction = kNone;
    size_t m_nForeign = kNone;
    size_t m_nMismatch = kNone;
    static void Note(size_t& nFirst, size_t nAt) { nFirst = nAt < nFirst ? nAt : nFirst; }
    bool Seen(size_t nFirst) const { return nFirst < m_nReplyAt; }
};
