#include "tests/link/LinkFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/IniProfile.h"
#include "platform/ProgramDir.h"

std::ostream& operator<<(std::ostream& os, const WireRequest& r)
{
    char szText[64];
    std::snprintf(szText, sizeof(szText), "{fn %d, 0x%04X, %d}", r.nFunction, r.nStart, r.nCount);
    return os << szText;
}

void CLinkFixture::SetUp()
{
    char szTemplate[] = "/tmp/kvelmar-link-XXXXXX";
    ASSERT_NE(::mkdtemp(szTemplate), nullptr);
    m_strTempDir = szTemplate;
    // The report page file goes to the program directory: keep each test's apart.
    g_strProgramDir = m_strTempDir;
    // The transport finds the device of COM1 in the settings file.
    ::setenv("KVELMAR_CONFIG", (m_strTempDir + "/Kvelmar.conf").c_str(), 1);

    m_Host.m_fnOnTimer = [this](TimerId timer) {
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
    if (m_pLink)
    {
        m_pLink->StopWorker(true);
        m_Host.m_bWindowReady = false; // closing: no messages from the shutdown
        m_pLink->Shutdown();
        m_pLink.reset();
    }
    m_Sim.Stop();
    std::string strCmd = "rm -rf '" + m_strTempDir + "'";
    [[maybe_unused]] int n = std::system(strCmd.c_str());
}

void CLinkFixture::MakeLink()
{
    m_pLink = std::make_unique<CCorrectorLink>(m_Host, m_Profile);
    m_pLink->LoadChannelSettings();
    ASSERT_TRUE(m_pLink->LoadTransport(std::string(KVELMAR_BIN_DIR) + "/Transport.so"));
    m_pLink->m_NetNum = 1;
    m_pLink->m_bDeviceSelected = 1;
    m_pLink->m_nPollPeriod = -1;
    std::snprintf(m_pLink->m_ChosenNode.szName, kNodeTextSize, "%s", "Узел 1");
}

void CLinkFixture::StartTcp(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--tcp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(m_Sim.Start(all)) << m_Sim.Error();
    MakeLink();
    m_pLink->m_nChannel = ckTcp;
    m_pLink->m_strIpAddress = "127.0.0.1";
    m_pLink->m_nIpPort = m_Sim.TcpPort();
}

void CLinkFixture::StartPty(const std::vector<std::string>& args, bool bModem)
{
    std::vector<std::string> all = {bModem ? "--modem" : "--pty", "--clock", "2026-03-01 12:00:00", "--time-scale",
                                    "0"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(m_Sim.Start(all)) << m_Sim.Error();
    CIniProfile ini("Kvelmar", m_strTempDir + "/Kvelmar.conf");
    ASSERT_TRUE(ini.WriteString("Settings/CommPort", "Device1", m_Sim.PtyPath()));
    MakeLink();
    m_pLink->m_nChannel = bModem ? ckModem : ckDirect;
    m_pLink->m_nCommNum = 1;
    m_pLink->m_strPhone = "5550101";
}

void CLinkFixture::WaitIdle(int nTimeoutMs)
{
    for (int i = 0; i < nTimeoutMs / 10 && m_pLink->m_bRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(m_pLink->m_bRunning) << "the operation did not end";
    m_pLink->StopWorker(true); // joins the finished worker
}

void CLinkFixture::Run(int nOperation)
{
    ASSERT_EQ(m_pLink->StartOp(nOperation), 1);
    WaitIdle();
}

void CLinkFixture::Connect()
{
    Run(opConnect);
    ASSERT_EQ(m_pLink->GetStatus(), kDoneOk) << ::testing::PrintToString(MessageTexts());
    ASSERT_TRUE(m_pLink->m_bDeviceConnected);
}

std::vector<WireRequest> CLinkFixture::Requests() const
{
    std::vector<WireRequest> requests;
    for (const std::string& strLine : m_Host.Log())
    {
        if (strLine.rfind("Out ->: ", 0) != 0)
            continue;
        const size_t nAt = strLine.find("==>>  ");
        std::istringstream in(strLine.substr(nAt + 6));
        std::vector<uint8_t> bytes;
        std::string strByte;
        while (in >> strByte)
            bytes.push_back(static_cast<uint8_t>(std::stoul(strByte, nullptr, 16)));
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
