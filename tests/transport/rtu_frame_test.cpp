// The framing unit on its own: request bytes, and which replies complete, wait or never pass.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Crc16.h"
#include "transport/RtuFrame.h"

namespace {

std::vector<uint8_t> Hex(const std::string& strHex)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(strHex);
    std::string strByte;
    while (in >> strByte)
        bytes.push_back(static_cast<uint8_t>(std::stoul(strByte, nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame)
{
    const size_t n = frame.size();
    frame.resize(n + 2);
    AppendCrc16(frame.data(), n);
    return frame;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(RtuFrame, BuildsAddressPduAndCrcLowByteFirst)
{
    CRtuFrame frame;
    const auto pdu = Hex("03 00 00 00 0A");
    ASSERT_TRUE(frame.SetRequest(1, pdu.data(), pdu.size()));
    // The textbook frame: 01 03 00 00 00 0A, CRC C5 CD.
    EXPECT_EQ(frame.Request(), Hex("01 03 00 00 00 0A C5 CD"));
    EXPECT_EQ(frame.ExpectedReplyLength(), 5u + 20u);
}

TEST(RtuFrame, RefusesPdusWhoseReplyLengthIsUnknown)
{
    const std::vector<std::vector<uint8_t>> bad = {
        {},                       // empty
        Hex("03 00 00"),          // too short to say the count
        Hex("2B 0E 01 00"),       // a function we cannot size
        Hex("03 00 00 00 80"),    // 128 registers: more than a byte count can say
    };
    for (const auto& pdu : bad)
    {
        CRtuFrame frame;
        EXPECT_FALSE(frame.SetRequest(1, pdu.data(), pdu.size())) << pdu.size();
    }
}

struct ReplyCase
{
    const char* pszName;
    const char* pszPdu;
    std::vector<uint8_t> reply;   // fed in one piece
    RtuState state;
    RtuFault fault;
    size_t nFrameOffset;          // where the accepted frame starts in reply
};

TEST(RtuFrame, ReplyTable)
{
    const auto good3 = WithCrc(Hex("01 03 04 00 01 00 02"));
    const auto good16 = WithCrc(Hex("01 10 0D 00 00 0E"));
    const auto exception = WithCrc(Hex("01 83 02"));
    auto badCrc = good3;
    badCrc.back() ^= 0x55;
    const ReplyCase cases[] = {
        {"read", "03 00 00 00 02", good3, RtuState::Complete, RtuFault::None, 0},
        {"write echo", "10 0D 00 00 0E 1C", good16, RtuState::Complete, RtuFault::None, 0},
        {"exception", "03 00 00 00 02", exception, RtuState::Complete, RtuFault::None, 0},
        {"noise in front", "03 00 00 00 02", Concat(Hex("FF 00 7E"), good3), RtuState::Complete, RtuFault::Noise, 3},
        {"truncated", "03 00 00 00 02", Hex("01 03 04 00 01"), RtuState::NeedMore, RtuFault::None, 0},
        {"bad crc", "03 00 00 00 02", badCrc, RtuState::Failed, RtuFault::Crc, 0},
        // A damaged frame loses the attempt even if a good one follows: both could be stale.
        {"damaged frame then a good one", "03 00 00 00 02", Concat(badCrc, good3), RtuState::Failed,
         RtuFault::Crc, 0},
        {"foreign address", "03 00 00 00 02", WithCrc(Hex("02 03 04 00 01 00 02")), RtuState::Failed,
         RtuFault::ForeignAddress, 0},
        {"wrong function", "03 00 00 00 02", WithCrc(Hex("01 04 04 00 01 00 02")), RtuState::Failed,
         RtuFault::WrongFunction, 0},
        // A whole frame with a count other than the one asked: passed on for the program
        // to name both numbers.
        {"byte count not asked", "03 00 00 00 02", WithCrc(Hex("01 03 06 00 01 00 02 00 03")),
         RtuState::Complete, RtuFault::None, 0},
        // A count that does not match the bytes that came: the CRC lands elsewhere.
        {"byte count says less than came", "03 00 00 00 02", WithCrc(Hex("01 03 02 00 01 00 02")),
         RtuState::Failed, RtuFault::Crc, 0},
        {"write echo of another block", "10 0D 00 00 0E 1C", WithCrc(Hex("01 10 0D 00 00 0D")),
         RtuState::Failed, RtuFault::Mismatch, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CRtuFrame frame;
        const auto pdu = Hex(c.pszPdu);
        ASSERT_TRUE(frame.SetRequest(1, pdu.data(), pdu.size()));
        const RtuState state = frame.Feed(c.reply.data(), c.reply.size());
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(frame.FirstFault(), c.fault);
        EXPECT_EQ(frame.Received(), c.reply);
        if (c.state == RtuState::Complete)
        {
            const std::vector<uint8_t> accepted(frame.Reply(), frame.Reply() + frame.ReplyLength());
            EXPECT_EQ(accepted, std::vector<uint8_t>(c.reply.begin() + static_cast<long>(c.nFrameOffset), c.reply.end()));
        }
    }
}

TEST(RtuFrame, TakesTheCorrectorsLongestBlocks)
{
    // 127 registers read in one request: a 259-byte reply.
    CRtuFrame read;
    const auto pdu = Hex("03 00 00 00 7F");
    ASSERT_TRUE(read.SetRequest(1, pdu.data(), pdu.size()));
    std::vector<uint8_t> reply = {0x01, 0x03, 254};
    reply.resize(3 + 254, 0x5A);
    reply = WithCrc(reply);
    EXPECT_EQ(read.Feed(reply.data(), reply.size()), RtuState::Complete);
    EXPECT_EQ(read.ReplyLength(), 259u);

    // 124 registers written: a 254-byte PDU.
    std::vector<uint8_t> write = {0x10, 0x00, 0x00, 0x00, 124, 248};
    write.resize(6 + 248, 0xA5);
    CRtuFrame frame;
    ASSERT_TRUE(frame.SetRequest(1, write.data(), write.size()));
    EXPECT_EQ(frame.Request().size(), 257u);
}

TEST(RtuFrame, CompletesByteByByteExactlyAtTheLastByte)
{
    CRtuFrame frame;
    const auto pdu = Hex("03 00 00 00 02");
    ASSERT_TRUE(frame.SetRequest(1, pdu.data(), pdu.size()));
    const auto reply = WithCrc(Hex("01 03 04 00 01 00 02"));
    for (size_t i = 0; i + 1 < reply.size(); ++i)
        ASSERT_EQ(frame.Feed(&reply[i], 1), RtuState::NeedMore) << i;
    EXPECT_EQ(frame.Feed(&reply.back(), 1), RtuState::Complete);

    // A new attempt starts clean.
    frame.ResetReply();
    EXPECT_TRUE(frame.Received().empty());
    EXPECT_EQ(frame.FirstFault(), RtuFault::None);
}
