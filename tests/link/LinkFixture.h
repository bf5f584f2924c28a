#pragma once
// End-to-end fixture of the link tests: corrector-sim, the real Transport.so, a
// recording host, and readers for what the host saw (requests on the wire, texts).

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/CorrectorLink.h"
#include "tests/support/SimLink.h"

// One request as the exchange log shows it going out.
struct WireRequest
{
    int nFunction = 0;
    int nStart = 0;
    int nCount = 0;
    std::vector<uint8_t> data; // function 16: the register bytes
    // A read may go out widened by up to two registers of its area, so that its reply
    // differs in length from the two before it: it still is the read asked for.
    bool operator==(const WireRequest& o) const
    {
        if (nFunction != o.nFunction)
            return false;
        if (nFunction != 3 || nCount == o.nCount)
            return nStart == o.nStart && nCount == o.nCount;
        const WireRequest& wide = nCount > o.nCount ? *this : o;
        const WireRequest& asked = nCount > o.nCount ? o : *this;
        return wide.nCount - asked.nCount <= 2 && wide.nStart <= asked.nStart &&
               wide.nStart + wide.nCount >= asked.nStart + asked.nCount;
    }
};
std::ostream& operator<<(std::ostream& os, const WireRequest& r);

class CLinkFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator on TCP (plus the given options) and a link aimed at it.
    void StartTcp(const std::vector<std::string>& args);
    // The same on the simulator's pty as COM1 (direct line, or its modem with bModem).
    void StartPty(const std::vector<std::string>& args, bool bModem);
    // The same on any line the harness knows (UDP included).
    void StartLine(SimLine line, const std::vector<std::string>& args);
    // Starts an operation and waits (generously) until the worker has finished.
    void Run(int nOperation);
    void WaitIdle(int nTimeoutMs = 60000);
    void Connect(); // operation 0, which must succeed
    // An abort stays in force for the next transport call for a short while (the
    // transport's guard against a stop racing a new call): the time passes.
    static void LetTheAbortPass();

    // Requests that went out since the host was last cleared.
    std::vector<WireRequest> Requests() const;
    // Texts the host would show when timers 51, 54 and 55 fire, in order.
    std::vector<std::string> Statuses() const;
    std::vector<std::string> Progresses() const;
    std::vector<std::string> Phases() const;
    void ClearSeen(); // host records and the texts above
    // The simulator's image as it stands (its data file dump).
    CorrectorImage SimImage();
    std::vector<std::string> MessageTexts() const;

    CSimLink m_Harness;
    CSimProcess& m_Sim = m_Harness.Sim();
    CRecordingHost& m_Host = m_Harness.Host();
    CMemoryProfile& m_Profile = m_Harness.Profile();
    std::unique_ptr<CCorrectorLink>& m_pLink = m_Harness.LinkPtr();
    const std::string& m_strTempDir = m_Harness.Dir();

private:
    mutable std::mutex m_SeenLock;
    std::vector<std::string> m_Statuses;
    std::vector<std::string> m_Progresses;
    std::vector<std::string> m_Phases;
};

inline constexpr const char* kDoneOk = "Операция успешно завершена!";
inline constexpr const char* kDoneFailed = "Операция завершена НЕ успешно!";
inline constexpr const char* kDoneByUser = "Операция завершена по желанию пользователя!";
