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
    Noise,          // bytes that do not start a frame (line noise, the tail of an old reply)
    ForeignAddress, // a frame of another device: other address, the function asked
    WrongFunction,  // neither the function asked nor its exception form
    Mismatch,       // a write echo that does not repeat the request
    Crc,            // the frame check does not match
};

enum class RtuState
{
    NeedMore,
    Complete,
    Failed, // a frame that is not the reply (damaged, foreign, wrong): the attempt is lost
};

// The longest frame we take: address, function, byte count, 255 data bytes, CRC. The
// corrector goes past the textbook 256 bytes: it reads 127 registers (254 bytes) and
// writes 124 (248 bytes) in one request.
constexpr size_t kMaxRtuFrame = 260;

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
    // Takes received bytes. Noise in front of a frame (bytes that cannot start one) is
    // skipped; a frame that starts right but is not the reply fails the attempt at once,
    // with the reason in FirstFault.
    RtuState Feed(const uint8_t* pBytes, size_t nCount);

    const uint8_t* Reply() const { return m_Pending.data(); }
    size_t ReplyLength() const { return m_nReplyLength; }
    RtuFault FirstFault() const { return m_FirstFault; }
    // Everything received in this attempt, for the exchange monitor.
    const std::vector<uint8_t>& Received() const { return m_Received; }

private:
    RtuState Scan();
    void Skip();
    RtuState Fail(RtuFault fault);

    std::vector<uint8_t> m_Request;
    uint8_t m_nAddress = 0;
    uint8_t m_nFunction = 0;
    size_t m_nExpectedLength = 0;
    bool m_bByteCountForm = false; // reply carries a byte count at byte 2
    std::vector<uint8_t> m_Pending;
    std::vector<uint8_t> m_Received;
    size_t m_nReplyLength = 0;
    RtuFault m_FirstFault = RtuFault::None;
};
