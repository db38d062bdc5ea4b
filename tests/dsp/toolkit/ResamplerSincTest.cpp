/*
 * Checks the windowed-sinc converter in its one-shot and its streaming form. The kernel table is
 * compared with the closed formula first; the one-shot form is then checked on copies and
 * constants, and serves in turn as the reference for the streaming form. Streaming alternates
 * PrepareBlock, which fixes the input count and keeps the fractional position, with Process, which
 * uses up that prepared block. Further tests follow the input requests over long runs and look for
 * heap use.
 */
#include <toolkit/resampling/ResamplerSinc.h>
#include <toolkit/resampling/ResamplerSincBuffered.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::TK::ResamplerSinc;
using Orv::Dax::TK::ResamplerSincBuffered;

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct RatePair
{
    float in;
    float out;
};

// Covers going up, going down and, in the last entry, equal rates, so the loops below also run the
// case without a change of rate.
const RatePair kPairs[] = {
    {44100.0f, 48000.0f}, {48000.0f, 44100.0f}, {96000.0f, 44100.0f},
    {44100.0f, 96000.0f}, {88200.0f, 48000.0f}, {48000.0f, 48000.0f},
};

// Runs a stream through the buffered converter in blocks of outputs.
std::vector<float> RunBuffered(ResamplerSincBuffered& r, const std::vector<float>& input,
                               const std::vector<std::size_t>& blocks, std::vector<int>* requests = nullptr)
{
    std::vector<float> out;
    std::size_t read = 0;
    for (std::size_t n : blocks)
    {
        const int need = r.PrepareBlock(int(n));
        if (requests)
            requests->push_back(need);
        // Starts as zeros, so requests that reach past the end of the input read silence, while
        // read still moves on by the full request.
        std::vector<float> in(std::size_t(need), 0.0f);
        for (int k = 0; k < need && read + std::size_t(k) < input.size(); ++k)
            in[std::size_t(k)] = input[read + std::size_t(k)];
        read += std::size_t(need);
        std::vector<float> o(n);
        r.Process(in.data(), o.data());
        out.insert(out.end(), o.begin(), o.end());
    }
    return out;
}
} // namespace

TEST(SincKernel, GridAndTableFor44100To48000)
{
    ResamplerSincBuffered r;
    r.Initialize(44100.0f, 48000.0f, 1024, 64);
    const auto& grid = r.GetGrid();
    // g is the greatest common divisor of the rates, L = 48000 / 300 = 160 and M = 44100 / 300 =
    // 147. The half-kernel spans 64 input samples with L steps each, so N = 64 x 160 = 10240.
    EXPECT_EQ(grid.g, 300);
    EXPECT_EQ(grid.L, 160);
    EXPECT_EQ(grid.M, 147);
    EXPECT_EQ(grid.N, 10240);
    EXPECT_EQ(r.GetDelay(), 65);

    const float* h = r.GetKernel();
    EXPECT_EQ(h[0], 1.0f);
    for (int i = 1; i < grid.N; ++i)
    {
        // Whole multiples of L are the sinc's zero crossings. They must be exactly 0, so that an
        // output falling right on an input sample takes that sample alone, without traces of its
        // neighbours.
        if (i % grid.L == 0)
        {
            EXPECT_EQ(h[i], 0.0f) << i;
            continue;
        }
        const double x = double(i) / grid.L;
        // A sinc under half a Hann window, which falls from 1 at the centre to 0 at i = N.
        const double expected = std::sin(kPi * x) / (kPi * x) * (0.5 + 0.5 * std::cos(kPi * i / grid.N));
        // The polynomial sine is within 1e-6 of the library's; divided by
        // pi i / L that stays below 1e-4 near the centre.
        ASSERT_NEAR(h[i], expected, 1e-4) << i;
    }
}

TEST(ResamplerSinc, EqualRatesCopyAndConstantStaysConstant)
{
    ResamplerSinc r;
    r.Initialize(48000.0f, 16);
    const auto x = QuellanTest::Noise(300, 3);
    std::vector<float> y(300);
    r.Resample(x.data(), 48000.0f, 300, y.data(), 48000.0f, 300);
    EXPECT_EQ(x, y);

    // Away from the ends, where the kernel is cut, a constant comes through.
    for (const auto& pair : kPairs)
    {
        ResamplerSinc s;
        s.Initialize(pair.out, 16);
        const std::vector<float> ones(2000, 1.0f);
        const int outCount = int(2000 * double(pair.out) / pair.in);
        std::vector<float> out(static_cast<std::size_t>(outCount));
        s.Resample(ones.data(), pair.in, 2000, out.data(), pair.out, outCount);
        // Checks the middle half of the output: for 44.1 to 48 kHz outCount is 2176, so indices
        // 544 to 1631.
        for (int i = outCount / 4; i < 3 * outCount / 4; ++i)
            // Ripple of a 16-zero Hann-windowed sinc summed over one phase.
            ASSERT_NEAR(out[std::size_t(i)], 1.0f, 2e-3f) << pair.in << " -> " << pair.out << " at " << i;
    }
}

// The streaming form must be the one-shot form on the input delayed by
// T + 1 samples, whatever the block sizes: same kernel, exact phase.
TEST(ResamplerSincBuffered, MatchesOneShotOnTheDelayedInputInAnyBlocks)
{
    const int taps = 64;
    for (const auto& pair : kPairs)
    {
        const std::size_t outputs = 6000;
        const auto input = QuellanTest::Noise(std::size_t(outputs * double(pair.in) / pair.out) + 600, 11, 0.5f);

        // Puts taps + 1 = 65 zeros in front of the input, which gives the one-shot form the delay
        // that the streaming form has built in.
        std::vector<float> delayed(std::size_t(taps + 1), 0.0f);
        delayed.insert(delayed.end(), input.begin(), input.end());
        ResamplerSinc oneShot;
        oneShot.Initialize(pair.out, taps);
        std::vector<float> reference(outputs);
        oneShot.Resample(delayed.data(), pair.in, int(delayed.size()), reference.data(), pair.out, int(outputs));

        // Large equal blocks, single samples and random sizes. Single samples are the hardest on
        // the carried position, as it is updated for every output.
        const std::vector<std::vector<std::size_t>> blockings = {
            std::vector<std::size_t>(outputs / 1000, 1000),
            std::vector<std::size_t>(outputs / 1, 1),
            QuellanTest::RandomBlockSizes(outputs, 1000, 5),
        };
        for (const auto& blocks : blockings)
        {
            ResamplerSincBuffered r;
            r.Initialize(pair.in, pair.out, 1000, taps);
            r.Reset();
            const auto out = RunBuffered(r, input, blocks);
            ASSERT_EQ(out.size(), outputs);
            // Only the summation order differs: rounding of 128 products.
            EXPECT_BUFFERS_NEAR(out, reference, 2e-6) << pair.in << " -> " << pair.out << ", " << blocks.size()
                                                      << " blocks";
        }
    }
}

TEST(ResamplerSincBuffered, EqualRatesDelayByTapsPlusOne)
{
    ResamplerSincBuffered r;
    r.Initialize(44100.0f, 44100.0f, 256, 64);
    r.Reset();
    const auto x = QuellanTest::Noise(2000, 9);
    const auto y = RunBuffered(r, x, std::vector<std::size_t>(7, 256));
    // Exact comparison, since the kernel is 1 at its centre and 0 at the other whole samples. The
    // 7 x 256 = 1792 outputs stay within the 2,000 inputs, so no padding is involved.
    for (std::size_t n = 0; n < y.size(); ++n)
        ASSERT_EQ(y[n], n < 65 ? 0.0f : x[n - 65]) << n;
}

TEST(ResamplerSincBuffered, BlockRequestsTrackTheExactNeed)
{
    ResamplerSincBuffered r;
    r.Initialize(48000.0f, 44100.0f, 1024, 64);
    r.Reset();
    // Each request is the exact need less the carry, rounded up to a multiple of 4. The need is
    // 1024 x 48000 / 44100 = 1114.557823: the first request is 1116 and carries 1.442177, the
    // second carries 2.884354, and the third needs just 1111.673469, so 1112 is enough and
    // 0.326531 remains.
    const int expected[] = {1116, 1116, 1112, 1116, 1116, 1112};
    const float carries[] = {1.442177f, 2.884354f, 0.326531f};
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ(r.PrepareBlock(1024), expected[b]) << b;
        if (b < 3) {
            EXPECT_NEAR(r.GetCarry(), carries[b], 1e-5f) << b;
        }
        std::vector<float> in(std::size_t(expected[b])), out(1024);
        r.Process(in.data(), out.data());
    }

    // Over a long stream (an hour of audio at these rates) the total read
    // stays between 0 and 4 samples ahead of the exact need.
    for (const auto& pair : kPairs)
    {
        ResamplerSincBuffered s;
        s.Initialize(pair.in, pair.out, 1024, 64);
        s.Reset();
        long long total = 0;
        double lo = 1e9, hi = -1e9;
        const double exact = 1024.0 * double(pair.in) / double(pair.out);
        // Process is not called here: the request count moves on in PrepareBlock alone, which
        // keeps this long run cheap.
        for (int b = 1; b <= 160000; ++b)
        {
            total += s.PrepareBlock(1024);
            const double ahead = double(total) - exact * b;
            lo = std::min(lo, ahead);
            hi = std::max(hi, ahead);
        }
        // Below 0 the converter would lack input for its outputs; above 4 the rounding would be
        // piling up instead of being carried. The 1e-6 allows for rounding in exact * b.
        EXPECT_GE(lo, -1e-6) << pair.in << " -> " << pair.out;
        EXPECT_LE(hi, 4.0 + 1e-6) << pair.in << " -> " << pair.out;
    }
}

TEST(ResamplerSincBuffered, StartsSilentAndProcessNeedsAPreparedBlock)
{
    ResamplerSincBuffered r;
    r.Initialize(48000.0f, 44100.0f, 512, 64);
    r.Reset();
    const int need = r.PrepareBlock(512);
    std::vector<float> in(std::size_t(need), 1.0f), out(512, 7.0f);
    r.Process(in.data(), out.data());
    // With a delay of 65 and a kernel reaching 64 samples to either side, the first output sees
    // nothing but the zeros left by Reset, even though the input is 1 from its first sample.
    EXPECT_EQ(out[0], 0.0f);

    // One PrepareBlock is good for one Process. The second call has no prepared block and must
    // leave the output as it is, not even clearing it.
    std::vector<float> untouched(512, 7.0f);
    r.Process(in.data(), untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(512, 7.0f));
}

TEST(ResamplerSincBuffered, ProcessAllocatesNothing)
{
    ResamplerSincBuffered r;
    r.Initialize(96000.0f, 44100.0f, 1024, 64);
    r.Reset();
    std::vector<float> in(2400, 0.25f), out(1024);
    for (int b = 0; b < 4; ++b)
    {
        int need = 0;
        EXPECT_NO_ALLOCATION(need = r.PrepareBlock(1024));
        // Checked before Process, which reads need samples from in.
        ASSERT_LE(need, int(in.size()));
        EXPECT_NO_ALLOCATION(r.Process(in.data(), out.data()));
    }
    EXPECT_TRUE(QuellanTest::AllFinite(out));
}
