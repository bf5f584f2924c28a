// The direct serial channel (kind 0) against corrector-sim on its pty: reads and writes,
// every fault the simulator can commit, a late reply, Abort from another thread and a
// line that goes away, and a port shared with another program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include "device/RegisterMap.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/transport/TransportHarness.h"

namespace {

class SerialSim : public ::testing::Test
{
protected:
    void StartSim(std::vector<std::string> args = {})
    {
        args.insert(args.end(), {"--pty", "--clock", "2026-03-01 12:00:00", "--time-scale", "0"});
        ASSERT_TRUE(m_Sim.Start(args)) << m_Sim.Error();
        ASSERT_TRUE(m_Transport.IsLoaded()) << m_Transport.m_Host.m_strLast;
        m_Ports.Map(2, m_Sim.PtyPath());
    }
    void SetUp() override { StartSim(); }

    // A read on another thread that gets no answer for many seconds.
    std::future<int> StartHangingRead()
    {
        EXPECT_EQ(m_Transport.OpenSerial(2, 9600, 5000), 0) << m_Transport.Error();
        EXPECT_EQ(m_Sim.Command("fault silent"), "OK");
        return std::async(std::launch::async, [this] {
            std::vector<uint8_t> reply;
            return m_Transport.Read(1, reg::kDaily, 16, reply, 5, 1000);
        });
    }

    CPortMap m_Ports;
    CSimProcess m_Sim;
    CTransportUnderTest m_Transport;
};

} // namespace

TEST_F(SerialSim, ReadsAndWritesTheCorrector)
{
    ASSERT_EQ(m_Transport.OpenSerial(2, 9600), 0) << m_Transport.Error();
    std::vector<uint8_t> reply;
    ASSERT_EQ(m_Transport.Read(1, reg::kSettings, reg::kSettingsRegs, reply), 0) << m_Transport.Error();
    EXPECT_EQ(reply.size(), 5u + 28u);
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(reply[1], 3);

    // The clock: three registers written, read back as written.
    ASSERT_EQ(m_Transport.Write(1, reg::kTech, {0x1A03, 0x0F0C, 0x0000}, reply), 0) << m_Transport.Error();
    EXPECT_EQ(reply.size(), 8u);
    ASSERT_EQ(m_Transport.Read(1, reg::kTech, 3, reply), 0) << m_Transport.Error();
    EXPECT_EQ(ReplyWords(reply).at(0), 0x1A03);

    // Closing twice is fine; a request on a closed channel is refused with a text.
    EXPECT_EQ(m_Transport->Close(), 0);
    EXPECT_EQ(m_Transport->Close(), 0);
    EXPECT_NE(m_Transport.Read(1, reg::kSettings, 1, reply), 0);
    EXPECT_FALSE(m_Transport.Error().empty());
}

TEST_F(SerialSim, EveryFaultOfTheCorrector)
{
    // 800 ms: room for the dribbled reply (37 bytes, 15 ms apart).
    ASSERT_EQ(m_Transport.OpenSerial(2, 9600, 800), 0) << m_Transport.Error();
    struct Case
    {
        const char* pszFault;
        bool bSucceeds;
        const char* pszText; // part of the error text, when it fails
    };
    const Case cases[] = {
        {"silent", false, "Нет ответа от прибора: тайм-аут 800 мс, 3 попытки"},
        {"badcrc", false, "Ошибка CRC в ответе прибора (3 попытки)"},
        {"foreign", false, "чужим адресом"},
        // A whole frame with two data bytes too few or too many: returned as it is, for the
        // program's request layer to refuse with the count it got.
        {"bytecount", true, ""},
        {"delay=100", true, ""},
        {"dribble=15", true, ""}, // 37 bytes with gaps longer than any RTU silence
        {"garbage=5", true, ""},
        {"exception=4", true, ""}, // an exception reply is a reply: the program judges it
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszFault);
        ASSERT_EQ(m_Sim.Command("fault clear"), "OK");
        ASSERT_EQ(m_Sim.Command(std::string("fault ") + c.pszFault), "OK");
        std::vector<uint8_t> reply;
        const int nResult = m_Transport.Read(1, reg::kDaily, 16, reply, 3, 50);
        if (c.bSucceeds)
        {
            ASSERT_EQ(nResult, 0) << m_Transport.Error();
            EXPECT_EQ(reply[0], 1);
            EXPECT_EQ(reply.size(), reply[1] & 0x80 ? 5u : 5u + reply[2]);
            if (!(reply[1] & 0x80))
            {
                EXPECT_EQ(reply[2] == 32, std::string(c.pszFault) != "bytecount");
            }
        }
        else
        {
            EXPECT_NE(nResult, 0);
            EXPECT_TRUE(reply.empty());
            EXPECT_TRUE(Contains(m_Transport.Error(), c.pszText)) << m_Transport.Error();
        }
    }
    // The monitor saw every attempt: 3 requests for each failing case at least.
    EXPECT_GE(m_Transport.m_Sink.Sent().size(), 3u * 3u + 5u);
}

TEST_F(SerialSim, ALateReplyDoesNotPassForTheNextRequest)
{
    ASSERT_EQ(m_Transport.OpenSerial(2, 9600, 100), 0) << m_Transport.Error();
    std::vector<uint8_t> expected;
    ASSERT_EQ(m_Transport.Read(1, reg::kMonthly, 16, expected), 0) << m_Transport.Error();

    // The daily record answers 600 ms late, after its one attempt has given up.
    ASSERT_EQ(m_Sim.Command("fault delay=600,times=1"), "OK");
    std::vector<uint8_t> reply;
    EXPECT_NE(m_Transport.Read(1, reg::kDaily, 16, reply), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "тайм-аут")) << m_Transport.Error();
    // The late reply arrives meanwhile (the delay set above passes).
    std::this_thread::sleep_for(std::chrono::milliseconds(900));

    // Same length, other registers: only the monthly record itself may come back.
    ASSERT_EQ(m_Transport.Read(1, reg::kMonthly, 16, reply), 0) << m_Transport.Error();
    EXPECT_EQ(reply, expected);
}

TEST_F(SerialSim, AbortBreaksATransactionFromAnotherThread)
{
    auto pending = StartHangingRead();
    ASSERT_TRUE(WaitFor([&] { return !m_Transport.m_Sink.Sent().empty(); })); // the request is out
    const auto abortAt = std::chrono::steady_clock::now();
    EXPECT_EQ(m_Transport->Abort(), 0);
    // Within 100 ms by design; the slack is for a loaded machine.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_LT(ElapsedMs(abortAt), 600);
    EXPECT_NE(pending.get(), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "прервана")) << m_Transport.Error();

    // A stop that has taken effect does not spoil the next operation.
    ASSERT_EQ(m_Sim.Command("fault clear"), "OK");
    // An abort that broke no call stays in force for a short while: let it pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::vector<uint8_t> reply;
    EXPECT_EQ(m_Transport.Read(1, reg::kDaily, 16, reply), 0) << m_Transport.Error();
}

TEST_F(SerialSim, CloseFromTheWindowWhileATransactionHangs)
{
    // The window's Disconnect: Abort, then Close, while the worker is still inside Transact.
    auto pending = StartHangingRead();
    ASSERT_TRUE(WaitFor([&] { return !m_Transport.m_Sink.Sent().empty(); })); // the request is out
    m_Transport->Abort();
    EXPECT_EQ(m_Transport->Close(), 0);
    EXPECT_NE(pending.get(), 0);
    std::vector<uint8_t> reply;
    EXPECT_NE(m_Transport.Read(1, reg::kDaily, 16, reply), 0);
    EXPECT_TRUE(Contains(m_Transport.Error(), "не открыт")) << m_Transport.Error();
}

TEST_F(SerialSim, TheLineGoingAwayIsABrokenConnection)
{
    ASSERT_EQ(m_Transport.OpenSerial(2, 9600, 300), 0) << m_Transport.Error();
    m_Sim.Stop();
    std::vector<uint8_t> reply;
    EXPECT_NE(m_Transport.Read(1, reg::kDaily, 16, reply, 2), 0);
    ExpectBrokenConnection(m_Transport.m_Sink, m_Sim.PtyPath());
}

TEST_F(SerialSim, OpenErrorsSayWhatIsWrong)
{
    m_Ports.Map(5, m_Ports.Dir() + "/no-such-port");
    m_Ports.Map(6, "/dev/null");
    const struct
    {
        int nCom;
        int nBaud;
        const char* pszText;
    } cases[] = {
        {5, 9600, "устройство не найдено"},
        {6, 9600, "не последовательный порт"},
        {0, 9600, "Неверный номер COM-порта"},
        {2, 12345, "скорость 12345 не поддерживается"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(m_Transport.OpenSerial(c.nCom, c.nBaud), 0);
        EXPECT_TRUE(Contains(m_Transport.Error(), c.pszText)) << m_Transport.Error();
    }
    // The port is taken exclusively: a second transport cannot open it meanwhile.
    ASSERT_EQ(m_Transport.OpenSerial(2), 0) << m_Transport.Error();
    CTransportUnderTest other;
    EXPECT_NE(other.OpenSerial(2), 0);
    EXPECT_TRUE(Contains(other.Error(), "занят")) << other.Error();
}

namespace {

// errno of an open of strPath by another process, 0 when it opens. As root the process
// becomes nobody first: root passes the exclusive mark, the service's user does not.
int OpenErrnoOfAnotherProcess(const std::string& strPath)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(125);
        const int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(SerialSim, TheExclusiveMarkGoesWithTheLastClose)
{
    // A terminal program holds the port open all along; the tty, and any mark on it,
    // outlives our descriptor.
    ASSERT_EQ(::chmod(m_Sim.PtyPath().c_str(), 0666), 0);
    const int nHolder = ::open(m_Sim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(OpenErrnoOfAnotherProcess(m_Sim.PtyPath()), 0);

    ASSERT_EQ(m_Transport.OpenSerial(2), 0) << m_Transport.Error();
    EXPECT_EQ(OpenErrnoOfAnotherProcess(m_Sim.PtyPath()), EBUSY);
    EXPECT_EQ(m_Transport->Close(), 0);
    EXPECT_EQ(OpenErrnoOfAnotherProcess(m_Sim.PtyPath()), 0);

    // The same after a run that ends with the transport destroyed rather than closed.
    {
        CTransportUnderTest other;
        ASSERT_EQ(other.OpenSerial(2), 0) << other.Error();
        EXPECT_EQ(OpenErrnoOfAnotherProcess(m_Sim.PtyPath()), EBUSY);
    }
    EXPECT_EQ(OpenErrnoOfAnotherProcess(m_Sim.PtyPath()), 0);
    ::close(nHolder);
}
