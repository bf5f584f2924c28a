/*
 * Implements the link test fixture. SetUp installs a host timer callback that copies the link's
 * status, progress or phase text under a mutex, so the test thread can read the lists while the
 * worker runs. The Start helpers launch the simulator with a fixed simulated clock ahead of the
 * caller's options. Run starts an operation and waits for idle. Requests parses the host's
 * outgoing exchange log back into requests, and SimImage loads the image from the simulator's dump
 * file.
 */
#include "tests/link/LinkFixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

std::ostream& operator<<(std::ostream& os, const WireRequest& r)
{
    char szText[64];
    std::snprintf(szText, sizeof(szText), "{fn %d, 0x%04X, %d}", r.nFunction, r.nStart, r.nCount);
    return os << szText;
}

void CLinkFixture::SetUp()
{
    ASSERT_FALSE(m_strTempDir.empty());
    m_Host.m_fnOnTimer = [this](TimerId timer) {
        // Timers can fire while no link is set; nothing is recorded then.
        if (!m_pLink)
            return;
        std::lock_guard<std::mutex> lock(m_SeenLock);
        if (timer == TimerId::Status)
            m_Statuses.push_back(m_pLink->GetStatus());
        else if (timer == TimerId::Progress)
            m_Progresses.push_back(m_pLink->GetProgress());
        else if (timer == TimerId::Phase)
            m_Phases.push_back(m_pLink->GetPhase());
    };
}

void CLinkFixture::TearDown()
{
    m_Harness.Close();
}

namespace {

// These clock options are put ahead of each test's own arguments by WithClock.
const std::vector<std::string> kSimClock = {"--clock", "2026-03-01 12:00:00", "--time-scale", "0"};

std::vector<std::string> WithClock(const std::vector<std::string>& args)
{
    std::vector<std::string> all = kSimClock;
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace

void CLinkFixture::StartTcp(const std::vector<std::string>& args)
{
    ASSERT_TRUE(m_Harness.Start(SimLine::Tcp, WithClock(args))) << m_Harness.Error();
}

void CLinkFixture::StartPty(const std::vector<std::string>& args, bool bModem)
{
    ASSERT_TRUE(m_Harness.Start(bModem ? SimLine::Modem : SimLine::Pty, WithClock(args))) << m_Harness.Error();
}

void CLinkFixture::StartLine(SimLine line, const std::vector<std::string>& args)
{
    ASSERT_TRUE(m_Harness.Start(line, WithClock(args))) << m_Harness.Error();
}

void CLinkFixture::WaitIdle(int nTimeoutMs)
{
    ASSERT_TRUE(m_Harness.WaitIdle(std::chrono::milliseconds(nTimeoutMs))) << m_Harness.Error();
}

void CLinkFixture::Run(int nOperation)
{
    // StartOp must return 1; otherwise the test stops before waiting.
    ASSERT_EQ(m_pLink->StartOp(nOperation), 1);
    WaitIdle();
}

void CLinkFixture::Connect()
{
    Run(opConnect);
    ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    ASSERT_TRUE(m_pLink->IsDeviceConnected());
}

void CLinkFixture::LetTheAbortPass()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

std::vector<WireRequest> CLinkFixture::Requests() const
{
    std::vector<WireRequest> requests;
    for (const std::string& strLine : m_Host.Log())
    {
        // Only outgoing lines count. The hex byte tokens follow the six-character "==>>  " marker.
        if (strLine.rfind("Out ->: ", 0) != 0)
            continue;
        const size_t nAt = strLine.find("==>>  ");
        std::istringstream in(strLine.substr(nAt + 6));
        std::vector<uint8_t> bytes;
        std::string strByte;
        while (in >> strByte)
            bytes.push_back(static_cast<uint8_t>(std::stoul(strByte, nullptr, 16)));
        // Frames shorter than 8 bytes are skipped. Start and count are big-endian pairs, so 01 03
        // 00 10 00 04 followed by two bytes reads as {fn 3, 0x0010, 4}.
        if (bytes.size() < 8)
            continue;
        WireRequest r;
        r.nFunction = bytes[1];
        r.nStart = bytes[2] << 8 | bytes[3];
        r.nCount = bytes[4] << 8 | bytes[5];
        if (r.nFunction == 0x10 && bytes.size() >= 9)
            r.data.assign(bytes.begin() + 7, bytes.end() - 2);
        requests.push_back(r);
    }
    return requests;
}

std::vector<std::string> CLinkFixture::Statuses() const
{
    std::lock_guard<std::mutex> lock(m_SeenLock);
    return m_Statuses;
}

std::vector<std::string> CLinkFixture::Progresses() const
{
    std::lock_guard<std::mutex> lock(m_SeenLock);
    return m_Progresses;
}

std::vector<std::string> CLinkFixture::Phases() const
{
    std::lock_guard<std::mutex> lock(m_SeenLock);
    return m_Phases;
}

void CLinkFixture::ClearSeen()
{
    // The host's records are cleared outside the lock, which guards only the three text lists.
    m_Host.Clear();
    std::lock_guard<std::mutex> lock(m_SeenLock);
    m_Statuses.clear();
    m_Progresses.clear();
    m_Phases.clear();
}

CorrectorImage CLinkFixture::SimImage()
{
    const std::string strPath = m_strTempDir + "/sim.tbf";
    EXPECT_EQ(m_Sim.Command("dump " + strPath), "OK");
    std::ifstream in(strPath, std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CorrectorImage image{};
    // The dump is a 200-byte header followed by the image. On any other size the image stays
    // zeroed and the test fails.
    EXPECT_EQ(strBytes.size(), 200 + sizeof(CorrectorImage));
    if (strBytes.size() == 200 + sizeof(CorrectorImage))
        std::memcpy(&image, strBytes.data() + 200, sizeof(image));
    return image;
}

std::vector<std::string> CLinkFixture::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const auto& msg : m_Host.Messages())
        texts.push_back(msg.strText);
    return texts;
}
