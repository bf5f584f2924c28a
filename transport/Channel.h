#pragma once
// One physical channel kind behind the transport: serial line, Hayes modem, remote modem
// initialisation, UDP or TCP. The transport object picks one at Open; the RTU exchange
// runs the same way over each.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Transport.h"
#include "transport/AbortSignal.h"

class CTransportEvents;

enum class IoStatus
{
    Ok,
    Timeout,
    Aborted,
    Broken, // the connection is gone (the sink has been told)
    Failed,
};

// What Open, Close and Transact return; 0 is success, the rest only tells failures apart.
enum TransportResult : int32_t
{
    trOk = 0,
    trFailed = 1,
    trTimeout = 2,
    trAborted = 3,
    trNotOpen = 4,
    trBadParams = 5,
    trBroken = 6,
};

class CChannel
{
public:
    CChannel(const CAbortSignal& abort, CTransportEvents& events) : m_Abort(abort), m_Events(events) {}
    virtual ~CChannel() = default;
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // Texts are UTF-8.
    virtual bool Open(const TransportOpenParams& params, std::string& strError) = 0;
    // Idempotent.
    virtual bool Close(std::string& strError) = 0;
    // False while the channel cannot carry a request (not connected, connection lost,
    // or a kind that carries no requests).
    virtual bool CanExchange(std::string& strError) const = 0;

    // Drops whatever has arrived and not been read, within a bound of time and bytes:
    // false when bytes keep coming.
    virtual bool FlushInput() = 0;
    virtual IoStatus Send(const uint8_t* pBytes, size_t nCount, std::string& strError) = 0;
    // Waits until at least one byte has arrived or the deadline passes; reads what is there.
    virtual IoStatus Receive(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived, TransportClock::time_point deadline,
                             std::string& strError) = 0;

    // Time the given number of characters take on the line (0 on sockets).
    virtual int WireTimeMs(double dChars) const = 0;
    // What the computed timeout allows beyond the wire time: device turnaround and the
    // delays of the path (USB adapter, modem pair, network).
    virtual int ReplyMarginMs() const = 0;

    // Set while an answer to a request may still be on the way (its attempt failed or was
    // broken off): the next request waits until the line is quiet.
    bool Unsettled() const { return m_bUnsettled; }
    void SetUnsettled(bool bUnsettled) { m_bUnsettled = bUnsettled; }

protected:
    // Most a flush drops before it counts the line as busy.
    static constexpr size_t kMaxFlushBytes = 64 * 1024;

    const CAbortSignal& m_Abort;
    CTransportEvents& m_Events;

private:
    bool m_bUnsettled = false;
};
