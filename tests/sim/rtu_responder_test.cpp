// RTU requests in, replies out: framing, exceptions, broadcast, fault injection, and a
// fuzz loop showing that no frame, however broken, upsets the corrector.
#include <gtest/gtest.h>

#include <random>

#include "device/RegisterMap.h"
#include "platform/Crc16.h"
#include "sim/CorrectorModel.h"
#include "sim/RtuResponder.h"
#include "tests/sim/SimTestPeer.h"

namespace {

// Parses text made of two-digit hex tokens, each followed by one separator, reading a token every
// three characters; the condition is the same as i < str.size(), so "01 03" yields {0x01, 0x03}
// and an empty string yields no bytes.
std::vector<uint8_t> Hex(const std::string& str)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < str.size() + 1; i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoi(str.substr(i, 2), nullptr, 16)));
    return bytes;
}

class RtuResponderTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so the model and the fault plan already exist
    // when the responder is built from them.
    RtuResponderTest() : m_Model(Config()), m_Responder(m_Model, m_Faults, 1) {}
    static CorrectorConfig Config()
    {
        CorrectorConfig config;
        // Every test here starts from a model whose clock is set to this moment.
        ParseClockText("2026-12-16 08:30:00", config.nClock);
        return config;
    }
    // The frame goes to Handle as given: no CRC is added here, so callers append it with WithCrc
    // or build it with ReadRequest or WriteRequest.
    SimReply Send(const std::vector<uint8_t>& frame) { return m_Responder.Handle(frame.data(), frame.size()); }

    CCorrectorModel m_Model;
    CFaultPlan m_Faults;
    CRtuResponder m_Responder;
};

TEST_F(RtuResponderTest, RequestsAndTheirReplies)
{
    struct Case
    {
        const char* pRequest; // without CRC
        const char* pReply;   // without CRC; empty: no reply
    };
    // A write of 0x7D = 125 registers with byte count 0xFA = 250 and 250 data bytes: consistent in
    // itself, but more registers than one Modbus write may carry, hence exception 3, illegal data
    // value.
    std::string strLongWrite = "01 10 0D 00 00 7D FA";
    // Appends exactly the 250 data bytes announced, so the byte count is not what gets the request
    // refused.
    for (int i = 0; i < 250; ++i)
        strLongWrite += " 00";
    // Exception codes follow Modbus: 1 for a function not served (4 and 6 here), 2 for an address
    // outside the map, 3 for a bad count or length, such as 0 or 0x80 = 128 registers, or 3 data
    // bytes for 1 register.
    const Case cases[] = {
        {"01 03 0A 00 00 04", "01 03 08 86 00 0E 00 8C 00 01 00"},
        {"01 03 0E 00 00 01", "01 03 02 06 00"},
        {"01 10 0E 00 00 01 02 07 00", "01 10 0E 00 00 01"},
        {"01 10 0E 00 00 01 01 09", "01 10 0E 00 00 01"}, // one byte in one register
        {"02 03 0A 00 00 04", ""},                        // another corrector's request
        {"00 03 0A 00 00 04", ""},                        // a broadcast read has nobody to answer
        {"01 03 0A 00 00 00", "01 83 03"},
        {"01 03 0A 00 00 80", "01 83 03"},
        {"01 03 0A 00 00", "01 83 03"}, // function 3 one byte short
        {"01 03 0A 02 00 04", "01 83 02"},
        {"01 03 0B 00 00 01", "01 03 02 00 00"},
        {strLongWrite.c_str(), "01 90 03"},
        {"01 10 0E 00 00 01 03 05 00 00", "01 90 03"},
        {"01 10 0E 00 00 01 02 05", "01 90 03"}, // fewer data bytes than announced
        {"01 10 0E 00 00 02 04 05 00 00 00", "01 90 02"},
        {"01 04 0D 00 00 01", "01 84 01"},
        {"01 06 0E 00 00 05", "01 86 01"},
    };
    for (const Case& c : cases)
    {
        // Requests are written without CRC in the table; it is appended here, and to the expected
        // reply below.
        const SimReply reply = Send(WithCrc(Hex(c.pRequest)));
        // An empty reply string marks a request that must get no answer at all.
        if (*c.pReply == 0)
        {
            EXPECT_FALSE(reply.bAnswer) << c.pRequest;
            continue;
        }
        ASSERT_TRUE(reply.bAnswer) << c.pRequest;
        // Both frames are compared through HexBytes, so a mismatch is reported as hex text.
        EXPECT_EQ(HexBytes(reply.frame.data(), reply.frame.size()),
                  HexBytes(WithCrc(Hex(c.pReply)).data(), WithCrc(Hex(c.pReply)).size()))
            << c.pRequest;
    }
    // The odd write above took one byte: the indication is 9 now, its high byte kept.
    EXPECT_EQ(m_Model.Image().m_Indication.IndicatedCount, 9);
}

TEST_F(RtuResponderTest, DamagedFramesAreIgnoredAndResynchronise)
{
    std::vector<uint8_t> frame = ReadRequest(1, reg::kIndexes, 4);
    // Flipping one bit of the last CRC byte turns an otherwise good request into a damaged one.
    frame.back() ^= 1;
    const SimReply reply = Send(frame);
    EXPECT_FALSE(reply.bAnswer);
    // Besides staying silent, the responder asks for the buffered input to be thrown away.
    EXPECT_TRUE(reply.bDiscardInput);
    // A two-byte fragment is too short to be a request and also gets no answer.
    EXPECT_FALSE(Send({0x01, 0x03}).bAnswer);
}

TEST_F(RtuResponderTest, BroadcastWritesAreAppliedSilently)
{
    // Address 0 is broadcast; the bytes {5, 0} give 5 as the indication, low byte first.
    const SimReply reply = Send(WriteRequest(0, reg::kIndication, {5, 0}));
    EXPECT_FALSE(reply.bAnswer);
    EXPECT_EQ(m_Model.Image().m_Indication.IndicatedCount, 5);
}

TEST_F(RtuResponderTest, EachFaultSpoilsTheReplyItNames)
{
    const std::vector<uint8_t> request = ReadRequest(1, reg::kIndexes, 4);
    const std::vector<uint8_t> good = Send(request).frame;
    // Address, function, byte count 8, four registers of 2 bytes, and 2 CRC bytes: 3 + 8 + 2 = 13.
    ASSERT_EQ(good.size(), 13u);
    struct Case
    {
        const char* pSpec;
        // Captureless lambdas convert to this plain function pointer.
        void (*check)(const SimReply& reply, const std::vector<uint8_t>& good);
    };
    const Case cases[] = {
        {"silent", [](const SimReply& r, const std::vector<uint8_t>&) { EXPECT_FALSE(r.bAnswer); }},
        {"badcrc",
         [](const SimReply& r, const std::vector<uint8_t>& g) {
             // badcrc keeps the length and every body byte and spoils only the CRC.
             ASSERT_EQ(r.frame.size(), g.size());
             EXPECT_FALSE(CheckCrc16(r.frame.data(), r.frame.size()));
             EXPECT_TRUE(std::equal(g.begin(), g.end() - 2, r.frame.begin()));
         }},
        {"foreign",
         [](const SimReply& r, const std::vector<uint8_t>&) {
             // foreign answers with address 2 instead of the responder's 1, in an otherwise valid
             // frame.
             EXPECT_EQ(r.frame[0], 2);
             EXPECT_TRUE(CheckCrc16(r.frame.data(), r.frame.size()));
         }},
        {"exception=6",
         [](const SimReply& r, const std::vector<uint8_t>&) {
             // 0x83 is function 3 with the 0x80 exception bit set.
             EXPECT_EQ(r.frame, WithCrc({1, 0x83, 6}));
         }},
        {"bytecount",
         [](const SimReply& r, const std::vector<uint8_t>&) {
             // The count byte says 6 instead of 8, and the frame is cut to match it: 5 + 6 = 11
             // bytes with a valid CRC.
             ASSERT_EQ(r.frame.size(), 11u);
             EXPECT_EQ(r.frame[2], 6);
             EXPECT_TRUE(CheckCrc16(r.frame.data(), r.frame.size()));
         }},
        {"garbage=4",
         [](const SimReply& r, const std::vector<uint8_t>& g) {
             // The four extra bytes come before the untouched good frame.
             ASSERT_EQ(r.frame.size(), g.size() + 4);
             EXPECT_TRUE(std::equal(g.begin(), g.end(), r.frame.begin() + 4));
         }},
        {"delay=250",
         [](const SimReply& r, const std::vector<uint8_t>& g) {
             // The delay is only reported in the reply, for the caller to apply; the frame itself
             // is unchanged.
             EXPECT_EQ(r.nDelayMs, 250);
             EXPECT_EQ(r.frame, g);
         }},
        {"dribble=7", [](const SimReply& r, const std::vector<uint8_t>&) { EXPECT_EQ(r.nGapMs, 7); }},
        {"drop",
         [](const SimReply& r, const std::vector<uint8_t>&) {
             EXPECT_TRUE(r.bAnswer);
             EXPECT_TRUE(r.bDropAfter);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pSpec);
        // Clearing first leaves just this one rule active for the request.
        m_Faults.Clear();
        std::string strError;
        ASSERT_TRUE(m_Faults.Add(c.pSpec, strError)) << strError;
        c.check(Send(request), good);
    }
    // A refused or lost request is not executed.
    for (const char* pSpec : {"exception=4", "silent"})
    {
        m_Faults.Clear();
        std::string strError;
        ASSERT_TRUE(m_Faults.Add(pSpec, strError));
        Send(WriteRequest(1, reg::kIndication, {42, 0}));
        // The write must have been neither refused nor lost, so the indication must not reach 42.
        EXPECT_NE(m_Model.Image().m_Indication.IndicatedCount, 42) << pSpec;
    }
}

TEST_F(RtuResponderTest, SkipAndTimesChooseTheRequests)
{
    std::string strError;
    // skip=1 lets the first request pass and times=2 spoils the next two; drop=3 acts on every
    // third request.
    ASSERT_TRUE(m_Faults.Add("badcrc,skip=1,times=2", strError));
    ASSERT_TRUE(m_Faults.Add("drop=3", strError));
    const std::vector<uint8_t> request = ReadRequest(1, reg::kIndexes, 4);
    std::string strBad, strDrop;
    for (int i = 0; i < 7; ++i)
    {
        const SimReply reply = Send(request);
        strBad += CheckCrc16(reply.frame.data(), reply.frame.size()) ? '.' : 'x';
        strDrop += reply.bDropAfter ? 'd' : '.';
    }
    // Traced: request 1 is skipped, 2 and 3 get a bad CRC, and the rule is used up for 4 to 7.
    EXPECT_EQ(strBad, ".xx....");
    // Requests 3 and 6 are the multiples of three, so only they are dropped.
    EXPECT_EQ(strDrop, "..d..d.");
    // Requests for other correctors do not count.
    m_Faults.Clear();
    ASSERT_TRUE(m_Faults.Add("silent,times=1", strError));
    // A request for address 9 is not counted, so times=1 is still unused by the next one.
    Send(ReadRequest(9, reg::kIndexes, 4));
    EXPECT_FALSE(Send(request).bAnswer);
    // The single use went to the previous request, so this one is answered again.
    EXPECT_TRUE(Send(request).bAnswer);
}

TEST(FaultPlanTest, BadSpecsAreRefused)
{
    for (const char* pSpec : {"", "delay", "delay=x", "exception=0", "exception=256", "garbage=65", "bogus", "silent=3",
                              "badcrc,skip=x", "badcrc,foo=1", "drop=0", "badcrc,times=-1", "delay=99999999999999"})
    {
        CFaultPlan plan;
        std::string strError;
        EXPECT_FALSE(plan.Add(pSpec, strError)) << pSpec;
        // A refusal always comes with an error text.
        EXPECT_FALSE(strError.empty()) << pSpec;
    }
    CFaultPlan plan;
    std::string strError;
    EXPECT_TRUE(plan.Add("dribble", strError));
    // A value may be given in hex, and skip and times may follow it, separated by commas.
    EXPECT_TRUE(plan.Add("exception=0x0B,skip=2,times=1", strError));
    EXPECT_EQ(plan.Count(), 2u);
}

TEST_F(RtuResponderTest, RandomFramesNeverUpsetTheCorrector)
{
    // A fixed seed makes every run send the same 20000 frames.
    std::mt19937 rnd(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    int nAnswers = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // Lengths run from 0 to 255 bytes, and every third frame gets 30 more so longer frames
        // occur too.
        std::vector<uint8_t> frame(static_cast<size_t>(byte(rnd)) + (i % 3 == 0 ? 30 : 0));
        for (uint8_t& b : frame)
            b = static_cast<uint8_t>(byte(rnd));
        // Most frames are made to pass the address and CRC checks, so the parsing
        // behind them is what gets exercised.
        if (i % 4 != 0 && frame.size() >= 2)
        {
            frame[0] = m_Model.Address();
            // Roughly a third each become function 3, function 16, or keep their random function
            // byte.
            const int nKind = byte(rnd) % 3;
            frame[1] = nKind == 0 ? 0x03 : nKind == 1 ? 0x10 : frame[1];
            // Six bytes is the exact length of a read request: address, function, start and count.
            if (frame[1] == 0x03 && frame.size() >= 6)
                frame.resize(6);
            if (frame[1] == 0x10 && frame.size() >= 7 && byte(rnd) % 2)
                frame.resize(std::min<size_t>(frame.size(), 7u + frame[6]));
            frame = WithCrc(frame);
        }
        const SimReply reply = Send(frame);
        if (!reply.bAnswer)
            continue;
        ++nAnswers;
        // The shortest reply, an exception, is address, function, code and 2 CRC bytes: 5.
        ASSERT_GE(reply.frame.size(), 5u);
        ASSERT_TRUE(CheckCrc16(reply.frame.data(), reply.frame.size()));
        // The reply repeats the request's function, with or without the 0x80 exception bit.
        ASSERT_EQ(reply.frame[1] & 0x7F, frame[1] & 0x7F);
        if (reply.frame[1] == 0x03)
        {
            // A read reply is 5 bytes of framing plus the count in its third byte.
            ASSERT_EQ(reply.frame.size(), 5u + reply.frame[2]);
        }
    }
    // More than 1000 answers shows that the shaped frames reached the parsing.
    EXPECT_GT(nAnswers, 1000);
    // Still a working corrector afterwards.
    const SimReply reply = Send(ReadRequest(m_Model.Address(), reg::kIndexes, 4));
    EXPECT_TRUE(reply.bAnswer);
}

} // namespace
