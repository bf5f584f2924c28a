// Cutting a byte stream into requests: lengths from the function code, CRC-checked,
// line noise skipped, unknown functions ended by a silence.
#include <gtest/gtest.h>

#include "sim/FrameAssembler.h"
#include "tests/sim/SimTestPeer.h"

namespace {

// Drains every frame the assembler has completed so far by calling TakeFrame until it reports none
// left, so a test sees all the frames one Feed produced, in order.
std::vector<std::vector<uint8_t>> Frames(CFrameAssembler& assembler)
{
    std::vector<std::vector<uint8_t>> frames;
    // One RtuFrame is reused across calls; only its bytes are copied out, once per frame taken.
    RtuFrame frame;
    while (assembler.TakeFrame(frame))
        frames.push_back(frame.bytes);
    return frames;
}

// The timestamp defaults to 0 because only the silence tests care when bytes arrived.
void Feed(CFrameAssembler& assembler, const std::vector<uint8_t>& bytes, int64_t nNowUs = 0)
{
    assembler.Feed(bytes.data(), bytes.size(), nNowUs);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FrameAssemblerTest, StreamsBecomeRequests)
{
    const std::vector<uint8_t> read = ReadRequest(1, 0x0A00, 4);
    const std::vector<uint8_t> write = WriteRequest(1, 0x0E00, {3, 0});
    std::vector<uint8_t> damaged = read;
    damaged[3] ^= 0x40;
    struct Case
    {
        const char* pWhat;
        std::vector<std::vector<uint8_t>> feeds;
        std::vector<std::vector<uint8_t>> expected;
    };
    // Each case lists the chunks to feed and the frames expected. The splits fall inside the frame
    // (after byte 5 of the read, after byte 4 of the write), so the assembler must keep a partial
    // frame between Feed calls. Flipping one bit of byte 3 breaks the CRC, so the damaged copy has
    // to be skipped without swallowing the good read behind it.
    const Case cases[] = {
        {"one read", {read}, {read}},
        {"split read", {{read.begin(), read.begin() + 5}, {read.begin() + 5, read.end()}}, {read}},
        {"split write header", {{write.begin(), write.begin() + 4}, {write.begin() + 4, write.end()}}, {write}},
        {"two in one", {Join({read, write})}, {read, write}},
        {"noise first", {Join({{0x55, 0x01, 0x07}, read})}, {read}},
        {"noise that looks like a read", {Join({{0x09, 0x03, 0x01}, read})}, {read}},
        {"damaged then good", {Join({damaged, read})}, {read}},
        {"unfinished", {{read.begin(), read.end() - 1}}, {}},
    };
    // Each case gets a fresh assembler so no buffered bytes leak from one case into the next.
    // Frames are collected after every feed, which is what lets the split cases show reassembly
    // across calls.
    for (const Case& c : cases)
    {
        CFrameAssembler assembler;
        std::vector<std::vector<uint8_t>> got;
        for (const auto& feed : c.feeds)
        {
            Feed(assembler, feed);
            const auto frames = Frames(assembler);
            got.insert(got.end(), frames.begin(), frames.end());
        }
        EXPECT_EQ(got, c.expected) << c.pWhat;
    }
}

TEST(FrameAssemblerTest, UnknownFunctionsEndWithASilence)
{
    CFrameAssembler assembler;
    // Function 0x04 is not one whose length the assembler knows, so a complete, CRC-correct frame
    // still stays buffered until the line goes quiet.
    const std::vector<uint8_t> other = WithCrc({1, 0x04, 0x0D, 0x00, 0x00, 0x01});
    Feed(assembler, other, 1000);
    EXPECT_TRUE(Frames(assembler).empty());
    // The deadline is the last byte's time plus the silence gap: 1000 + 30000 = 31000.
    EXPECT_EQ(assembler.SilenceDeadline(30000), 31000);
    RtuFrame frame;
    // One microsecond before the deadline the frame is still held; at the deadline it is released
    // whole.
    EXPECT_FALSE(assembler.TakeOnSilence(30999, 30000, frame));
    ASSERT_TRUE(assembler.TakeOnSilence(31000, 30000, frame));
    EXPECT_EQ(frame.bytes, other);
    EXPECT_TRUE(assembler.Empty());
    // With nothing buffered there is no deadline, and 0 is returned.
    EXPECT_EQ(assembler.SilenceDeadline(30000), 0);
}

TEST(FrameAssemblerTest, AFloodIsDroppedNotStored)
{
    CFrameAssembler assembler;
    // 200000 bytes of 0x01 with no valid frame in them; the assembler keeps at most kMaxBuffer, so
    // what the silence flushes is bounded by that.
    const std::vector<uint8_t> noise(100000, 0x01);
    Feed(assembler, noise);
    Feed(assembler, noise);
    RtuFrame frame;
    EXPECT_FALSE(assembler.TakeFrame(frame));
    ASSERT_TRUE(assembler.TakeOnSilence(1000000, 30000, frame));
    EXPECT_LE(frame.bytes.size(), CFrameAssembler::kMaxBuffer);
}

} // namespace
