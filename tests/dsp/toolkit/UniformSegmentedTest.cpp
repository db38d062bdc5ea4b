/*
 * Checks partitioned convolution at three levels: how a response is cut into FFT partitions,
 * whether the core built on them reproduces plain convolution, and whether the spectral
 * multiply-add at its heart is right. A response object is built from raw taps and a block size,
 * then attached to a core, which takes input strictly in blocks of that size. Expected values come
 * from slower arithmetic written out in the tests or from a direct convolution, so a shared
 * mistake is unlikely to hide.
 */
#include "ConvolutionReference.h"

#include <toolkit/convolution/UniformSegmented.h>

#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <cstring>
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
    // Neighbouring lengths pin the switch points: at block 16, 1024 taps use a 64-point FFT with
    // 1023 / 48 + 1 = 22 partitions, while 1025 taps move to 128 points with 1024 / 112 + 1 = 10.
    // An empty response must still be valid and count as one partition.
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
    // 4800 input samples outlast the 3000-tap response, so the late partitions contribute too, and
    // the length is an exact multiple of the block, leaving no partial block for the loop.
    const std::vector<float> x = Noise(kBlock * 150, 22);
    UniformSegmentedIR ir(h.data(), int(h.size()), kBlock);
    UniformSegmented_FixedSizeCore core;
    ASSERT_EQ(core.SetResponse(ir), Attach::Reconfigured);
    std::vector<float> y(x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += kBlock)
        core.ProcessBlock(x.data() + pos, y.data() + pos);
    // The reference is cut to the input length and compared without any shift, so even one sample
    // of delay would show up as a large residual.
    EXPECT_LT(ResidualDb(y, ToFloat(DirectConvolution(x, h, x.size()))), -120.0);
}
// The spectral sum against its definition in double precision (position 0
// holds two real values, every other position one complex bin), and the
// vector kernel against the baseline one: the vector one fuses multiplies
// with adds, so they agree to single-precision rounding of the sums.
TEST(SplitSpectrumSum, MatchesComplexProductsAndBaselineKernel)
{
    struct Case
    {
        int n, terms;
    };
    for (const Case c : {Case{64, 1}, Case{128, 3}, Case{256, 23}, Case{512, 7}})
    {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", terms " + std::to_string(c.terms));
        const int m = c.n / 2;
        std::vector<std::vector<float>> xs, hs;
        std::vector<const float*> x, h;
        for (int t = 0; t < c.terms; ++t)
        {
            xs.push_back(Noise(std::size_t(c.n), 100u + std::uint32_t(t)));
            hs.push_back(Noise(std::size_t(c.n), 200u + std::uint32_t(t)));
        }
        // The pointers are gathered only after both lists have stopped growing.
        for (int t = 0; t < c.terms; ++t)
        {
            x.push_back(xs[std::size_t(t)].data());
            h.push_back(hs[std::size_t(t)].data());
        }
        const std::size_t count = static_cast<std::size_t>(c.n);
        std::vector<float> out(count), baseline(count);
        SplitSpectrumSum(out.data(), x.data(), h.data(), c.terms, c.n);
        {
            // The forced level lasts only for this scope; the call above ran at the level
            // otherwise in effect.
            const QuellanTest::Cpu::ForceLevel force(QuellanTest::Cpu::Level::Baseline);
            SplitSpectrumSum(baseline.data(), x.data(), h.data(), c.terms, c.n);
        }
        EXPECT_BUFFERS_NEAR(out, baseline, 1e-5);

        std::vector<float> expected(count);
        for (int p = 0; p < m; ++p)
        {
            double re = 0.0, im = 0.0;
            for (int t = 0; t < c.terms; ++t)
            {
                const double xr = x[std::size_t(t)][p], xi = x[std::size_t(t)][m + p];
                const double hr = h[std::size_t(t)][p], hi = h[std::size_t(t)][m + p];
                // Real parts sit in the first half and imaginary parts in the second: with n = 64,
                // bin 5 is at 5 and 37. Positions 0 and 32 are independent reals, so they multiply
                // separately, without cross terms.
                if (p == 0)
                {
                    re += xr * hr;
                    im += xi * hi;
                }
                else
                {
                    re += xr * hr - xi * hi;
                    im += xr * hi + xi * hr;
                }
            }
            expected[std::size_t(p)] = float(re);
            expected[std::size_t(m + p)] = float(im);
        }
        // A few dozen single-precision products and sums per bin.
        EXPECT_BUFFERS_NEAR(out, expected, 1e-5);
    }
}
} // namespace
