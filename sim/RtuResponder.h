#pragma once
// One RTU request in, at most one RTU reply out: address, CRC, function and the
// corrector's answer, spoiled as the fault plan says. Channels stay thin around it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/FaultPlan.h"
#include "sim/SimRandom.h"

class CCorrectorModel;

struct SimReply
{
    bool bAnswer = false;       // false: nothing goes back
    std::vector<uint8_t> frame; // the bytes to send, noise included
    int nDelayMs = 0;
    int nGapMs = -1; // >= 0: a byte at a time with this gap
    bool bDropAfter = false;
    int nCopyGapMs = -1;        // >= 0: the reply goes out again this long after it ends
    size_t nCopyFrom = 0;       // where the copied reply starts in frame (after noise)
    bool bDiscardInput = false; // the request was damaged: resynchronise the stream
    std::string strNote;        // for the request log
};

class CRtuResponder
{
public:
    CRtuResponder(CCorrectorModel& model, CFaultPlan& faults, uint64_t nSeed);

    SimReply Handle(const uint8_t* pFrame, size_t nLength);

private:
    // Executes a PDU (function code first); fills the reply PDU.
    void Execute(const uint8_t* pPdu, size_t nLength, bool bBroadcast, std::vector<uint8_t>& reply);
    // A read of several archive records from a corrector that does not allow it.
    void RefuseRun(const uint8_t* pPdu, bool bBroadcast, std::vector<uint8_t>& reply);

    // Reads of several records answered with sound frames of the wrong contents.
    void JunkRun(const uint8_t* pPdu, bool bBroadcast, std::vector<uint8_t>& reply);

    CCorrectorModel& m_Model;
    CFaultPlan& m_Faults;
    CSimRandom m_Noise;
    // The last reply frames sent, newest last, for the "previous" fault.
    std::deque<std::vector<uint8_t>> m_LastReplies;
    int m_nRunsAnswered = 0; // runs of records answered so far (RunRefusal::First)
};

// "01 03 0D 00" for logs and tests.
std::string HexBytes(const uint8_t* p, size_t n);
