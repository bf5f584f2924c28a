#pragma once
// The program's contract with the transport library (Transport.so). The library owns
// the physical channel; the program builds and checks the ModBus PDUs itself.
// Slot order of both interfaces is part of the contract: do not reorder.

#include <cstdint>

class ITransportSink
{
public:
    // Every block of bytes on the wire, whole frames with address and CRC.
    virtual int32_t OnSend(const uint8_t* pBytes, int32_t nCount) = 0;
    virtual int32_t OnReceive(const uint8_t* pBytes, int32_t nCount) = 0;
    // pszText is code page 1251. Codes 0 and 7: progress; 1-5: connection broken.
    virtual int32_t OnEvent(const char* pszText, int32_t nCode, int32_t nModemFlag) = 0;

protected:
    ~ITransportSink() = default;
};

enum ChannelKind : int32_t
{
    ckDirect = 0,
    ckModem = 1,
    ckUdp = 2,
    ckRemoteModemInit = 4,
    ckTcp = 5,
};

// Same fields in the same order as the library expects; pointers are typed because
// they do not fit a 32-bit word on 64-bit platforms.
struct TransportOpenParams
{
    int32_t nKind = 0; // ChannelKind
    int32_t nPort = 0; // COM number (1 = COM1), or IP port for UDP/TCP
    int32_t nBaudRate = 0;
    const char* pszInitOrIp = nullptr; // init string + CR LF, or IPv4 address for UDP/TCP
    const char* pszPhone = nullptr;
    int32_t nDialMode = 0;     // 1 tone, 0 pulse
    int32_t nHardwareTout = 0; // ms; 0 = computed by the library
    int32_t nConnectTout = 0;  // s
    int32_t anReserved[4] = {0, 0, 0, 0};
    ITransportSink* pSink = nullptr;
};

struct TransportExchangeParams
{
    const uint8_t* pRequest = nullptr; // bare PDU, function code first
    int32_t nRequestLen = 0;
    uint8_t* pReply = nullptr; // receives the whole reply frame from its address byte
    int32_t nReplyCapacity = 0;
    int32_t* pnReplyLen = nullptr;
    int32_t nAttempts = 0;
    int32_t nPauseMs = 0; // between attempts
    int32_t nFraming = 0; // always 0: library adds address and CRC
    // Nonzero: before the request the line is drained until it has been quiet for a
    // whole reply time-out, so nothing an earlier request brought can pass for its reply.
    int32_t nSettleFirst = 0;
    int32_t anReserved1[2] = {0, 0};
    int32_t nAddress = 0; // device network address
    int32_t anReserved2[4] = {0, 0, 0, 0};
};

class ITransport
{
public:
    virtual int32_t Reserved1() = 0; // never called by the program
    virtual int32_t Reserved2() = 0; // never called by the program
    virtual int32_t Release() = 0;
    virtual int32_t Open(TransportOpenParams params) = 0;
    virtual int32_t Close() = 0;
    virtual int32_t Abort() = 0;            // from any thread
    virtual const char* GetErrorText() = 0; // code page 1251
    virtual int32_t Transact(TransportExchangeParams params) = 0;

protected:
    ~ITransport() = default;
};

// An Abort that finds no call in progress still stops any call that starts within this
// time of it (the caller may be just entering one).
constexpr int kLateAbortWindowMs = 250;

extern "C" {
typedef ITransport* (*PFN_CreateTransport)();
}

constexpr const char* kTransportEntryPoint = "CreateTransport";
