// The Hayes modem in front of the corrector, in-process with a hand-moved clock.
#include <gtest/gtest.h>

#include "sim/ModemModel.h"

namespace {

class ModemModelTest : public ::testing::Test
{
protected:
    ModemModelTest() : m_Modem(Options()) {}
    static ModemOptions Options()
    {
        ModemOptions options;
        options.nConnectDelayMs = 300;
        options.nGuardMs = 200;
        options.busyNumbers = {"555-01-02"};
        options.noAnswerNumbers = {"777"};
        return options;
    }
    // Feeds a text at the current time; returns what the modem said.
    std::string Type(const std::string& str)
    {
        std::string strOut;
        m_Data.clear();
        m_Modem.Feed(reinterpret_cast<const uint8_t*>(str.data()), str.size(), m_nNowUs, strOut, m_Data);
        return strOut;
    }
    std::string Wait(int nMs)
    {
        m_nNowUs += nMs * 1000LL;
        std::string strOut;
        m_Modem.Tick(m_nNowUs, strOut);
        return strOut;
    }
    std::string Dial(const std::string& strNumber)
    {
        Type("ATE0\r");
        Type("ATDT" + strNumber + "\r");
        return Wait(300);
    }

    CModemModel m_Modem;
    int64_t m_nNowUs = 1000000000;
    std::vector<uint8_t> m_Data;
};

TEST_F(ModemModelTest, CommandLinesGetTheStandardResults)
{
    EXPECT_EQ(Type("AT\r"), "AT\r\r\nOK\r\n"); // echo is on until E0
    EXPECT_EQ(Type("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Type("AT\r"), "\r\nOK\r\n");
    EXPECT_EQ(Type("at&fe0v1&d2x4s7=120s10=90\r"), "\r\nOK\r\n");
    EXPECT_EQ(Type("AT&FL1E0V1&D2X4S7=120S10=90\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(Type("ATS7?\r"), "\r\n120\r\n\r\nOK\r\n");
    EXPECT_EQ(Type("AT+CBST=7,0,1\r"), "\r\nOK\r\n");
    EXPECT_EQ(Type("ATJ\r"), "\r\nERROR\r\n");
    EXPECT_EQ(Type("ATS99=1\r"), "\r\nERROR\r\n");
    EXPECT_EQ(Type("ATD\r"), "\r\nERROR\r\n");
    EXPECT_EQ(Type("hello\r"), "");                  // not a command line
    EXPECT_EQ(Type("\x01\x03zzAT\r"), "\r\nOK\r\n"); // noise before the prefix is skipped
    EXPECT_EQ(Type("ATO\r"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(Type("ATA\r"), "\r\nNO CARRIER\r\n");
    // A remote modem's init string ends in V0: the line itself is still answered OK,
    // the next ones with digits.
    EXPECT_EQ(Type("AT&F&R1E0V0&D0X0S0=2S7=120&W\r"), "\r\nOK\r\n");
    EXPECT_EQ(Type("AT\r"), "0\r");
    EXPECT_EQ(Type("ATJ\r"), "4\r");
    EXPECT_EQ(Type("ATZ\r"), "0\r");
    EXPECT_EQ(Type("ATQ1\r"), "ATQ1\r");
}

TEST_F(ModemModelTest, DialResults)
{
    EXPECT_EQ(Dial("5550102"), "\r\nBUSY\r\n");
    EXPECT_FALSE(m_Modem.Connected());
    EXPECT_EQ(Dial("777"), "\r\nNO ANSWER\r\n");
    // A key pressed while dialling gives the call up.
    Type("ATDP 123\r");
    EXPECT_EQ(Type("x"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(Wait(1000), "");
    // The connect takes its time.
    Type("ATD123\r");
    EXPECT_EQ(Wait(100), "");
    EXPECT_EQ(Wait(200), "\r\nCONNECT 9600\r\n");
    EXPECT_TRUE(m_Modem.Online());

    ModemOptions options = Options();
    options.bNoDialTone = true;
    CModemModel silentLine(options);
    std::string strOut;
    std::vector<uint8_t> data;
    const std::string strDial = "ATDT123\r";
    silentLine.Feed(reinterpret_cast<const uint8_t*>(strDial.data()), strDial.size(), 0, strOut, data);
    EXPECT_EQ(strOut, strDial + "\r\nNO DIALTONE\r\n");
}

TEST_F(ModemModelTest, OnlineBytesPassAndTheEscapeNeedsItsGuardTimes)
{
    ASSERT_EQ(Dial("123"), "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(Type("AT\r"), "");
    EXPECT_EQ(m_Data, std::vector<uint8_t>({'A', 'T', '\r'}));
    // "+++" straight after data is data.
    Type("+++");
    EXPECT_EQ(Wait(500), "");
    EXPECT_TRUE(m_Modem.Online());
    // With silence before and after it returns to command mode, still connected.
    Wait(300);
    Type("+");
    Wait(50);
    Type("++");
    EXPECT_EQ(Wait(100), "");
    EXPECT_EQ(Wait(150), "\r\nOK\r\n");
    EXPECT_FALSE(m_Modem.Online());
    EXPECT_TRUE(m_Modem.Connected());
    EXPECT_EQ(Type("ATO\r"), "\r\nCONNECT 9600\r\n");
    EXPECT_TRUE(m_Modem.Online());
    // "+++" followed by data within the guard time stays data.
    Wait(300);
    Type("+++");
    Wait(50);
    Type("x");
    EXPECT_EQ(Wait(500), "");
    EXPECT_TRUE(m_Modem.Online());
    Wait(300);
    Type("+++");
    EXPECT_EQ(Wait(250), "\r\nOK\r\n");
    EXPECT_EQ(Type("ATH\r"), "\r\nOK\r\n");
    EXPECT_FALSE(m_Modem.Connected());
}

TEST_F(ModemModelTest, ADroppedCarrierSaysNoCarrier)
{
    ASSERT_EQ(Dial("123"), "\r\nCONNECT 9600\r\n");
    std::string strOut;
    m_Modem.DropCarrier(strOut);
    EXPECT_EQ(strOut, "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(m_Modem.Connected());
    EXPECT_EQ(Type("AT\r"), "\r\nOK\r\n");
}

TEST_F(ModemModelTest, OverlongLinesAreCutNotStored)
{
    EXPECT_EQ(Type("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Type("AT" + std::string(10000, 'L') + "\r"), "\r\nOK\r\n");
}

} // namespace
