#pragma once
// ModBus request layer: builds function 3 and 16 PDUs, hands them to the transport,
// checks the reply and copies data out. Register data are never byte-swapped.
// A member of CCorrectorLink; its requests run on the worker thread only. A request
// that fails hands its failure back (TakeFailures): its caller tells the operator.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageHost.h"
#include "platform/Transport.h"

struct ExchangeSettings
{
    int32_t nAttempts = 0;
    int32_t nPauseMs = 0;
    int32_t nFraming = 0;
    int32_t anReserved[3] = {0, 0, 0};
};

constexpr int kModbusBufferSize = 1024;

// What a failed request tells the operator: the text, its caption and icon.
struct RequestFailure
{
    std::string strText;
    std::string strCaption;
    MsgIcon icon = MsgIcon::Information;
};

// How a read that the caller can do without ended.
enum class ReadOutcome
{
    Ok,
    Failed,  // the request did not get through; its failure is kept to be told
    Refused, // an exception, another amount of data, or no whole reply (TryReadRegisters)
};

class CModbusDriver
{
public:
    CModbusDriver() = default;
    ~CModbusDriver() = default;
    CModbusDriver(const CModbusDriver&) = delete;
    CModbusDriver& operator=(const CModbusDriver&) = delete;

    // nDestSize: room at pDest in bytes, -1 when the caller vouches for 2 * nCount.
    int ReadRegisters(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest, int nDestSize = -1);
    int WriteRegisters(uint8_t nAddress, uint16_t nStart, uint16_t nCount, int nByteCount, const void* pSource);
    // ReadRegisters that hands a refusal back unsaid, for a caller that has another way.
    ReadOutcome TryReadRegisters(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest, int nDestSize);
    int ReadBlock(uint8_t nAddress, int nByteCount, uint16_t nStart, void* pDest);
    int WriteBlock(uint8_t nAddress, int nByteCount, uint16_t nStart, const void* pSource);
    int WriteCommand(uint16_t nRegister, uint16_t nValue);
    // bQuiet: a request that got no whole reply (time-out, a reply cut short or damaged)
    // is not said but reported through *pbNoReply; a lost connection or a stop still is.
    int Exchange(uint8_t nAddress, bool bQuiet = false, bool* pbNoReply = nullptr);
    int CheckReplyException();
    // The failures of the requests since the last take, in order (at most one a
    // request); none for a request that failed after a stop was asked for.
    std::vector<RequestFailure> TakeFailures();

    // The transport the requests go through; null: none bound. Set while no request runs.
    ITransport* Transport() const { return m_pTransport; }
    void SetTransport(ITransport* pTransport) { m_pTransport = pTransport; }
    // Whether this corrector answers a read that reaches a register or two into the next
    // record as it answers the record alone: nStart..nStart+nCount-1 is read both ways
    // and compared, once for a corrector. A corrector that refuses the wider read, answers it with another
    // count or with other bytes has no read widened again. 0 when a request failed (said
    // unless quiet), else 1.
    int ProbeWidening(uint8_t nAddress, uint16_t nStart, uint16_t nCount);
    // The next request goes only once the line has been quiet for a whole reply time-out.
    void SettleNext() { m_bSettleNext = true; }
    // Whether reads of this corrector go neither widened nor in pieces: only a quiet line
    // keeps them in step.
    bool ReadsAsAsked() const { return m_bNoWidening && m_bNoSplitting; }
    // Reads go as asked, neither widened nor in pieces (a caller that scripts the replies).
    void ReadAsAsked()
    {
        m_bNoWidening = true;
        m_bNoSplitting = true;
    }
    // Reads are widened again (a new corrector is chosen). Set while no request runs.
    void AllowWidening()
    {
        m_bNoWidening = false;
        m_bNoSplitting = false;
        m_bWideningProbed = false;
    }
    bool WideningRefused() const { return m_bNoWidening; }
    // Attempts and pause of each exchange. Set while no request runs.
    void SetExchangeSettings(const ExchangeSettings& settings) { m_Exchange = settings; }
    // The address WriteCommand sends to.
    uint8_t NetNum() const { return m_NetNum; }
    void SetNetNum(uint8_t nNetNum) { m_NetNum = nNetNum; }
    // The buffers every exchange hands to the transport (tests check the hand-over).
    const uint8_t* RequestBuffer() const { return m_Request; }
    const uint8_t* ReplyBuffer() const { return m_Reply; }
    const int32_t* ReplyLength() const { return &m_nReplyLen; }

    // The owner's state the requests go by, set from any thread: a request after the
    // connection was lost is refused, and after a stop was asked for nothing is said.
    std::atomic<uint8_t> m_bConnectDone{0};
    std::atomic<int32_t> m_bDeviceConnected{0};
    std::atomic<int32_t> m_bUserStop{0};

private:
    // Worker thread only, but for the address, which the owner's UI thread sets while no
    // request runs.
    uint8_t m_Request[kModbusBufferSize] = {};
    int32_t m_nRequestLen = 0;
    uint8_t m_Reply[kModbusBufferSize] = {};
    int32_t m_nReplyLen = 0;
    uint8_t m_NetNum = 0;
    ExchangeSettings m_Exchange;
    ITransport* m_pTransport = nullptr;
    std::vector<RequestFailure> m_Failures; // not yet taken

    // Keeps a failure to be told, unless the user has asked to stop.
    void Say(const std::string& strText, const char* pszCaption, MsgIcon icon);
    ReadOutcome ReadChecked(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest, int nDestSize,
                            bool bSayRefusal);
    // A copy of an earlier reply that comes late must never pass for the answer to a
    // later request, however late it comes. Consecutive requests therefore never expect
    // replies of the same length: a read whose reply would be as long as one of the last
    // two is widened by a register or two within its area, and the framing then skips
    // the stale frame for its byte count. Returns the registers to ask for.
    void WidenRead(uint16_t nStart, uint16_t nCount, uint16_t& nAskStart, uint16_t& nAskCount) const;
    // For a corrector whose reads are not widened: 0 when the read may go whole, else the
    // registers of the first of two pieces.
    uint16_t SplitRead(uint16_t nCount) const;
    void NoteReplyLength(int nFrameLength);
    int m_anRecentReplyLen[2] = {0, 0}; // frame lengths the last two requests expected
    bool m_bNoWidening = false;         // this corrector refused a widened read
    bool m_bNoSplitting = false;        // nor may its reads go in pieces
    bool m_bSettleNext = false;         // the next request waits for a quiet line first
    bool m_bWideningProbed = false;     // ProbeWidening has judged this corrector
    bool m_bInRetry = false;            // a read asked again after an exception
};
