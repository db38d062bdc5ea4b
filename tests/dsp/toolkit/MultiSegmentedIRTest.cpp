/*
 * Checks how an impulse response is split into FFT chunks for a given block size and length. Each
 * result is reduced to pairs of FFT size and segment count and compared as a whole, order
 * included, while unsupported block sizes must leave an invalid object with no chunks.
 */
#include <toolkit/convolution/MultiSegmentedIR.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Orv::Dax::TK::Conv::Impl;

namespace
{
using Layout = std::vector<std::pair<int, int>>; // (FFT size, segments), largest first

Layout LayoutOf(const MultiSegmentedIR& ir)
{
    Layout layout;
    for (const auto& chunk : ir.GetChunks())
        layout.emplace_back(chunk->GetFFTSize(), chunk->GetSegmentCount());
    return layout;
}

// The ranging tables around every switch point; the last chunk takes the rest
// in whole segments, with no empty segment when it divides evenly.
TEST(MultiSegmentedIR, RangingTablesChooseChunksByLength)
{
    struct Case
    {
        int blockSize, length;
        Layout layout;
    };
    // At block 64 the 2048 chunk begins 1088 samples in and its segments take 1024 each. Length
    // 9600 leaves 8512 samples, or 8.3 segments, hence 9. A length of 1088 + 7 * 1024 fills seven
    // exactly, and one more sample opens an eighth.
    const Case cases[] = {
        {64, 8191, {{1024, 15}, {512, 1}}},
        {64, 8192, {{2048, 7}, {1024, 1}, {512, 1}}},
        {64, 9600, {{2048, 9}, {1024, 1}, {512, 1}}},
        {64, 9536, {{2048, 9}, {1024, 1}, {512, 1}}}, // the tail of a zero-latency 9600
        {64, 1088 + 7 * 1024, {{2048, 7}, {1024, 1}, {512, 1}}},
        {64, 1088 + 7 * 1024 + 1, {{2048, 8}, {1024, 1}, {512, 1}}},
        {64, 32767, {{2048, 31}, {1024, 1}, {512, 1}}},
        {64, 32768, {{8192, 7}, {4096, 1}, {2048, 1}, {1024, 1}, {512, 1}}},
        {64, 4095, {{512, 15}}},
        {64, 4096, {{1024, 7}, {512, 1}}},
        {32, 8191, {{512, 31}}},
        {32, 8192, {{1024, 15}, {512, 1}}},
        {32, 40000, {{1024, 78}, {512, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("block " + std::to_string(c.blockSize) + ", length " + std::to_string(c.length));
        const std::vector<float> h(std::size_t(c.length), 0.25f);
        MultiSegmentedIR ir(h.data(), c.length, c.blockSize);
        ASSERT_TRUE(ir.IsValid());
        EXPECT_EQ(LayoutOf(ir), c.layout);
        EXPECT_EQ(ir.GetHeadFFTSize(), 512);
    }
}

// A response of 10000 samples is long enough to be split at block 64, so the rejection comes from
// the block size alone.
TEST(MultiSegmentedIR, OtherBlockSizesBuildNothing)
{
    const std::vector<float> h(10000, 0.25f);
    for (int blockSize : {16, 48, 128, 0})
    {
        MultiSegmentedIR ir(h.data(), int(h.size()), blockSize);
        EXPECT_FALSE(ir.IsValid()) << blockSize;
        EXPECT_TRUE(ir.GetChunks().empty()) << blockSize;
    }
}
} // namespace
