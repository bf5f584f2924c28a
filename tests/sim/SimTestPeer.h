#pragma once
// A raw RTU peer for the simulator tests: builds requests, talks over a TCP socket,
// UDP or a pty, and reads a reply by its length, so a test sees exactly the bytes
// the simulator sent (faults included).

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadRequest(uint8_t nAddress, uint16_t nStart, uint16_t nCount);
std::vector<uint8_t> WriteRequest(uint8_t nAddress, uint16_t nStart, const std::vector<uint8_t>& data);
// The frame with its CRC appended.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame);

class CTestPeer
{
public:
    ~CTestPeer();
    bool ConnectTcp(int nPort);
    bool OpenUdp(int nPort);
    bool OpenPty(const std::string& strPath);
    void Close();

    bool Send(const std::vector<uint8_t>& bytes);
    bool SendText(const std::string& str) { return Send(std::vector<uint8_t>(str.begin(), str.end())); }
    // Whatever arrives until nQuietMs pass without a byte (or nTotalMs in all).
    std::vector<uint8_t> ReceiveUntilQuiet(int nQuietMs, int nTotalMs);
    // Bytes until the text appears (modem answers), or until the timeout.
    std::string ReceiveText(const std::string& strUntil, int nTimeoutMs);
    // One RTU reply by its length (exception, function 3 or 16); empty on timeout.
    std::vector<uint8_t> ReceiveReply(int nTimeoutMs);
    // Send and wait for the reply.
    std::vector<uint8_t> Transact(const std::vector<uint8_t>& request, int nTimeoutMs = 10000);
    // True when the peer closed the connection within the time.
    bool WaitClosed(int nTimeoutMs);
    int Fd() const { return m_nFd; }

private:
    bool ReadSome(std::vector<uint8_t>& buffer, int nTimeoutMs, bool* pClosed = nullptr);

    int m_nFd = -1;
    bool m_bUdp = false;
    std::vector<uint8_t> m_Pending; // bytes read past the last reply
};
