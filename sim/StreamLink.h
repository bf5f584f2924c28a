#pragma once
// One byte-stream line to a client: the pseudo-terminal or an accepted TCP
// connection. It cuts requests out of what arrives and sends replies when they are
// due, so delays, dribbling and baud-rate pacing are only a matter of due times.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/FrameAssembler.h"
#include "sim/ModemModel.h"

class CStreamLink
{
public:
    // Takes ownership of nFd (closed in the destructor).
    CStreamLink(int nFd, std::string strName, bool bTcp, std::unique_ptr<CModemModel> pModem);
    ~CStreamLink();
    CStreamLink(const CStreamLink&) = delete;
    CStreamLink& operator=(const CStreamLink&) = delete;

    int Fd() const { return m_nFd; }
    const std::string& Name() const { return m_strName; }
    bool IsTcp() const { return m_bTcp; }
    CFrameAssembler& Frames() { return m_Frames; }
    CModemModel* Modem() { return m_pModem.get(); }
    // Which of the correctors served from one process answers here (-1: the main one).
    int Corrector() const { return m_nCorrector; }
    void SetCorrector(int nCorrector) { m_nCorrector = nCorrector; }

    // Bytes that go out at nDueUs, after everything queued before them.
    void Queue(int64_t nDueUs, const uint8_t* p, size_t n, bool bDropAfter = false);
    void Queue(int64_t nDueUs, const std::string& str)
    {
        Queue(nDueUs, reinterpret_cast<const uint8_t*>(str.data()), str.size());
    }
    int64_t NextDue() const;                    // 0: nothing queued
    bool Blocked() const { return m_bBlocked; } // waiting for the peer to take bytes
    // Writes what is due. False when the peer has gone. bDrop: a chunk marked to end
    // the connection has just gone out.
    bool Flush(int64_t nNowUs, bool& bDrop);
    void DiscardOutput()
    {
        m_Out.clear();
        m_nQueued = 0;
    }

    // Most bytes waiting for a client: one that sends requests and never reads its
    // replies is dropped (TCP) or loses them (the pty) once this much is queued.
    static constexpr size_t kMaxQueued = 256 * 1024;

    // When the line is free again after what has been scheduled (baud pacing).
    int64_t LineFreeUs() const { return m_nLineFreeUs; }
    void SetLineFreeUs(int64_t n) { m_nLineFreeUs = n; }

private:
    struct Chunk
    {
        int64_t nDueUs;
        std::vector<uint8_t> bytes;
        size_t nDone;
        bool bDropAfter;
    };

    int m_nFd;
    std::string m_strName;
    bool m_bTcp;
    std::unique_ptr<CModemModel> m_pModem;
    CFrameAssembler m_Frames;
    std::deque<Chunk> m_Out;
    bool m_bBlocked = false;
    size_t m_nQueued = 0;
    bool m_bOverflow = false;
    int64_t m_nLineFreeUs = 0;
    int m_nCorrector = -1;
};
