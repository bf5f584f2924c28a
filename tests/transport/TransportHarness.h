#pragma once
// The real Transport.so as the program loads it (the program's binding: absolute path,
// CreateTransport), a sink that records every callback, a private settings file that
// maps COM numbers to test ptys, and ModBus PDU helpers.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageHost.h"
#include "platform/Transport.h"
#include "tests/support/TempDir.h"

struct SinkEvent
{
    std::string strText; // UTF-8
    int nCode = 0;
    int nModemFlag = 0;
};

class CRecordingSink : public ITransportSink
{
public:
    int32_t OnSend(const uint8_t* pBytes, int32_t nCount) override;
    int32_t OnReceive(const uint8_t* pBytes, int32_t nCount) override;
    int32_t OnEvent(const char* pszText, int32_t nCode, int32_t nModemFlag) override;

    std::vector<std::vector<uint8_t>> Sent() const;
    std::vector<std::vector<uint8_t>> Received() const;
    std::vector<SinkEvent> Events() const;
    // The last event with a code of 1-5, or an empty one.
    SinkEvent LastBreak() const;
    void Clear();

private:
    mutable std::mutex m_Lock;
    std::vector<std::vector<uint8_t>> m_Sent;
    std::vector<std::vector<uint8_t>> m_Received;
    std::vector<SinkEvent> m_Events;
};

class CSilentMessageHost : public IMessageHost
{
public:
    int MessageBox(const std::string& strText, const std::string&, MsgIcon, MsgButtons) override
    {
        m_strLast = strText;
        return IDOK;
    }
    std::string m_strLast;
};

// Points the transport's settings ($KVELMAR_CONFIG) at a private file in a temporary
// directory; COM numbers are mapped to device paths there.
class CPortMap
{
public:
    CPortMap();
    ~CPortMap();
    void Map(int nCom, const std::string& strDevice);
    const std::string& Dir() const { return m_Dir.Path(); }

private:
    CTempDir m_Dir{"kvelmar-transport"};
    std::string m_strFile;
};

class CTransportUnderTest
{
public:
    CTransportUnderTest();
    ~CTransportUnderTest();

    bool IsLoaded() const { return m_pTransport != nullptr; }
    ITransport* operator->() const { return m_pTransport; }
    ITransport& Get() const { return *m_pTransport; }
    // GetErrorText as UTF-8.
    std::string Error() const;

    int OpenSerial(int nCom, int nBaud = 9600, int nHardwareTout = 0);
    int OpenModem(int nCom, const std::string& strPhone, int nConnectTout = 10, int nDialMode = 1,
                  const std::string& strInit = "AT&FL1E0V1&D2X4S7=120S10=90\r\n");
    int OpenRemoteInit(int nCom, const std::string& strInit);
    int OpenNet(int nKind, const std::string& strIp, int nPort, int nHardwareTout = 0);

    // Function 3 of nCount registers from nStart; the whole reply frame on success.
    int Read(int nAddress, uint16_t nStart, uint16_t nCount, std::vector<uint8_t>& reply, int nAttempts = 1,
             int nPauseMs = 0);
    // Function 16 of the given register values.
    int Write(int nAddress, uint16_t nStart, const std::vector<uint16_t>& values, std::vector<uint8_t>& reply,
              int nAttempts = 1);
    int TransactPdu(int nAddress, const std::vector<uint8_t>& pdu, std::vector<uint8_t>& reply, int nAttempts = 1,
                    int nPauseMs = 0);

    CRecordingSink m_Sink;
    CSilentMessageHost m_Host;

private:
    // The fields every kind fills the same way; the text pointers point at our buffers.
    TransportOpenParams Params(int nKind, int nPort) const;
    int Open(TransportOpenParams params);

    void* m_hLib = nullptr;
    PFN_CreateTransport m_pfnCreate = nullptr;
    ITransport* m_pTransport = nullptr;
    char m_szInit[260] = {};
    char m_szPhone[260] = {};
};

bool Contains(const std::string& strText, const std::string& strPart);
// The sink was told of a broken connection (code 1-5) with the modem flag down; the
// event's text contains strPart.
void ExpectBrokenConnection(const CRecordingSink& sink, const std::string& strPart);

// The register values of a function-3 reply frame (big-endian words from byte 3).
std::vector<uint16_t> ReplyWords(const std::vector<uint8_t>& reply);
// Milliseconds since a start point.
long ElapsedMs(std::chrono::steady_clock::time_point start);
