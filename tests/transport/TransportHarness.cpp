/*
 * Holds the sink, settings redirect and transport wrapper. The sink copies each send, receive and
 * event callback under one mutex and gives readers copies. CPortMap points KVELMAR_CONFIG at a
 * file of COM-to-device entries. The wrapper loads Transport.so, fills open parameters and builds
 * ModBus function 3 and 16 PDUs. Each Open helper goes through Open, which points the sink at
 * m_Sink. Texts passed to the transport live in the object's own buffers, so their pointers
 * outlive the helper call.
 */
#include "tests/transport/TransportHarness.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "link/TransportBinding.h"
#include "platform/Cp1251.h"
#include "platform/IniProfile.h"

int32_t CRecordingSink::OnSend(const uint8_t* pBytes, int32_t nCount)
{
    // Each callback copies its nCount bytes into a vector of its own and returns 0.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sent.emplace_back(pBytes, pBytes + nCount);
    return 0;
}

int32_t CRecordingSink::OnReceive(const uint8_t* pBytes, int32_t nCount)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Received.emplace_back(pBytes, pBytes + nCount);
    return 0;
}

int32_t CRecordingSink::OnEvent(const char* pszText, int32_t nCode, int32_t nModemFlag)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Text is converted from CP1251 on arrival, so stored events are UTF-8.
    m_Events.push_back({Cp1251ToUtf8(pszText), nCode, nModemFlag});
    return 0;
}

std::vector<std::vector<uint8_t>> CRecordingSink::Sent() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Returns a copy, so the caller reads it without holding the lock.
    return m_Sent;
}

std::vector<std::vector<uint8_t>> CRecordingSink::Received() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Received;
}

std::vector<SinkEvent> CRecordingSink::Events() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Events;
}

SinkEvent CRecordingSink::LastBreak() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Searches from the newest event. The empty result has nCode 0, so ExpectBrokenConnection
    // fails on it.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->nCode >= 1 && it->nCode <= 5)
            return *it;
    return {};
}

void CRecordingSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sent.clear();
    m_Received.clear();
    m_Events.clear();
}

CPortMap::CPortMap()
{
    m_strFile = m_Dir.Path() + "/Kvelmar.conf";
    ::setenv("KVELMAR_CONFIG", m_strFile.c_str(), 1);
}

CPortMap::~CPortMap()
{
    ::unsetenv("KVELMAR_CONFIG");
}

void CPortMap::Map(int nCom, const std::string& strDevice)
{
    // Each call writes one key: Map(3, "/dev/pts/7") sets Device3 to /dev/pts/7 under
    // Settings/CommPort.
    CIniProfile profile("Kvelmar", m_strFile);
    profile.WriteString("Settings/CommPort", "Device" + std::to_string(nCom), strDevice);
}

CTransportUnderTest::CTransportUnderTest()
{
    LoadTransportLibrary(std::string(KVELMAR_BIN_DIR) + "/Transport.so", m_Host, m_hLib, m_pfnCreate, m_pTransport);
}

CTransportUnderTest::~CTransportUnderTest()
{
    // The transport is closed before its library is released.
    if (m_pTransport)
        m_pTransport->Close();
    ReleaseTransportLibrary(m_hLib, m_pfnCreate, m_pTransport);
}

std::string CTransportUnderTest::Error() const
{
    // Needs a loaded transport (IsLoaded).
    return Cp1251ToUtf8(m_pTransport->GetErrorText());
}

int CTransportUnderTest::Open(TransportOpenParams params)
{
    // params is a copy; any sink the caller set is replaced.
    params.pSink = &m_Sink;
    return m_pTransport->Open(params);
}

TransportOpenParams CTransportUnderTest::Params(int nKind, int nPort) const
{
    // The fields not set here keep TransportOpenParams' defaults: 9600 baud, a connect timeout of
    // 25, and text pointers aimed at m_szInit and m_szPhone.
    TransportOpenParams params;
    params.nKind = nKind;
    params.nPort = nPort;
    params.nBaudRate = 9600;
    params.pszInitOrIp = m_szInit;
    params.pszPhone = m_szPhone;
    params.nConnectTout = 25;
    return params;
}

int CTransportUnderTest::OpenSerial(int nCom, int nBaud, int nHardwareTout)
{
    TransportOpenParams params = Params(ckDirect, nCom);
    params.nBaudRate = nBaud;
    params.nHardwareTout = nHardwareTout;
    return Open(params);
}

int CTransportUnderTest::OpenModem(int nCom, const std::string& strPhone, int nConnectTout, int nDialMode,
                                   const std::string& strInit)
{
    // snprintf cuts the text to 259 characters plus the terminator.
    std::snprintf(m_szInit, sizeof m_szInit, "%s", strInit.c_str());
    std::snprintf(m_szPhone, sizeof m_szPhone, "%s", strPhone.c_str());
    TransportOpenParams params = Params(ckModem, nCom);
    params.nDialMode = nDialMode;
    params.nConnectTout = nConnectTout;
    return Open(params);
}

int CTransportUnderTest::OpenRemoteInit(int nCom, const std::string& strInit)
{
    std::snprintf(m_szInit, sizeof m_szInit, "%s", strInit.c_str());
    // Cleared so a number from an earlier OpenModem is not passed on.
    m_szPhone[0] = 0;
    return Open(Params(ckRemoteModemInit, nCom));
}

int CTransportUnderTest::OpenNet(int nKind, const std::string& strIp, int nPort, int nHardwareTout)
{
    // For network kinds the address goes in the init-or-IP text.
    std::snprintf(m_szInit, sizeof m_szInit, "%s", strIp.c_str());
    m_szPhone[0] = 0;
    TransportOpenParams params = Params(nKind, nPort);
    params.nHardwareTout = nHardwareTout;
    return Open(params);
}

int CTransportUnderTest::TransactPdu(int nAddress, const std::vector<uint8_t>& pdu, std::vector<uint8_t>& reply,
                                     int nAttempts, int nPauseMs)
{
    uint8_t buffer[1024] = {};
    // Starts at -1, so if the transport leaves it unset or reports no length, reply ends up empty.
    int32_t nReplyLen = -1;
    TransportExchangeParams params;
    params.pRequest = pdu.data();
    params.nRequestLen = static_cast<int32_t>(pdu.size());
    params.pReply = buffer;
    params.nReplyCapacity = sizeof buffer;
    params.pnReplyLen = &nReplyLen;
    params.nAttempts = nAttempts;
    params.nPauseMs = nPauseMs;
    params.nAddress = nAddress;
    const int nResult = m_pTransport->Transact(params);
    reply.assign(buffer, buffer + (nReplyLen > 0 ? nReplyLen : 0));
    return nResult;
}

int CTransportUnderTest::Read(int nAddress, uint16_t nStart, uint16_t nCount, std::vector<uint8_t>& reply,
                              int nAttempts, int nPauseMs)
{
    // The PDU has no address or checksum; the address travels separately. Read(1, 0x0102, 4) sends
    // 03 01 02 00 04.
    const std::vector<uint8_t> pdu = {0x03, static_cast<uint8_t>(nStart >> 8), static_cast<uint8_t>(nStart),
                                      static_cast<uint8_t>(nCount >> 8), static_cast<uint8_t>(nCount)};
    return TransactPdu(nAddress, pdu, reply, nAttempts, nPauseMs);
}

int CTransportUnderTest::Write(int nAddress, uint16_t nStart, const std::vector<uint16_t>& values,
                               std::vector<uint8_t>& reply, int nAttempts)
{
    // Quantity high byte 0, then count and byte count: values {0x1234} at 0x0010 give 10 00 10 00
    // 01 02 12 34.
    std::vector<uint8_t> pdu = {0x10, static_cast<uint8_t>(nStart >> 8),   static_cast<uint8_t>(nStart),
                                0,    static_cast<uint8_t>(values.size()), static_cast<uint8_t>(values.size() * 2)};
    for (uint16_t v : values)
    {
        pdu.push_back(static_cast<uint8_t>(v >> 8));
        pdu.push_back(static_cast<uint8_t>(v));
    }
    return TransactPdu(nAddress, pdu, reply, nAttempts);
}

bool Contains(const std::string& strText, const std::string& strPart)
{
    return strText.find(strPart) != std::string::npos;
}

void ExpectBrokenConnection(const CRecordingSink& sink, const std::string& strPart)
{
    const SinkEvent broken = sink.LastBreak();
    EXPECT_GE(broken.nCode, 1);
    EXPECT_LE(broken.nCode, 5);
    EXPECT_EQ(broken.nModemFlag, 0);
    EXPECT_TRUE(Contains(broken.strText, strPart)) << broken.strText;
}

std::vector<uint16_t> ReplyWords(const std::vector<uint8_t>& reply)
{
    std::vector<uint16_t> words;
    if (reply.size() < 5)
        return words;
    // Frame is address, function, byte count, data. For 01 03 04 00 0A 01 F4, nBytes is 4, giving
    // 0x000A and 0x01F4. The loop stops at the byte count or the frame end, whichever comes first,
    // so bytes after the counted data and an odd trailing byte are ignored.
    const size_t nBytes = reply[2];
    for (size_t i = 0; i + 1 < nBytes && 4 + i < reply.size(); i += 2)
        words.push_back(static_cast<uint16_t>((reply[3 + i] << 8) | reply[4 + i]));
    return words;
}

// Whole milliseconds, rounded down.
long ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}
