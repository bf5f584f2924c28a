// The request layer taking replies from a corrector, through the same RTU framing the
// transport uses, so every reply the program can be handed is reachable.
//
// Input: byte 0 picks the operation, byte 1 its size, byte 2 seals the frames; then
// replies, each a length byte and that many frame bytes (address onwards, no CRC).
// With sealing on, the right CRC follows each frame; bit 1 spoils one.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/ModbusDriver.h"
#include "platform/Crc16.h"
#include "transport/RtuFrame.h"

namespace {

constexpr uint8_t kAddress = 1;

// Hands out the scripted replies one exchange at a time, as the transport would: only
// a frame the RTU reader calls complete is copied to the program.
class CScriptTransport : public ITransport
{
public:
    CScriptTransport(const uint8_t* pData, size_t nSize, bool bSeal, bool bSpoil)
        : m_pData(pData), m_nSize(nSize), m_bSeal(bSeal), m_bSpoil(bSpoil)
    {
    }

    int32_t Reserved1() override { return 0; }
    int32_t Reserved2() override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Open(TransportOpenParams) override { return 0; }
    int32_t Close() override { return 0; }
    int32_t Abort() override { return 0; }
    const char* GetErrorText() override { return "no reply"; }

    int32_t Transact(TransportExchangeParams params) override
    {
        FUZZ_CHECK(params.pnReplyLen != nullptr && params.pReply != nullptr);
        *params.pnReplyLen = 0;
        CRtuFrame frame;
        if (!frame.SetRequest(static_cast<uint8_t>(params.nAddress), params.pRequest,
                              static_cast<size_t>(params.nRequestLen)))
            return 1;
        if (m_nPos >= m_nSize)
            return 1;
        const size_t nWanted = m_pData[m_nPos++];
        const size_t nLen = std::min(nWanted, m_nSize - m_nPos);
        std::vector<uint8_t> bytes(m_pData + m_nPos, m_pData + m_nPos + nLen);
        m_nPos += nLen;
        if (m_bSeal && !bytes.empty())
        {
            bytes.resize(bytes.size() + 2);
            AppendCrc16(bytes.data(), bytes.size() - 2);
            if (m_bSpoil && (m_nSpoiled++ == 0))
                bytes.back() ^= 0x01;
        }
        if (bytes.empty() || frame.Feed(bytes.data(), bytes.size()) != RtuState::Complete)
            return 1;
        FUZZ_CHECK(frame.ReplyLength() <= bytes.size());
        FUZZ_CHECK(frame.ReplyLength() <= static_cast<size_t>(params.nReplyCapacity));
        std::memcpy(params.pReply, frame.Reply(), frame.ReplyLength());
        *params.pnReplyLen = static_cast<int32_t>(frame.ReplyLength());
        m_Replies.emplace_back(frame.Reply(), frame.Reply() + frame.ReplyLength());
        const uint8_t* pAsk = params.pRequest;
        m_Asked.push_back(params.nRequestLen >= 5 && pAsk[0] == 3 ? Asked{static_cast<uint16_t>(pAsk[1] << 8 | pAsk[2]),
                                                                          static_cast<uint16_t>(pAsk[3] << 8 | pAsk[4])}
                                                                  : Asked{});
        return 0;
    }

    // A read request as it went out (count 0: not a read).
    struct Asked
    {
        uint16_t nStart = 0;
        uint16_t nCount = 0;
    };
    std::vector<std::vector<uint8_t>> m_Replies; // the replies handed over, in order
    std::vector<Asked> m_Asked;                  // what each of them answered

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bSeal;
    bool m_bSpoil;
    int m_nSpoiled = 0;
};

class CFuzzDriver : public CModbusDriver
{
};

// A read may be asked again (after an exception, or as asked after a refused wider
// read), and may reach a register or two past what was asked for (or before it, at the
// end of an area, into what an earlier piece of a block read). Every byte handed over
// must be what a read reply of the right length holds for its register.
void CheckReadData(const CScriptTransport& transport, uint16_t nStart, const uint8_t* pDest, size_t nBytes)
{
    for (size_t i = 0; i < nBytes; ++i)
    {
        const size_t nAt = 2u * nStart + i; // byte address
        bool bFound = false;
        for (size_t r = 0; r < transport.m_Replies.size() && !bFound; ++r)
        {
            const auto& reply = transport.m_Replies[r];
            const auto& asked = transport.m_Asked[r];
            if (asked.nCount == 0 || reply.size() < 5 || reply[1] != 3 || reply[2] != 2 * asked.nCount ||
                reply.size() != 5u + reply[2])
                continue;
            const size_t nFrom = 2u * asked.nStart;
            if (nAt < nFrom || nAt >= nFrom + reply[2])
                continue;
            bFound = pDest[i] == reply[3 + nAt - nFrom];
        }
        FUZZ_CHECK(bFound);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 3)
        return 0;
    const int nOp = pData[0] % 4;
    const int nSizeByte = pData[1];
    const bool bSeal = (pData[2] & 1) != 0;
    const bool bSpoil = (pData[2] & 2) != 0;
    CScriptTransport transport(pData + 3, nSize - 3, bSeal, bSpoil);
    CFuzzDriver driver;
    driver.SetTransport(&transport);
    ExchangeSettings exchange;
    exchange.nAttempts = 1;
    driver.SetExchangeSettings(exchange);
    driver.SetNetNum(kAddress);

    int nResult = 0;
    switch (nOp)
    {
    case 0: // a register read into room of exactly its size
    {
        const uint16_t nCount = static_cast<uint16_t>(nSizeByte % 128);
        // new[] of zero bytes still gives a pointer, and any touch of it is caught.
        const size_t nBytes = 2u * nCount;
        std::unique_ptr<uint8_t[]> pDest(new uint8_t[nBytes]);
        nResult = driver.ReadRegisters(kAddress, 0x0100, nCount, pDest.get(), static_cast<int>(nBytes));
        if (nResult)
            CheckReadData(transport, 0x0100, pDest.get(), nBytes);
        break;
    }
    case 1: // a block read of any length, in pieces, the last one maybe odd
    {
        const int nBytes = nSizeByte * 3;
        std::unique_ptr<uint8_t[]> pDest(new uint8_t[static_cast<size_t>(nBytes)]);
        nResult = driver.ReadBlock(kAddress, nBytes, 0x0200, pDest.get());
        if (nResult)
            CheckReadData(transport, 0x0200, pDest.get(), static_cast<size_t>(nBytes));
        break;
    }
    case 2: // a block write: every piece must be echoed
    {
        const int nBytes = nSizeByte * 2;
        std::vector<uint8_t> source(static_cast<size_t>(nBytes), 0x5A);
        nResult = driver.WriteBlock(kAddress, nBytes, 0x0300, source.data());
        if (nResult)
            for (const auto& reply : transport.m_Replies)
                FUZZ_CHECK(reply.size() == 8 && reply[1] == 16);
        break;
    }
    default: // a command key
        nResult = driver.WriteCommand(static_cast<uint16_t>(nSizeByte), 0x1234);
        break;
    }
    // A failure is never silent while the user has not asked to stop: exactly one
    // failure to tell, and none for a request that got through.
    const size_t nFailures = driver.TakeFailures().size();
    FUZZ_CHECK(nResult != 0 ? nFailures == 0 : nFailures == 1);
    return 0;
}
