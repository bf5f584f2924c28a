// The transport's RTU reader: a request, then whatever the line brings back, in chunks.
//
// Input: address, PDU length, PDU, a control byte, then the received bytes. Control
// bit 0 seals the received bytes with their CRC (from the offset in bits 1-7), so the
// reader's later checks are reached; chunk sizes come from the PDU's first byte.

#include <algorithm>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/Crc16.h"
#include "transport/RtuFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 3)
        return 0;
    const uint8_t nAddress = pData[0];
    const size_t nPduLen = std::min<size_t>(pData[1], nSize - 2);
    const uint8_t* pPdu = pData + 2;
    CRtuFrame frame;
    const bool bAccepted = frame.SetRequest(nAddress, pPdu, nPduLen);
    size_t nPos = 2 + nPduLen;
    if (!bAccepted)
    {
        FUZZ_CHECK(frame.ExpectedReplyLength() == 0);
        return 0;
    }
    const std::vector<uint8_t>& request = frame.Request();
    FUZZ_CHECK(request.size() == nPduLen + 3);
    FUZZ_CHECK(request[0] == nAddress && CheckCrc16(request.data(), request.size()));
    FUZZ_CHECK(std::equal(pPdu, pPdu + nPduLen, request.begin() + 1));
    FUZZ_CHECK(frame.ExpectedReplyLength() >= 5 && frame.ExpectedReplyLength() <= kMaxRtuFrame);

    if (nPos >= nSize)
        return 0;
    const uint8_t nControl = pData[nPos++];
    std::vector<uint8_t> stream(pData + nPos, pData + nSize);
    if ((nControl & 1) != 0)
    {
        const size_t nFrom = std::min<size_t>(nControl >> 1, stream.size());
        stream.resize(stream.size() + 2);
        AppendCrc16(stream.data() + nFrom, stream.size() - 2 - nFrom);
    }

    const size_t nChunk = 1 + pPdu[0] % 16;
    RtuState state = RtuState::NeedMore;
    size_t nFed = 0;
    while (nFed < stream.size() && state == RtuState::NeedMore)
    {
        const size_t n = std::min(nChunk, stream.size() - nFed);
        state = frame.Feed(stream.data() + nFed, n);
        nFed += n;
    }
    FUZZ_CHECK(frame.ReceivedCount() == nFed && frame.Received().size() == std::min(nFed, kMaxRtuShown));
    if (state != RtuState::Complete)
    {
        FUZZ_CHECK(frame.ReplyLength() == 0);
        FUZZ_CHECK(state == RtuState::NeedMore || (state == RtuState::Damaged && frame.Fault() == RtuFault::Crc));
        return 0;
    }
    // A complete reply is ours, whole, checked, and lies within what came in.
    const size_t nLen = frame.ReplyLength();
    const uint8_t* pReply = frame.Reply();
    FUZZ_CHECK(nLen >= 5 && nLen <= nFed && nLen <= kMaxRtuFrame);
    FUZZ_CHECK(pReply[0] == nAddress);
    FUZZ_CHECK(pReply[1] == pPdu[0] || pReply[1] == (pPdu[0] | 0x80));
    FUZZ_CHECK(CheckCrc16(pReply, nLen));
    // A read reply is of the length asked for (an exception aside).
    if (pReply[1] == pPdu[0])
        FUZZ_CHECK(nLen == frame.ExpectedReplyLength());
    FUZZ_CHECK(std::search(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(nFed), pReply, pReply + nLen) !=
               stream.begin() + static_cast<std::ptrdiff_t>(nFed));
    if (pReply[1] == pPdu[0] && nLen == 8 && (pPdu[0] == 5 || pPdu[0] == 6 || pPdu[0] == 15 || pPdu[0] == 16))
        FUZZ_CHECK(std::equal(pReply + 2, pReply + 6, request.begin() + 2));
    return 0;
}
