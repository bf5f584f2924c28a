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
        {},                    // empty
        Hex("03 00 00"),       // too short to say the count
        Hex("2B 0E 01 00"),    // a function we cannot size
        Hex("03 00 00 00 80"), // 128 registers: more than a byte count can say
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
    std::vector<uint8_t> reply; // fed in one piece
    RtuState state;
    RtuFault fault;
    size_t nFrameOffset; // where the accepted frame starts in reply
    size_t nPartial = 0; // PartialLength for RtuFault::Partial
};

TEST(RtuFrame, ReplyTable)
{
    const auto good3 = WithCrc(Hex("01 03 04 00 01 00 02"));
    const auto good16 = WithCrc(Hex("01 10 0D 00 00 0E"));
    const auto exception = WithCrc(Hex("01 83 02"));
    auto badCrc = good3;
    badCrc.back() ^= 0x55;
    const std::vector<uint8_t> partial(good3.begin(), good3.begin() + 5);
    const ReplyCase cases[] = {
        {"read", "03 00 00 00 02", good3, RtuState::Complete, RtuFault::None, 0},
        {"write echo", "10 0D 00 00 0E 1C", good16, RtuState::Complete, RtuFault::None, 0},
        {"exception", "03 00 00 00 02", exception, RtuState::Complete, RtuFault::None, 0},
        {"noise in front", "03 00 00 00 02", Concat(Hex("FF 00 7E"), good3), RtuState::Complete, RtuFault::Noise, 3},
        // Noise that starts like a frame of ours, or like another device's, is skipped:
        // the reply after it counts.
        {"noise: our address, then any byte", "03 00 00 00 02", Concat(Hex("01 2C"), good3), RtuState::Complete,
         RtuFault::Noise, 2},
        {"noise: any byte, then the function", "03 00 00 00 02", Concat(Hex("5A 03 6E 83"), good3), RtuState::Complete,
         RtuFault::Noise, 4},
        {"noise that claims a long frame", "03 00 00 00 02", Concat(Hex("01 03 FE"), good3), RtuState::Complete,
         RtuFault::Noise, 3},
        // A damaged frame of the length asked for ends the attempt at once.
        {"damaged frame then a good one", "03 00 00 00 02", Concat(badCrc, good3), RtuState::Damaged, RtuFault::Crc, 0},
        {"truncated", "03 00 00 00 02", partial, RtuState::NeedMore, RtuFault::Partial, 0, 5},
        // The partial count is the frame's own bytes, not the noise in front.
        {"noise, then a truncated reply", "03 00 00 00 02", Concat(Hex("FF 00 7E 11 22 33 44 55 66 77"), partial),
         RtuState::NeedMore, RtuFault::Partial, 0, 5},
        {"noise only", "03 00 00 00 02", Hex("FF 00 7E 11 22"), RtuState::NeedMore, RtuFault::Noise, 0},
        {"bad crc", "03 00 00 00 02", badCrc, RtuState::Damaged, RtuFault::Crc, 0},
        {"foreign address", "03 00 00 00 02", WithCrc(Hex("02 03 04 00 01 00 02")), RtuState::NeedMore,
         RtuFault::ForeignAddress, 0},
        {"wrong function", "03 00 00 00 02", WithCrc(Hex("01 04 04 00 01 00 02")), RtuState::NeedMore,
         RtuFault::WrongFunction, 0},
        // A whole frame with a count other than the one asked is not the reply (a late
        // one to another request), also when it happens to be as long as a write echo;
        // the right one after it is.
        {"byte count not asked", "03 00 00 00 02", WithCrc(Hex("01 03 06 00 01 00 02 00 03")), RtuState::NeedMore,
         RtuFault::WrongCount, 0},
        {"read reply of 8 bytes", "03 00 00 00 02", WithCrc(Hex("01 03 03 00 01 00")), RtuState::NeedMore,
         RtuFault::WrongCount, 0},
        {"wrong count, then the reply", "03 00 00 00 02", Concat(WithCrc(Hex("01 03 02 00 01")), good3),
         RtuState::Complete, RtuFault::Noise, 7},
        // A count that does not match the bytes that came: the CRC lands elsewhere.
        {"byte count says less than came", "03 00 00 00 02", WithCrc(Hex("01 03 02 00 01 00 02")), RtuState::NeedMore,
         RtuFault::Crc, 0},
        {"write echo of another block", "10 0D 00 00 0E 1C", WithCrc(Hex("01 10 0D 00 00 0D")), RtuState::NeedMore,
         RtuFault::Mismatch, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CRtuFrame frame;
        const auto pdu = Hex(c.pszPdu);
        ASSERT_TRUE(frame.SetRequest(1, pdu.data(), pdu.size()));
        const RtuState state = frame.Feed(c.reply.data(), c.reply.size());
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(frame.Fault(), c.fault);
        EXPECT_EQ(frame.Received(), c.reply);
        if (c.fault == RtuFault::Partial)
        {
            EXPECT_EQ(frame.PartialLength(), c.nPartial);
        }
        if (c.state == RtuState::Complete)
        {
            const std::vector<uint8_t> accepted(frame.Reply(), frame.Reply() + frame.ReplyLength());
            EXPECT_EQ(accepted,
                      std::vector<uint8_t>(c.reply.begin() + static_cast<long>(c.nFrameOffset), c.reply.end()));
        }
    }
}

TEST(RtuFrame, AFloodKeepsLittleAndTheReplyAfterItStillCounts)
{
    CRtuFrame frame;
    const auto pdu = Hex("03 00 00 00 02");
    ASSERT_TRUE(frame.SetRequest(1, pdu.data(), pdu.size()));
    // Junk that keeps looking like the start of a long reply of ours.
    std::vector<uint8_t> junk;
    for (int i = 0; i < 4096; ++i)
        junk.insert(junk.end(), {0x01, 0x03, 0xFE, static_cast<uint8_t>(i)});
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ(frame.Feed(junk.data(), junk.size()), RtuState::NeedMore);
    EXPECT_EQ(frame.ReceivedCount(), 64 * junk.size());
    EXPECT_LE(frame.Received().size(), kMaxRtuShown);
    const auto good = WithCrc(Hex("01 03 04 00 01 00 02"));
    ASSERT_EQ(frame.Feed(good.data(), good.size()), RtuState::Complete);
    EXPECT_EQ(std::vector<uint8_t>(frame.Reply(), frame.Reply() + frame.ReplyLength()), good);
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
    EXPECT_EQ(frame.Fault(), RtuFault::None);
}

// What follows a reply: whole copies of it (a line that sends every reply twice) leave
// it standing; anything else, a half copy included, makes it doubtful.
TEST(RtuFrame, BytesAfterTheReplyAreTold)
{
    const auto good = WithCrc(Hex("01 03 04 00 01 00 02"));
    const auto other = WithCrc(Hex("01 03 04 00 07 00 08"));
    const struct
    {
        const char* pszName;
        std::vector<uint8_t> after;
        bool bCopies;
    } cases[] = {
        {"nothing", {}, true},
        {"one copy", good, true},
        {"two copies", Concat(good, good), true},
        {"half a copy", std::vector<uint8_t>(good.begin(), good.begin() + 4), false},
        {"another reply", other, false},
        {"one stray byte", Hex("00"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CRtuFrame frame;
        const auto pdu = Hex("03 00 00 00 02");
        ASSERT_TRUE(frame.SetRequest(1, pdu.data(), pdu.size()));
        // In one piece and byte by byte after the reply.
        const auto all = Concat(good, c.after);
        ASSERT_EQ(frame.Feed(all.data(), all.size()), RtuState::Complete);
        EXPECT_EQ(frame.ExtraCount(), c.after.size());
        EXPECT_EQ(frame.ExtraAreCopies(), c.bCopies);
        frame.ResetReply();
        ASSERT_EQ(frame.Feed(good.data(), good.size()), RtuState::Complete);
        for (uint8_t b : c.after)
            frame.Feed(&b, 1);
        EXPECT_EQ(frame.ExtraAreCopies(), c.bCopies);
    }
}
