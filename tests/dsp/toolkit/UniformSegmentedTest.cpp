#include "ConvolutionReference.h"

#include <toolkit/UniformSegmented.h>

#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orv::Dax::TK::Conv::Impl;
using namespace QuellanTest;

namespace
{
// FFT size switches and the partition count (L - 1) / (N - B) + 1.
TEST(UniformSegmentedIR, FFTSizeAndPartitionsFollowTheTable)
{
    struct Case
    {
        int blockSize, length, fftSize, partitions;
    };
    const Case cases[] = {
        {16, 1024, 64, 22},  {16, 1025, 128, 10}, {32, 2048, 128, 22}, {32, 2049, 256, 10},
        {64, 512, 128, 8},   {64, 513, 256, 3},   {64, 4410, 256, 23}, {64, 4346, 256, 23},
        {64, 192, 128, 3},   {256, 3000, 512, 12}, {128, 3000, 256, 24}, {8, 100, 256, 1},
        {64, 0, 128, 1},     {64, 64, 128, 1},     {64, 65, 128, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("block " + std::to_string(c.blockSize) + ", length " + std::to_string(c.length));
        const std::vector<float> h(std::size_t(c.length), 0.5f);
        UniformSegmentedIR ir(h.data(), c.length, c.blockSize);
        ASSERT_TRUE(ir.IsValid());
        EXPECT_EQ(ir.GetFFTSize(), c.fftSize);
        EXPECT_EQ(ir.GetPartitionCount(), c.partitions);
    }
}

// The core alone convolves whole blocks with no delay at all.
TEST(UniformSegmentedCore, WholeBlocksWithoutDelay)
{
    constexpr int kBlock = 32;
    const std::vector<float> h = DecayingNoiseResponse(3000, 21);
    const std::vector<float> x = Noise(kBlock * 150, 22);
    UniformSegmentedIR ir(h.data(), int(h.size()), kBlock);
    UniformSegmented_FixedSizeCore core;
    ASSERT_EQ(core.SetResponse(ir), Attach::Reconfigured);
    std::vector<float> y(x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += kBlock)
        core.ProcessBlock(x.data() + pos, y.data() + pos);
    EXPECT_LT(ResidualDb(y, ToFloat(DirectConvolution(x, h, x.size()))), -120.0);
}
} // namespace
