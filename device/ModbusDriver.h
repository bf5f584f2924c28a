#pragma once
// ModBus request layer: builds function 3 and 16 PDUs, hands them to the transport,
// checks the reply and copies data out. Register data are never byte-swapped.
// A base of CCorrectorLink; runs on the worker thread only.

#include <atomic>
#include <cstdint>
#include <string>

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

// How a read that the caller can do without ended.
enum class ReadOutcome
{
    Ok,
    Failed,  // the request did not get through; the user has been told
    Refused, // an exception, another amount of data, or no whole reply (TryReadRegisters)
};

class CModbusDriver
{
public:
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

    uint8_t m_Request[kModbusBufferSize] = {};
    int32_t m_nRequestLen = 0;
    uint8_t m_Reply[kModbusBufferSize] = {};
    int32_t m_nReplyLen = 0;
    uint8_t m_NetNum = 0;
    ExchangeSettings m_Exchange;
    std::atomic<uint8_t> m_bConnectDone{0};
    std::atomic<int32_t> m_bDeviceConnected{0};
    std::atomic<int32_t> m_bUserStop{0};
    ITransport* m_pTransport = nullptr;

protected:
    explicit CModbusDriver(IMessageHost& host);
    ~CModbusDriver() = default;

    IMessageHost& m_MsgHost;

private:
    // A message box, unless the user has asked to stop.
    void Say(const std::string& strText, const char* pszCaption, MsgIcon icon);
    ReadOutcome ReadChecked(uint8_t nAddress, uint16_t nStart, uint16_t nCount, void* pDest, int nDestSize,
                            bool bSayRefusal);
};
