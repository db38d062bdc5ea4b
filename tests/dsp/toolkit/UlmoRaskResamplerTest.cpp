#include <toolkit/core/AudioBuffer.h>
#include <toolkit/resampling/UlmoRaskResampler.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::FX::Ulmo::Rask::Resampler;

TEST(CubicResampler, ConstantComesThroughOnceClearOfTheSilentHistory)
{
    Resampler r;
    const std::vector<float> in(1114, 0.7f);
    std::vector<float> out(1024);
    r.Process(in.data(), 1114, out.data(), 1024);
    for (int i = 0; i < 1024; ++i)
    {
        const float pos = float(i) * 1114.0f / 1024.0f;
        if (pos >= 3.0f)
        {
            ASSERT_EQ(out[std::size_t(i)], 0.7f) << i;
        }
    }
    EXPECT_EQ(out[0], 0.0f); // on the silent history sample x[-2]
}

TEST(CubicResampler, EqualCountsDelayByTwoSamplesAcrossBlocks)
{
    Resampler r;
    const auto x = QuellanTest::Noise(600, 4);
    std::vector<float> y(600);
    for (int b = 0; b < 6; ++b)
        r.Process(x.data() + 100 * b, 100, y.data() + 100 * b, 100);
    for (std::size_t n = 0; n < 600; ++n)
        ASSERT_EQ(y[n], n < 2 ? 0.0f : x[n - 2]) << n;
}

// Catmull-Rom reproduces straight lines; with blocks of 1114 inputs onto
// 1024 outputs, output i of a block lies at input position i x 1114 / 1024 - 2
// of that block, and each block continues from the last three inputs of the
// one before.
TEST(CubicResampler, RampComesOutAsTheSameRampBlockByBlock)
{
    Resampler r;
    const auto ramp = [](double n) { return 0.001 * n - 0.5; };
    std::vector<float> in(1114), out(1024);
    for (int b = 0; b < 4; ++b)
    {
        const int start = 1114 * b;
        for (int k = 0; k < 1114; ++k)
            in[std::size_t(k)] = float(ramp(start + k));
        r.Process(in.data(), 1114, out.data(), 1024);
        EXPECT_EQ(r.GetHistory()[0], in[1111]);
        EXPECT_EQ(r.GetHistory()[2], in[1113]);
        if (b == 0)
            continue; // the first block blends in the silent history
        for (int i = 0; i < 1024; ++i)
        {
            const double pos = double(float(i) * 1114.0f / 1024.0f);
            // Rounding of samples near 4 and of the cubic's terms.
            ASSERT_NEAR(out[std::size_t(i)], ramp(start + pos - 2.0), 2e-6) << "block " << b << ", output " << i;
        }
    }

    r.Reset();
    EXPECT_EQ(r.GetHistory()[0], 0.0f);
    EXPECT_EQ(r.GetHistory()[1], 0.0f);
    EXPECT_EQ(r.GetHistory()[2], 0.0f);
}

TEST(CubicResampler, ProcessAllocatesNothing)
{
    Resampler r;
    std::vector<float> in(1114, 0.1f), out(1024);
    EXPECT_NO_ALLOCATION(r.Process(in.data(), 1114, out.data(), 1024));
}

TEST(AudioBuffer, GrowsOnlyWhenAskedForMore)
{
    Bov::AudioBuffer buffer;
    EXPECT_EQ(buffer.GetMaxFrames(), -1);
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.GetChannels()[0], nullptr);

    buffer.AllocateMaxFrames(1034);
    EXPECT_EQ(buffer.GetMaxFrames(), 1034);
    float** channels = buffer.GetChannels();
    ASSERT_NE(channels[0], nullptr);
    ASSERT_NE(channels[1], nullptr);
    EXPECT_NE(channels[0], channels[1]);
    channels[0][1033] = 1.0f; // whole length writable (checked under ASan)
    channels[1][1033] = 2.0f;

    float* left = channels[0];
    buffer.AllocateMaxFrames(512);
    EXPECT_EQ(buffer.GetMaxFrames(), 1034);
    EXPECT_EQ(buffer.GetChannels()[0], left);
    EXPECT_EQ(buffer.GetChannels()[1][1033], 2.0f);

    buffer.AllocateMaxFrames(4096);
    EXPECT_EQ(buffer.GetMaxFrames(), 4096);
    buffer.GetChannels()[1][4095] = 0.0f;
}
