#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "device/RegisterMap.h"
#include "link/ModbusDriver.h"
#include "tests/support/DriverHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The layer's boundary: answers each Transact with the next scripted frame and keeps
// what it was asked.
class CScriptedTransport : public ITransport
{
public:
    struct Reply
    {
        Bytes frame;               // address, function code, data (no CRC)
        int32_t nResult = 0;       // nonzero: Transact fails
        int32_t nReportedLen = -2; // -2: the frame's length; -1: leave the word alone
    };
    struct Call
    {
        Bytes request;
        TransportExchangeParams params;
    };

    int32_t Reserved1() override { return 0; }
    int32_t Reserved2() override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Open(TransportOpenParams) override { return 0; }
    int32_t Close() override { return 0; }
    int32_t Abort() override { return 0; }
    const char* GetErrorText() override { return m_strError.c_str(); }
    int32_t Transact(TransportExchangeParams params) override
    {
        m_Calls.push_back({Bytes(params.pRequest, params.pRequest + params.nRequestLen), params});
        if (m_Replies.empty())
            return 1;
        const Reply reply = m_Replies.front();
        m_Replies.pop_front();
        if (!reply.frame.empty())
            memcpy(params.pReply, reply.frame.data(), reply.frame.size());
        if (reply.nReportedLen != -1)
            *params.pnReplyLen =
                reply.nReportedLen == -2 ? static_cast<int32_t>(reply.frame.size()) : reply.nReportedLen;
        return reply.nResult;
    }

    // A well-formed function-3 reply carrying nBytes bytes 0, 1, 2, ...
    void PushRead(int nBytes, uint8_t nFirst = 0)
    {
        Bytes frame{1, kFnReadHolding, static_cast<uint8_t>(nBytes)};
        for (int i = 0; i < nBytes; ++i)
            frame.push_back(static_cast<uint8_t>(nFirst + i));
        m_Replies.push_back({frame});
    }
    void PushWriteEcho() { m_Replies.push_back({Bytes{1, kFnWriteMultiple, 0, 0, 0, 1}}); }

    std::deque<Reply> m_Replies;
    std::vector<Call> m_Calls;
    std::string m_strError;
};

class CTestDriver : public CModbusDriver
{
public:
    explicit CTestDriver(CDriverHost& host) { host.Attach(*this); }
};

class ModbusDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Driver.SetTransport(&m_Transport);
        m_Driver.SetNetNum(7);
        // The replies are scripted request by request: the reads go as asked (the
        // widening has its own test).
        m_Driver.ReadAsAsked();
        ExchangeSettings exchange;
        exchange.nAttempts = 3;
        exchange.nPauseMs = 2000;
        m_Driver.SetExchangeSettings(exchange);
    }

    // Exactly one message, with this text, caption and icon.
    void ExpectMessage(const std::string& strText, const std::string& strCaption, MsgIcon icon)
    {
        const auto messages = m_Host.Messages();
        ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0].strText);
        EXPECT_EQ(messages[0].strText, strText);
        EXPECT_EQ(messages[0].strCaption, strCaption);
        EXPECT_EQ(messages[0].icon, icon);
    }

    CDriverHost m_Host;
    CScriptedTransport m_Transport;
    CTestDriver m_Driver{m_Host};
};

constexpr const char* kModbusCaption = "Ошибка драйвера ModBus";

} // namespace

TEST_F(ModbusDriverTest, RequestBytesAndExchangeParameters)
{
    uint8_t abSettings[28] = {};
    m_Transport.PushRead(28, 0x40);
    ASSERT_EQ(m_Driver.ReadRegisters(7, reg::kSettings, reg::kSettingsRegs, abSettings), 1);
    ASSERT_EQ(m_Transport.m_Calls.size(), 1u);
    EXPECT_EQ(m_Transport.m_Calls[0].request, (Bytes{0x03, 0x0D, 0x00, 0x00, 0x0E}));
    EXPECT_EQ(abSettings[0], 0x40); // data copied unswapped from reply byte 3 on
    EXPECT_EQ(abSettings[27], 0x40 + 27);

    const TransportExchangeParams& p = m_Transport.m_Calls[0].params;
    EXPECT_EQ(p.pRequest, m_Driver.RequestBuffer());
    EXPECT_EQ(p.pReply, m_Driver.ReplyBuffer());
    EXPECT_EQ(p.nReplyCapacity, 1024);
    EXPECT_EQ(p.pnReplyLen, m_Driver.ReplyLength());
    EXPECT_EQ(p.nAttempts, 3);
    EXPECT_EQ(p.nPauseMs, 2000);
    EXPECT_EQ(p.nFraming, 0);
    EXPECT_EQ(p.nAddress, 7);

    struct Case
    {
        const char* pszName;
        std::function<int(CModbusDriver&)> fnCall;
        Bytes request;
    };
    const uint8_t abClock[6] = {16, 12, 26, 9, 30, 0};
    const Case cases[] = {
        {"clock write", [&](CModbusDriver& d) { return d.WriteRegisters(7, reg::kTech, 3, 6, abClock); },
         Bytes{0x10, 0x0F, 0x00, 0x00, 0x03, 0x06, 16, 12, 26, 9, 30, 0}},
        {"odd write", [&](CModbusDriver& d) { return d.WriteRegisters(7, 0x0102, 3, 5, abClock); },
         Bytes{0x10, 0x01, 0x02, 0x00, 0x03, 0x05, 16, 12, 26, 9, 30}},
        {"command key low byte first", [](CModbusDriver& d) { return d.WriteCommand(reg::kResetCommand, kResetKey); },
         Bytes{0x10, 0x0B, 0x02, 0x00, 0x01, 0x02, 0x5A, 0xA5}},
    };
    for (const Case& c : cases)
    {
        m_Transport.m_Calls.clear();
        m_Transport.PushWriteEcho();
        EXPECT_EQ(c.fnCall(m_Driver), 1) << c.pszName;
        ASSERT_EQ(m_Transport.m_Calls.size(), 1u) << c.pszName;
        EXPECT_EQ(m_Transport.m_Calls[0].request, c.request) << c.pszName;
        EXPECT_EQ(m_Transport.m_Calls[0].params.nAddress, 7) << c.pszName;
    }
    EXPECT_TRUE(m_Host.Messages().empty());
}

TEST_F(ModbusDriverTest, ReadBlockSplitsInto254BytePiecesAndStaysInsideTheBlock)
{
    struct Case
    {
        int nBytes;
        std::vector<std::pair<uint16_t, uint16_t>> pieces; // start register, count
    };
    const Case cases[] = {
        {254, {{0x0100, 127}}},
        {255, {{0x0100, 127}, {0x0100 + 127, 1}}},
        {256, {{0x0100, 127}, {0x0100 + 127, 1}}},
        {600, {{0x0100, 127}, {0x0100 + 127, 127}, {0x0100 + 254, 46}}},
        {3, {{0x0100, 2}}},
    };
    for (const Case& c : cases)
    {
        m_Transport.m_Calls.clear();
        for (const auto& piece : c.pieces)
            m_Transport.PushRead(2 * piece.second, static_cast<uint8_t>(piece.first));
        std::vector<uint8_t> block(c.nBytes + 8, 0xEE);
        ASSERT_EQ(m_Driver.ReadBlock(7, c.nBytes, 0x0100, block.data()), 1) << c.nBytes;
        ASSERT_EQ(m_Transport.m_Calls.size(), c.pieces.size()) << c.nBytes;
        int nOffset = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            const auto [nStart, nCount] = c.pieces[i];
            EXPECT_EQ(m_Transport.m_Calls[i].request,
                      (Bytes{0x03, uint8_t(nStart >> 8), uint8_t(nStart), uint8_t(nCount >> 8), uint8_t(nCount)}))
                << c.nBytes << " piece " << i;
            EXPECT_EQ(block[nOffset], static_cast<uint8_t>(nStart)) << c.nBytes << " piece " << i;
            nOffset += 2 * nCount;
        }
        // An odd block gets only its own bytes, never the pad byte of the last register.
        for (size_t i = c.nBytes; i < block.size(); ++i)
            EXPECT_EQ(block[i], 0xEE) << c.nBytes << " byte " << i;
    }
}

TEST_F(ModbusDriverTest, WriteBlockSplitsInto248BytePieces)
{
    std::vector<uint8_t> block(249);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    m_Transport.PushWriteEcho();
    m_Transport.PushWriteEcho();
    ASSERT_EQ(m_Driver.WriteBlock(7, 249, 0x0200, block.data()), 1);
    ASSERT_EQ(m_Transport.m_Calls.size(), 2u);
    const Bytes& first = m_Transport.m_Calls[0].request;
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 6), (Bytes{0x10, 0x02, 0x00, 0x00, 124, 248}));
    EXPECT_EQ(first.size(), 6u + 248u);
    EXPECT_EQ(first.back(), 247);
    // The 249th byte goes alone as one register carrying one byte.
    EXPECT_EQ(m_Transport.m_Calls[1].request, (Bytes{0x10, 0x02, 124, 0x00, 0x01, 0x01, 248}));

    // The first failing piece ends the block.
    m_Transport.m_Calls.clear();
    m_Transport.m_Replies.push_back({Bytes{1, 0x90, 0x04}});
    EXPECT_EQ(m_Driver.WriteBlock(7, 249, 0x0200, block.data()), 0);
    EXPECT_EQ(m_Transport.m_Calls.size(), 1u);
}

TEST_F(ModbusDriverTest, RefusalsAndReplyFailures)
{
    uint8_t abDest[256] = {};
    const uint8_t abSrc[256] = {};
    struct Case
    {
        const char* pszName;
        std::function<void(CScriptedTransport&, CModbusDriver&)> fnSetUp;
        std::function<int(CModbusDriver&)> fnCall;
        std::string strText;
        std::string strCaption;
        MsgIcon icon;
        size_t nTransacts;
    };
    auto read14 = [&](CModbusDriver& d) { return d.ReadRegisters(7, 3328, 14, abDest); };
    const Case cases[] = {
        {"read of 128 registers", nullptr, [&](CModbusDriver& d) { return d.ReadRegisters(7, 0, 128, abDest); },
         "Попытка чтения недопустимо большого числа байт данных!", kModbusCaption, MsgIcon::Error, 0},
        {"read larger than the destination", nullptr,
         [&](CModbusDriver& d) { return d.ReadRegisters(7, 0, 14, abDest, 27); },
         "Попытка чтения недопустимо большого числа байт данных!", kModbusCaption, MsgIcon::Error, 0},
        {"write of 249 bytes", nullptr, [&](CModbusDriver& d) { return d.WriteRegisters(7, 0, 125, 249, abSrc); },
         "Попытка записи недопустимо большого числа байт данных!", kModbusCaption, MsgIcon::Error, 0},
        {"registers and bytes disagree", nullptr, [&](CModbusDriver& d) { return d.WriteRegisters(7, 0, 3, 2, abSrc); },
         "Ошибка выполнения: несоответствие числа регистров и байт!", kModbusCaption, MsgIcon::Error, 0},
        {"reply byte count 26 for 14 registers", [](CScriptedTransport& t, CModbusDriver&) { t.PushRead(26); }, read14,
         "Неожиданная длина секции данных (26 байт) при попытке чтения 14 регистров с начальным "
         "адресом 3328!",
         kModbusCaption, MsgIcon::Error, 1},
        // Asked once more on a quiet line: an exception does not say which request it answers.
        {"exception 0x83 code 2",
         [](CScriptedTransport& t, CModbusDriver&) {
             t.m_Replies.push_back({Bytes{1, 0x83, 0x02}});
             t.m_Replies.push_back({Bytes{1, 0x83, 0x02}});
         },
         read14, "Прибор вернул необрабатываемый код ошибки! (код 0x02)", "Информация", MsgIcon::Information, 2},
        {"connection lost after a completed connect",
         [](CScriptedTransport&, CModbusDriver& d) {
             d.m_bConnectDone = 1;
             d.m_bDeviceConnected = 0;
         },
         read14, "Для получения данных необходимо установить связь с прибором!", "Информация", MsgIcon::Information, 0},
        {"no transport", [](CScriptedTransport&, CModbusDriver& d) { d.SetTransport(nullptr); }, read14,
         "Недопустимое значение указателя на интерфейс передачи (NULL)!", "Информация", MsgIcon::Information, 0},
        {"transact fails: the transport's own text, from cp1251",
         [](CScriptedTransport& t, CModbusDriver&) {
             t.m_strError = "\xD2\xE0\xE9\xEC-\xE0\xF3\xF2"; // "Тайм-аут"
             t.m_Replies.push_back({Bytes{}, 1});
         },
         read14, "Тайм-аут", "Информация", MsgIcon::Information, 1},
    };
    // Each case twice: as it is, then after the user asked to stop, which says nothing.
    for (const Case& c : cases)
    {
        for (const bool bStopped : {false, true})
        {
            CDriverHost host;
            CScriptedTransport transport;
            CTestDriver driver(host);
            driver.SetTransport(&transport);
            driver.ReadAsAsked();
            driver.m_bUserStop = bStopped ? 1 : 0;
            if (c.fnSetUp)
                c.fnSetUp(transport, driver);
            EXPECT_EQ(c.fnCall(driver), 0) << c.pszName;
            EXPECT_EQ(transport.m_Calls.size(), c.nTransacts) << c.pszName;
            const auto messages = host.Messages();
            if (bStopped)
            {
                EXPECT_TRUE(messages.empty()) << c.pszName;
                continue;
            }
            ASSERT_EQ(messages.size(), 1u) << c.pszName;
            EXPECT_EQ(messages[0].strText, c.strText) << c.pszName;
            EXPECT_EQ(messages[0].strCaption, c.strCaption) << c.pszName;
            EXPECT_EQ(messages[0].icon, c.icon) << c.pszName;
        }
    }
}

TEST_F(ModbusDriverTest, TryReadHandsBackRefusalsUnsaidAndSaysFailures)
{
    const struct
    {
        const char* pszName;
        CScriptedTransport::Reply reply;
        ReadOutcome expect;
        bool bSaid;
    } cases[] = {
        {"whole reply", {}, ReadOutcome::Ok, false},
        {"exception", {Bytes{1, 0x83, 0x02}}, ReadOutcome::Refused, false},
        {"fewer data bytes", {Bytes{1, 0x03, 32}}, ReadOutcome::Refused, false},
        {"frame cut short", {Bytes{1, 0x03, 64, 1, 2}}, ReadOutcome::Refused, false},
        {"no reply", {Bytes{}, 2}, ReadOutcome::Refused, false},
        {"a reply cut short or damaged", {Bytes{}, 1}, ReadOutcome::Refused, false},
        {"transport failure", {Bytes{}, 5}, ReadOutcome::Failed, true},
        {"connection lost", {Bytes{}, 6}, ReadOutcome::Failed, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_Host.Clear();
        m_Transport.m_strError = "тайм-аут";
        if (c.reply.frame.empty() && c.reply.nResult == 0)
            m_Transport.PushRead(64, 0x10);
        else
            m_Transport.m_Replies.push_back(c.reply);
        uint8_t abDest[64] = {};
        EXPECT_EQ(m_Driver.TryReadRegisters(7, 0x0010, 32, abDest, sizeof(abDest)), c.expect);
        EXPECT_EQ(m_Host.Messages().size(), c.bSaid ? 1u : 0u);
        EXPECT_EQ(abDest[63], c.expect == ReadOutcome::Ok ? 0x10 + 63 : 0);
    }
}

TEST_F(ModbusDriverTest, ShortOrOversizeRepliesNeverOverrun)
{
    uint8_t abDest[28 + 4];
    memset(abDest, 0xEE, sizeof(abDest));

    // The frame says 28 bytes but the transport delivered only 10 of the frame:
    // the rest would be what the previous reply left in the buffer.
    Bytes frame{1, 0x03, 28};
    frame.resize(31, 0x11);
    m_Transport.m_Replies.push_back({frame, 0, 10});
    EXPECT_EQ(m_Driver.ReadRegisters(7, 3328, 14, abDest), 0);
    ExpectMessage("Неожиданная длина секции данных (7 байт) при попытке чтения 14 регистров с "
                  "начальным адресом 3328!",
                  kModbusCaption, MsgIcon::Error);
    EXPECT_EQ(abDest[0], 0xEE);

    // A transport reporting more than the buffer holds, and a whole buffer of reply
    // claiming 254 bytes: only what was asked for is copied.
    m_Host.Clear();
    Bytes big{1, 0x03, 28};
    big.resize(1024, 0x22);
    m_Transport.m_Replies.push_back({big, 0, 5000});
    EXPECT_EQ(m_Driver.ReadRegisters(7, 3328, 14, abDest), 1);
    EXPECT_EQ(abDest[27], 0x22);
    EXPECT_EQ(abDest[28], 0xEE);

    // A transport that does not report a length is taken at its frame's word.
    m_Transport.PushRead(28, 0x30);
    m_Transport.m_Replies.back().nReportedLen = -1;
    EXPECT_EQ(m_Driver.ReadRegisters(7, 3328, 14, abDest), 1);
    EXPECT_EQ(abDest[0], 0x30);
    EXPECT_TRUE(m_Host.Messages().empty());
}

TEST_F(ModbusDriverTest, ReadBlockStopsAtTheFirstFailingPiece)
{
    std::vector<uint8_t> block(600);
    m_Transport.PushRead(254);
    m_Transport.m_Replies.push_back({Bytes{1, 0x83, 0x04}});
    m_Transport.m_Replies.push_back({Bytes{1, 0x83, 0x04}});
    m_Transport.PushRead(254);
    EXPECT_EQ(m_Driver.ReadBlock(7, 600, 0, block.data()), 0);
    EXPECT_EQ(m_Transport.m_Calls.size(), 3u);
    EXPECT_EQ(m_Transport.m_Calls[2].params.nSettleFirst, 1); // the same piece again, on a quiet line
    ExpectMessage("Прибор вернул необрабатываемый код ошибки! (код 0x04)", "Информация", MsgIcon::Information);
}

namespace {

struct Ask
{
    uint16_t nStart; // asked of the driver
    uint16_t nCount;
    std::vector<std::pair<uint16_t, uint16_t>> wire; // start and count of each request sent
};

// Runs the reads in order against scripted replies whose data bytes count up from the
// low byte of each request's start register; checks the requests and what reached the
// caller (the asked registers, whatever was read around them).
void RunAsks(CModbusDriver& driver, CScriptedTransport& transport, const std::vector<Ask>& asks)
{
    for (const Ask& ask : asks)
    {
        SCOPED_TRACE(ask.nStart);
        transport.m_Calls.clear();
        for (const auto& [nStart, nCount] : ask.wire)
            transport.PushRead(2 * nCount, static_cast<uint8_t>(2 * nStart));
        std::vector<uint8_t> dest(2 * ask.nCount);
        ASSERT_EQ(driver.ReadRegisters(7, ask.nStart, ask.nCount, dest.data()), 1);
        ASSERT_EQ(transport.m_Calls.size(), ask.wire.size());
        for (size_t i = 0; i < ask.wire.size(); ++i)
        {
            const auto [nStart, nCount] = ask.wire[i];
            EXPECT_EQ(transport.m_Calls[i].request,
                      (Bytes{0x03, uint8_t(nStart >> 8), uint8_t(nStart), uint8_t(nCount >> 8), uint8_t(nCount)}));
        }
        // Each register's first byte is twice its number (mod 256) in the scripted data.
        for (int i = 0; i < ask.nCount; ++i)
            EXPECT_EQ(dest[2 * i], static_cast<uint8_t>(2 * (ask.nStart + i))) << i;
    }
}

// No two requests in a row expect replies of the same length, so a late copy of either
// of the last two replies is skipped by its byte count: a read is widened within its
// area (before the asked registers at the area's end); a corrector that refuses the
// wider read has its reads split in two pieces of other lengths instead.
TEST(ModbusDriverInStepTest, ConsecutiveRepliesNeverShareALength)
{
    CDriverHost host;
    CScriptedTransport transport;
    CTestDriver driver(host);
    driver.SetTransport(&transport);
    RunAsks(driver, transport,
            {{0x0010, 16, {{0x0010, 16}}},
             {0x0020, 16, {{0x0020, 17}}},
             {0x0030, 16, {{0x0030, 18}}},
             {0x0040, 16, {{0x0040, 16}}},
             {0x03F0, 16, {{0x03EF, 17}}},
             {0x03F0, 16, {{0x03EE, 18}}},
             {0x0A00, 4, {{0x0A00, 4}}},
             {0x0A00, 4, {{0x0A00, 4}}}}); // an area of 4 registers cannot be widened
    EXPECT_TRUE(host.Messages().empty());

    // A corrector that refuses a read reaching into the next record (asked twice, the
    // second time on a quiet line).
    transport.m_Calls.clear();
    transport.PushRead(32, 0);
    transport.m_Replies.push_back({Bytes{1, 0x83, 0x02}});
    transport.m_Replies.push_back({Bytes{1, 0x83, 0x02}});
    ASSERT_EQ(driver.ProbeWidening(7, 0x0000, 16), 1);
    ASSERT_EQ(transport.m_Calls.size(), 3u);
    EXPECT_EQ(transport.m_Calls[2].params.nSettleFirst, 1);
    RunAsks(driver, transport,
            {{0x0010, 16, {{0x0010, 16}}}, {0x0020, 16, {{0x0020, 7}, {0x0027, 9}}}, {0x0030, 16, {{0x0030, 16}}}});
    EXPECT_TRUE(host.Messages().empty());
}

} // namespace
