// The simulator's request side: the byte stream of a line cut into requests, each
// answered by the corrector, with no fault injected.
//
// Input: a mode byte, then either a raw stream (mode bit 0 clear) fed in chunks of
// 1 + mode/2 bytes, or (bit 0 set) requests as a length byte and a PDU each, sealed
// here with address and CRC so the corrector's register logic is reached. With sealed
// requests, mode bits 1-5 set faults, and the replies must be spoiled just as asked.

#include <algorithm>
#include <string>
#include <vector>

#include "device/RegisterMap.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Crc16.h"
#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/FrameAssembler.h"
#include "sim/RtuResponder.h"

namespace {

constexpr int64_t kGapUs = 4000;

const CCorrectorModel& PristineModel()
{
    // Building the history takes a while: once, then a copy per input.
    static const CCorrectorModel model{CorrectorConfig{}};
    return model;
}

void CheckFrame(const RtuFrame& frame)
{
    const std::vector<uint8_t>& b = frame.bytes;
    FUZZ_CHECK(b.size() >= 8 && CheckCrc16(b.data(), b.size()));
    FUZZ_CHECK(b[1] == kFnReadHolding || b[1] == kFnWriteMultiple);
    FUZZ_CHECK(b.size() == (b[1] == kFnReadHolding ? 8u : 9u + b[6]));
}

// nOwn: the corrector's address when the request came (a settings write may change it).
// The faults of mode bits 1-5 and how they show in a reply.
struct Spoils
{
    bool bByteCount = false;
    bool bException = false; // every request refused with code 2
    size_t nGarbage = 0;
    bool bBadCrc = false;
    bool bForeign = false;
};
constexpr size_t kGarbage = 5;

void CheckReply(const std::vector<uint8_t>& request, const SimReply& reply, uint8_t nOwn, const Spoils& spoils = {})
{
    if (request.size() < 4 || !CheckCrc16(request.data(), request.size()) || (request[0] != nOwn && request[0] != 0))
    {
        FUZZ_CHECK(!reply.bAnswer);
        return;
    }
    if (request[0] == 0)
    {
        FUZZ_CHECK(!reply.bAnswer); // a broadcast is never answered
        return;
    }
    FUZZ_CHECK(reply.bAnswer);
    FUZZ_CHECK(reply.frame.size() >= spoils.nGarbage + 5);
    const std::vector<uint8_t> f(reply.frame.begin() + static_cast<std::ptrdiff_t>(spoils.nGarbage), reply.frame.end());
    // A whole reply to the function asked, its CRC and address right unless spoiled.
    FUZZ_CHECK(CheckCrc16(f.data(), f.size()) != spoils.bBadCrc);
    FUZZ_CHECK((f[0] == nOwn) != spoils.bForeign);
    const uint8_t nFunction = request[1];
    if (f[1] == (nFunction | 0x80))
    {
        FUZZ_CHECK(f.size() == 5 && f[2] >= kExIllegalFunction && f[2] <= kExDeviceFailure);
        FUZZ_CHECK(!spoils.bException || f[2] == kExIllegalAddress);
        return;
    }
    FUZZ_CHECK(!spoils.bException);
    FUZZ_CHECK(f[1] == nFunction);
    if (nFunction == kFnReadHolding)
    {
        const size_t nCount = static_cast<size_t>((request[4] << 8) | request[5]);
        FUZZ_CHECK(2 * nCount <= static_cast<size_t>(kMaxReadBytes));
        // The byte count fault takes two bytes off a read of two registers or more, else adds two.
        const size_t nBytes = !spoils.bByteCount ? 2 * nCount : nCount >= 2 ? 2 * nCount - 2 : 2 * nCount + 2;
        FUZZ_CHECK(f.size() == 5 + nBytes && f[2] == nBytes);
    }
    else
    {
        FUZZ_CHECK(nFunction == kFnWriteMultiple);
        FUZZ_CHECK(f.size() == 8 && std::equal(f.begin() + 2, f.begin() + 6, request.begin() + 2));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    CCorrectorModel model(PristineModel());
    CFaultPlan faults;
    CRtuResponder responder(model, faults, 1);
    const uint8_t nMode = pData[0];
    const uint8_t* p = pData + 1;
    const size_t n = nSize - 1;

    if ((nMode & 1) != 0)
    {
        Spoils spoils;
        std::string strError;
        const auto Add = [&](int nBit, const char* pszRule, bool& bFlag) {
            if ((nMode & nBit) == 0)
                return;
            FUZZ_CHECK(faults.Add(pszRule, strError));
            bFlag = true;
        };
        Add(2, "bytecount", spoils.bByteCount);
        Add(4, "exception=2", spoils.bException);
        bool bGarbage = false;
        Add(8, "garbage=5", bGarbage);
        spoils.nGarbage = bGarbage ? kGarbage : 0;
        Add(16, "badcrc", spoils.bBadCrc);
        Add(32, "foreign", spoils.bForeign);
        // Whole requests, as a master that frames correctly would send them.
        for (size_t nPos = 0; nPos < n;)
        {
            const size_t nLen = std::min<size_t>(p[nPos], n - nPos - 1);
            std::vector<uint8_t> request{model.Address()};
            request.insert(request.end(), p + nPos + 1, p + nPos + 1 + nLen);
            nPos += 1 + nLen;
            request.resize(request.size() + 2);
            AppendCrc16(request.data(), request.size() - 2);
            const uint8_t nOwn = model.Address();
            CheckReply(request, responder.Handle(request.data(), request.size()), nOwn, spoils);
        }
        return 0;
    }

    CFrameAssembler assembler;
    const size_t nChunk = 1 + nMode / 2;
    int64_t nNowUs = 0;
    for (size_t nPos = 0; nPos < n; nPos += nChunk)
    {
        const size_t nTake = std::min(nChunk, n - nPos);
        assembler.Feed(p + nPos, nTake, nNowUs);
        FUZZ_CHECK(!assembler.Empty() || nTake == 0);
        RtuFrame frame;
        while (assembler.TakeFrame(frame))
        {
            CheckFrame(frame);
            const uint8_t nOwn = model.Address();
            CheckReply(frame.bytes, responder.Handle(frame.bytes.data(), frame.bytes.size()), nOwn);
        }
        nNowUs += 1000;
    }
    // The line falls silent: the rest is one frame, answered only if it is a request.
    RtuFrame frame;
    if (assembler.TakeOnSilence(nNowUs + kGapUs, kGapUs, frame))
    {
        FUZZ_CHECK(frame.bytes.size() <= CFrameAssembler::kMaxBuffer);
        const uint8_t nOwn = model.Address();
        CheckReply(frame.bytes, responder.Handle(frame.bytes.data(), frame.bytes.size()), nOwn);
    }
    FUZZ_CHECK(assembler.Empty());
    return 0;
}
