// A second, independent peer: a libmodbus RTU slave on one end of a socat pty pair, the
// real Transport.so on the other. Framing, CRC and reply lengths must agree with it.

#include <gtest/gtest.h>

#include <modbus.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/WaitFor.h"
#include "tests/transport/TransportHarness.h"

namespace {

constexpr int kSlave = 17;
constexpr int kRegisters = 200;

// socat joining two ptys; their paths appear as symlinks in the given directory.
class CSocatPair
{
public:
    explicit CSocatPair(const std::string& strDir) : m_strA(strDir + "/pty-a"), m_strB(strDir + "/pty-b")
    {
        m_nPid = ::fork();
        if (m_nPid == 0)
        {
            const std::string strA = "pty,raw,echo=0,link=" + m_strA;
            const std::string strB = "pty,raw,echo=0,link=" + m_strB;
            ::execlp("socat", "socat", strA.c_str(), strB.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        WaitFor([&] { return IsReady(); }, std::chrono::seconds(5), std::chrono::milliseconds(25));
    }
    ~CSocatPair()
    {
        if (m_nPid > 0)
        {
            ::kill(m_nPid, SIGTERM);
            ::waitpid(m_nPid, nullptr, 0);
        }
    }
    bool IsReady() const { return std::filesystem::exists(m_strA) && std::filesystem::exists(m_strB); }

    const std::string m_strA;
    const std::string m_strB;

private:
    pid_t m_nPid = -1;
};

// A libmodbus RTU slave serving holding registers 0..199 (value = 1000 + register).
class CModbusSlave
{
public:
    explicit CModbusSlave(const std::string& strDevice)
    {
        m_pCtx = modbus_new_rtu(strDevice.c_str(), 9600, 'N', 8, 1);
        m_pMap = modbus_mapping_new(0, 0, kRegisters, 0);
        for (int i = 0; i < kRegisters; ++i)
            m_pMap->tab_registers[i] = static_cast<uint16_t>(1000 + i);
        modbus_set_slave(m_pCtx, kSlave);
        // Come back now and then to see whether the test is over.
        modbus_set_indication_timeout(m_pCtx, 0, 100000);
        m_bConnected = modbus_connect(m_pCtx) == 0;
        if (m_bConnected)
            m_Thread = std::thread([this] { Serve(); });
    }
    ~CModbusSlave()
    {
        m_bStop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        modbus_close(m_pCtx);
        modbus_free(m_pCtx);
        modbus_mapping_free(m_pMap);
    }
    bool IsConnected() const { return m_bConnected; }
    uint16_t Register(int n)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_pMap->tab_registers[n];
    }

private:
    void Serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_bStop)
        {
            const int nLength = modbus_receive(m_pCtx, query);
            if (nLength > 0)
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                modbus_reply(m_pCtx, query, nLength, m_pMap);
            }
        }
    }

    modbus_t* m_pCtx = nullptr;
    modbus_mapping_t* m_pMap = nullptr;
    bool m_bConnected = false;
    std::atomic<bool> m_bStop{false};
    std::mutex m_Lock;
    std::thread m_Thread;
};

class ModbusPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Pair.IsReady()) << "socat did not start";
        ASSERT_TRUE(m_Slave.IsConnected());
        ASSERT_TRUE(m_Transport.IsLoaded()) << m_Transport.m_Host.m_strLast;
        m_Ports.Map(3, m_Pair.m_strA);
        ASSERT_EQ(m_Transport.OpenSerial(3), 0) << m_Transport.Error();
    }

    CPortMap m_Ports;
    CSocatPair m_Pair{m_Ports.Dir()};
    CModbusSlave m_Slave{m_Pair.m_strB};
    CTransportUnderTest m_Transport;
};

} // namespace

TEST_F(ModbusPeer, ReadsWritesAndSeesExceptions)
{
    std::vector<uint8_t> reply;
    ASSERT_EQ(m_Transport.Read(kSlave, 10, 16, reply, 3), 0) << m_Transport.Error();
    ASSERT_EQ(reply.size(), 5u + 32u);
    EXPECT_EQ(reply[0], kSlave);
    const auto words = ReplyWords(reply);
    ASSERT_EQ(words.size(), 16u);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], 1010 + i);

    ASSERT_EQ(m_Transport.Write(kSlave, 50, {0x1234, 0xABCD, 7}, reply, 3), 0) << m_Transport.Error();
    EXPECT_EQ(reply.size(), 8u);
    EXPECT_EQ(m_Slave.Register(50), 0x1234);
    EXPECT_EQ(m_Slave.Register(51), 0xABCD);
    EXPECT_EQ(m_Slave.Register(52), 7);

    // Beyond the slave's registers: exception 02, returned as the frame it is.
    ASSERT_EQ(m_Transport.Read(kSlave, 190, 20, reply, 3), 0) << m_Transport.Error();
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[1], 0x83);
    EXPECT_EQ(reply[2], 0x02);

    // The monitor sees whole frames, address and CRC included.
    const auto sent = m_Transport.m_Sink.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().size(), 8u);
    EXPECT_EQ(m_Transport.m_Sink.Received().front().size(), 37u);
}

TEST_F(ModbusPeer, AnotherAddressGetsNoReplyAndATimeoutText)
{
    std::vector<uint8_t> reply;
    EXPECT_NE(m_Transport.Read(kSlave + 1, 0, 4, reply, 2), 0);
    EXPECT_TRUE(reply.empty());
    EXPECT_NE(m_Transport.Error().find("тайм-аут"), std::string::npos) << m_Transport.Error();
    EXPECT_NE(m_Transport.Error().find("2 попытки"), std::string::npos) << m_Transport.Error();
    // And the line still works for the right address. libmodbus takes the message after
    // one for another slave to be that slave's reply and skips it, so the first attempt
    // goes unanswered; the repeat after a pause is served.
    EXPECT_EQ(m_Transport.Read(kSlave, 0, 4, reply, 4, 700), 0) << m_Transport.Error();
    EXPECT_EQ(ReplyWords(reply), (std::vector<uint16_t>{1000, 1001, 1002, 1003}));
}
