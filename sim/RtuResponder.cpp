/*
 * Turns one RTU request frame into the bytes a corrector would send back, spoiled as the fault
 * plan says. Handle checks length, CRC and address and draws the request's faults. It then takes
 * the reply PDU from an injected exception, from RefuseRun when a multi-record archive read meets
 * a refusal mode, or from Execute against the model. The own framed reply may follow noise, an
 * older kept reply or a short copy, and it joins a small history that later "previous" faults
 * replay.
 */
#include "sim/RtuResponder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/RegisterMap.h"
#include "platform/Crc16.h"
#include "sim/CorrectorModel.h"

namespace {

// Daily, monthly and event records lie in registers 0x0000 to 0x07FF, in units of 16
// registers: a daily or monthly record, or a sector of four events.
constexpr uint16_t kArchiveAreasEnd = reg::kEvents + reg::kEventRegs;
constexpr uint16_t kArchiveUnitRegs = 16;
// Replies kept for the "previous" fault (its largest value).
constexpr size_t kKeptReplies = 8;

// A function-3 read of the archive areas that covers more than one unit.
bool IsArchiveRun(const uint8_t* pPdu, size_t nLength)
{
    if (nLength != 5 || pPdu[0] != kFnReadHolding)
        return false;
    const unsigned nStart = static_cast<unsigned>((pPdu[1] << 8) | pPdu[2]);
    const unsigned nCount = static_cast<unsigned>((pPdu[3] << 8) | pPdu[4]);
    // Start 0x0010 with count 32 spans units 1 and 2 and is a run; start 0x0012 with count 14 ends
    // at 0x001F inside unit 1 and is not. A zero count is refused before nStart + nCount - 1 could
    // fall below nStart.
    return nCount > 0 && nStart < kArchiveAreasEnd &&
           nStart / kArchiveUnitRegs != (nStart + nCount - 1) / kArchiveUnitRegs;
}

std::vector<uint8_t> FramePdu(uint8_t nAddress, const std::vector<uint8_t>& pdu)
{
    std::vector<uint8_t> frame;
    frame.push_back(nAddress);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    frame.resize(frame.size() + 2);
    AppendCrc16(frame.data(), frame.size() - 2);
    return frame;
}

void PutExceptionPdu(std::vector<uint8_t>& reply, uint8_t nFunction, uint8_t nCode)
{
    reply.assign({static_cast<uint8_t>(nFunction | 0x80), nCode});
}

} // namespace

std::string HexBytes(const uint8_t* p, size_t n)
{
    std::string str;
    str.reserve(n * 3);
    char buf[4];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", p[i]);
        str += buf;
    }
    return str;
}

CRtuResponder::CRtuResponder(CCorrectorModel& model, CFaultPlan& faults, uint64_t nSeed)
    : m_Model(model), m_Faults(faults), m_Noise(nSeed, -3)
{
}

SimReply CRtuResponder::Handle(const uint8_t* pFrame, size_t nLength)
{
    SimReply reply;
    // Four bytes is the least a frame holds: address, function and two CRC bytes. Short or corrupt
    // input asks the caller to resynchronise, while a sound frame for another address is just
    // skipped.
    if (nLength < 4)
    {
        reply.strNote = "too short, ignored";
        reply.bDiscardInput = true;
        return reply;
    }
    if (!CheckCrc16(pFrame, nLength))
    {
        reply.strNote = "bad CRC, ignored";
        reply.bDiscardInput = true;
        return reply;
    }
    const uint8_t nAddress = pFrame[0];
    const bool bBroadcast = nAddress == 0;
    if (!bBroadcast && nAddress != m_Model.Address())
    {
        reply.strNote = "for another address";
        return reply;
    }
    m_Model.CountRequest();

    // Faults are drawn only for this address or a broadcast, once per request. An added event or a
    // new gas day changes the model even when the silent fault then suppresses the reply.
    const FaultSet faults = m_Faults.OnRequest();
    reply.strNote = faults.strNames;
    if (faults.bEvent)
        m_Model.AddEvents(1);
    if (faults.bNewDay)
        m_Model.EndGasDay();
    if (faults.bSilent)
        return reply;

    const uint8_t* pPdu = pFrame + 1;
    const size_t nPdu = nLength - 3;
    std::vector<uint8_t> pdu;
    if (faults.nException != 0)
        PutExceptionPdu(pdu, pPdu[0], static_cast<uint8_t>(faults.nException));
    else if (m_Faults.GetRunRefusal() != RunRefusal::None && IsArchiveRun(pPdu, nPdu))
        RefuseRun(pPdu, bBroadcast, pdu);
    else
        Execute(pPdu, nPdu, bBroadcast, pdu);
    // Broadcasts are executed, so writes take effect, but they are never answered; the space is
    // added only after a fault name.
    if (bBroadcast)
    {
        reply.strNote += reply.strNote.empty() ? "broadcast" : " broadcast";
        return reply;
    }

    // A two-register read with count 4 loses its last register and becomes count 2, while a
    // one-register read with count 2 gains two zero bytes and count 4. Exception replies, whose
    // first byte has the top bit set, are left alone.
    if (faults.bByteCount && pdu.size() >= 2 && pdu[0] == kFnReadHolding)
    {
        // Keep the frame well formed: only the count disagrees with the request.
        if (pdu[1] >= 4)
        {
            pdu.resize(pdu.size() - 2);
            pdu[1] = static_cast<uint8_t>(pdu[1] - 2);
        }
        else
        {
            pdu.insert(pdu.end(), {0, 0});
            pdu[1] = static_cast<uint8_t>(pdu[1] + 2);
        }
    }

    // The frame is built in order: noise, an older kept reply, a short copy, then this request's
    // own frame, whose start nStart records.
    for (int i = 0; i < faults.nGarbage; ++i)
        reply.frame.push_back(static_cast<uint8_t>(m_Noise.Next()));
    // nPrevious 1 replays the reply to the request before this one, because the current reply is
    // pushed only later; asking further back than the history holds adds nothing.
    if (faults.nPrevious > 0 && static_cast<size_t>(faults.nPrevious) <= m_LastReplies.size())
    {
        const std::vector<uint8_t>& old = m_LastReplies[m_LastReplies.size() - static_cast<size_t>(faults.nPrevious)];
        reply.frame.insert(reply.frame.end(), old.begin(), old.end());
    }
    if (faults.bWrongCount && pdu.size() >= 4 && pdu[0] == kFnReadHolding)
    {
        // Sound in itself, only two bytes short of what was asked.
        std::vector<uint8_t> shortPdu(pdu.begin(), pdu.end() - 2);
        shortPdu[1] = static_cast<uint8_t>(shortPdu[1] - 2);
        const std::vector<uint8_t> wrong = FramePdu(nAddress, shortPdu);
        reply.frame.insert(reply.frame.end(), wrong.begin(), wrong.end());
    }
    const size_t nStart = reply.frame.size();
    uint8_t nReplyAddress = nAddress;
    if (faults.bForeign)
        nReplyAddress = static_cast<uint8_t>(nAddress >= 247 ? 1 : nAddress + 1);
    std::vector<uint8_t> own = FramePdu(nReplyAddress, pdu);
    if (faults.bBadCrc)
        own.back() ^= 0x5A;
    reply.frame.insert(reply.frame.end(), own.begin(), own.end());
    // The history keeps own frames as sent, wrong address or spoiled CRC included, trimmed to the
    // newest kKeptReplies.
    m_LastReplies.push_back(own);
    if (m_LastReplies.size() > kKeptReplies)
        m_LastReplies.pop_front();
    reply.nCopyGapMs = faults.nDuplicateMs;
    reply.nCopyFrom = nStart;

    reply.bAnswer = true;
    reply.nDelayMs = faults.nDelayMs;
    reply.nGapMs = faults.nDribbleMs;
    reply.bDropAfter = faults.bDrop;
    return reply;
}

void CRtuResponder::RefuseRun(const uint8_t* pPdu, bool bBroadcast, std::vector<uint8_t>& reply)
{
    const RunRefusal refusal = m_Faults.GetRunRefusal();
    if (refusal == RunRefusal::Exception)
        return PutExceptionPdu(reply, pPdu[0], kExIllegalAddress);
    // Under First the counter advances on each run, so only the first run met is answered in full
    // and later runs go to JunkRun; the && keeps other modes from counting.
    if (refusal == RunRefusal::First && m_nRunsAnswered++ == 0)
        return Execute(pPdu, 5, bBroadcast, reply);
    if (refusal != RunRefusal::Exception && refusal != RunRefusal::Short)
        return JunkRun(pPdu, bBroadcast, reply);
    // Short: only the first unit, as a corrector that reads one record at a time would.
    const uint16_t nStart = static_cast<uint16_t>((pPdu[1] << 8) | pPdu[2]);
    // Start 0x0013 gives 16 - 3 = 13 registers, 0x0013 to 0x001F, up to the end of its unit; the
    // count is at most 16, so its high byte is 0.
    const uint8_t abFirst[5] = {kFnReadHolding, pPdu[1], pPdu[2], 0,
                                static_cast<uint8_t>(kArchiveUnitRegs - nStart % kArchiveUnitRegs)};
    Execute(abFirst, sizeof(abFirst), bBroadcast, reply);
}

// The run is read for real so the frame and byte count are right; only data bytes are rewritten
// afterwards, and an exception reply passes untouched.
void CRtuResponder::JunkRun(const uint8_t* pPdu, bool bBroadcast, std::vector<uint8_t>& reply)
{
    Execute(pPdu, 5, bBroadcast, reply);
    if (reply.size() < 2 || reply[0] != kFnReadHolding)
        return;
    const uint16_t nStart = static_cast<uint16_t>((pPdu[1] << 8) | pPdu[2]);
    // Start 0x0013 makes the first unit 13 registers, 26 bytes; an aligned start gives 32.
    const size_t nFirst = 2u * (kArchiveUnitRegs - nStart % kArchiveUnitRegs);
    uint8_t* pData = reply.data() + 2;
    const size_t nData = reply.size() - 2;
    const size_t nUnitBytes = 2u * kArchiveUnitRegs;
    // With an unaligned start, Last skips this branch and reaches the final loop, which zeroes
    // from nFirst on.
    if (m_Faults.GetRunRefusal() == RunRefusal::Last && nStart % kArchiveUnitRegs == 0)
    {
        // Every unit carries the one after it, but for the last, which a check of that
        // unit alone finds right.
        std::memmove(pData, pData + nUnitBytes, nData - nUnitBytes);
        return;
    }
    const RunRefusal refusal = m_Faults.GetRunRefusal();
    if (refusal == RunRefusal::Values || refusal == RunRefusal::Middle)
    {
        // Records keep their date and time; the rest is noise. Middle: only in the whole
        // units between the first and the last one the reply holds.
        const bool bEvents = nStart >= reg::kEvents;
        const size_t nRecord = bEvents ? sizeof(EventRecord) : sizeof(ArchiveRecord);
        const size_t nStamp = bEvents ? sizeof(DeviceDateTime) : sizeof(DeviceStamp);
        size_t nFrom = 0;
        size_t nTo = nData;
        if (refusal == RunRefusal::Middle)
        {
            // Byte offsets of the whole units within the reply.
            const size_t nLead = nStart % kArchiveUnitRegs == 0 ? 0 : nFirst;
            const size_t nWhole = (nData - nLead) / nUnitBytes;
            nFrom = nLead + nUnitBytes;
            // Start 0x0010 with 64 registers gives 128 bytes, nLead 0, four whole units, nFrom 32
            // and nTo 96, so only the two inner units are spoiled. With two or fewer whole units,
            // nTo equals nFrom and nothing changes.
            nTo = nWhole > 2 ? nLead + (nWhole - 1) * nUnitBytes : nFrom;
        }
        for (size_t i = nFrom; i < nTo; ++i)
            if ((i - nFrom) % nRecord >= nStamp)
                pData[i] = static_cast<uint8_t>(m_Noise.Next());
        return;
    }
    // Bytes after the first unit are rewritten: Random puts noise, Repeat cycles the first unit's
    // bytes (with nFirst 32, byte 32 copies byte 0), and any other mode reaching here, late First
    // runs and unaligned Last included, puts zeros.
    for (size_t i = nFirst; i < nData; ++i)
    {
        switch (m_Faults.GetRunRefusal())
        {
        case RunRefusal::Random:
            pData[i] = static_cast<uint8_t>(m_Noise.Next());
            break;
        case RunRefusal::Repeat:
            pData[i] = pData[(i - nFirst) % nFirst];
            break;
        default:
            pData[i] = 0;
            break;
        }
    }
}

void CRtuResponder::Execute(const uint8_t* pPdu, size_t nLength, bool bBroadcast, std::vector<uint8_t>& reply)
{
    const uint8_t nFunction = pPdu[0];
    if (nFunction == kFnReadHolding)
    {
        if (nLength != 5)
            return PutExceptionPdu(reply, nFunction, kExIllegalValue);
        if (bBroadcast)
            return; // a broadcast read has nobody to answer to
        const uint16_t nStart = static_cast<uint16_t>((pPdu[1] << 8) | pPdu[2]);
        const uint16_t nCount = static_cast<uint16_t>((pPdu[3] << 8) | pPdu[4]);
        uint8_t data[kMaxReadBytes];
        const uint8_t nCode = m_Model.ReadRegisters(nStart, nCount, data);
        if (nCode != 0)
            return PutExceptionPdu(reply, nFunction, nCode);
        reply.assign({nFunction, static_cast<uint8_t>(2 * nCount)});
        reply.insert(reply.end(), data, data + 2 * nCount);
        return;
    }
    if (nFunction == kFnWriteMultiple)
    {
        // The byte count pPdu[5] must match what follows: two registers carry 4 bytes, giving a
        // 10-byte PDU. The length test runs first so that pPdu[5] exists when it is read.
        if (nLength < 6 || nLength != 6u + pPdu[5])
            return PutExceptionPdu(reply, nFunction, kExIllegalValue);
        const uint16_t nStart = static_cast<uint16_t>((pPdu[1] << 8) | pPdu[2]);
        const uint16_t nCount = static_cast<uint16_t>((pPdu[3] << 8) | pPdu[4]);
        const uint8_t nCode = m_Model.WriteRegisters(nStart, nCount, pPdu + 6, pPdu[5]);
        if (nCode != 0)
            return PutExceptionPdu(reply, nFunction, nCode);
        // A write is acknowledged by echoing function, start and count.
        reply.assign(pPdu, pPdu + 5);
        return;
    }
    PutExceptionPdu(reply, nFunction, kExIllegalFunction);
}
