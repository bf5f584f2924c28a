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
};

enum class RtuState
{
    NeedMore,
    Complete,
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
    // front of it (noise, a damaged or foreign frame) is skipped and remembered for
    // Fault. Complete as soon as a frame of ours with a sound CRC is there; the attempt
    // is judged failed only by its caller's deadline.
    RtuState Feed(const uint8_t* pBytes, size_t nCount);

    const uint8_t* Reply() const { return m_Pending.data() + m_nReplyOffset; }
    size_t ReplyLength() const { return m_nReplyLength; }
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
    Candidate Classify(const uint8_t* p) const;
    // Length of a frame starting at p (at least 2 bytes there): 0 when it cannot be known
    // yet (byte count not arrived) or at all (a function whose form we do not know).
    size_t FrameLength(const uint8_t* p, size_t nHave, bool& bKnowable) const;
    RtuState Scan();

    std::vector<uint8_t> m_Request;
    uint8_t m_nAddress = 0;
    uint8_t m_nFunction = 0;
    size_t m_nExpectedLength = 0;
    bool m_bByteCountForm = false; // reply carries a byte count at byte 2
    // Bytes not yet judged: every offset before m_nScanFrom has been looked at for good.
    std::vector<uint8_t> m_Pending;
    size_t m_nScanFrom = 0;
    std::vector<uint8_t> m_Received;
    size_t m_nReceivedCount = 0;
    size_t m_nReplyOffset = 0;
    size_t m_nReplyLength = 0;
    bool m_bNoise = false;
    bool m_bCrc = false;
    bool m_bWrongFunction = false;
    bool m_bForeign = false;
    bool m_bMismatch = false;
};
