/*
 * Drives a control-value smoother through its fields and Process calls. An ordinary call runs a
 * one-pole low-pass towards target, leaves rampLength values in ramp, and carries the filter state
 * into the next call. Make prepares a unit, and the tests then check the curve's shape, its
 * independence from block splits, and what happens with zero, overlong and unbacked blocks.
 */
#include <units/ParameterSmoother.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::FX::Sable::ParameterSmoother;

namespace
{
ParameterSmoother Make(float rate, int maxBlock)
{
    ParameterSmoother s;
    s.initialised = true;
    s.SetSampleRate(rate);
    s.SetMaxBufferSize(maxBlock);
    s.Reset();
    return s;
}

// 1-based index of the first ramp value at or above level.
int FirstReaching(const std::vector<float>& ramp, float level)
{
    for (std::size_t i = 0; i < ramp.size(); ++i)
        if (ramp[i] >= level)
            return int(i) + 1;
    return -1;
}

TEST(ParameterSmoother, HundredHertzRampFromReset)
{
    ParameterSmoother s = Make(48000.0f, 512);
    // These are bilinear one-pole coefficients for 100 Hz: with K = tan(pi * 100 / 48000) =
    // 0.006545, b0 = b1 = K / (1 + K) and a1 = (K - 1) / (K + 1).
    EXPECT_NEAR(s.lowpass.b0, 0.0065024f, 1e-7f);
    EXPECT_NEAR(s.lowpass.b1, 0.0065024f, 1e-7f);
    EXPECT_NEAR(s.lowpass.a1, -0.9869951f, 1e-7f);
    s.target = 1.0f;
    EXPECT_NO_ALLOCATION(s.Process(512));
    ASSERT_EQ(s.rampLength, 512);
    const std::vector<float> ramp(s.ramp.get(), s.ramp.get() + 512);
    EXPECT_NEAR(ramp[0], 0.0065024f, 1e-7f);
    EXPECT_NEAR(ramp[1], 0.0194227f, 1e-7f);
    EXPECT_EQ(FirstReaching(ramp, 0.5f), 54);
    EXPECT_EQ(FirstReaching(ramp, 0.9f), 177);
    EXPECT_EQ(FirstReaching(ramp, 0.99f), 353);
}

TEST(ParameterSmoother, BlocksAndSingleStepsGiveTheSameCurve)
{
    ParameterSmoother perSample = Make(44100.0f, 256);
    ParameterSmoother blocks = Make(44100.0f, 256);
    std::vector<float> b, c;
    const auto sizes = QuellanTest::RandomBlockSizes(40000, 256, 9u);
    // The first blocks see 0.425, 0.7225 and 1.228, then 0.1 because the value has passed 1. The
    // last 28 of each 32 blocks hold the target.
    float target = 0.25f;
    int block = 0;
    for (std::size_t n : sizes)
    {
        // Targets change between blocks, as an owner's setter would; some
        // are held long enough for the ramp to settle on its last value.
        if (block++ % 32 < 4)
            target = target > 1.0f ? 0.1f : target * 1.7f;
        for (ParameterSmoother* s : {&perSample, &blocks})
            s->target = target;
        EXPECT_NO_ALLOCATION(blocks.Process(int(n)));
        ASSERT_EQ(blocks.rampLength, n == 0 ? 1 : int(n));
        c.insert(c.end(), blocks.ramp.get(), blocks.ramp.get() + (n == 0 ? 0 : n));
        // An empty block still advances the filter one step, so the twin must step as well; that
        // value is left out of both curves.
        for (std::size_t i = 0; i < (n == 0 ? 1 : n); ++i)
        {
            perSample.Process(1);
            ASSERT_EQ(perSample.rampLength, 1);
            if (n != 0)
                b.push_back(perSample.ramp[0]);
        }
    }
    EXPECT_BUFFERS_NEAR(b, c, 0.0);
}

TEST(ParameterSmoother, ZeroLengthBlockStillStepsOnce)
{
    ParameterSmoother s = Make(48000.0f, 64);
    s.Process(0);
    EXPECT_EQ(s.rampLength, 1);
    EXPECT_NEAR(s.ramp[0], 0.0065024f, 1e-7f);
    EXPECT_NE(s.lowpass.state, 0.0f);
}

TEST(ParameterSmoother, BlockLongerThanMaximumGivesZerosAndKeepsState)
{
    ParameterSmoother s = Make(48000.0f, 32);
    // Ten steps give the filter a nonzero state, so a state cleared by the overlong block would be
    // noticed.
    s.Process(10);
    const float state = s.lowpass.state;
    EXPECT_NO_ALLOCATION(s.Process(33));
    EXPECT_EQ(s.rampLength, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s.ramp[i], 0.0f);
    EXPECT_EQ(s.lowpass.state, state);
}

TEST(ParameterSmoother, ResizingAfterDeinitializeRestoresTheRamp)
{
    ParameterSmoother s = Make(48000.0f, 128);
    s.Deinitialize();
    EXPECT_EQ(s.rampCapacity, 0);
    s.Process(16); // nothing to write into; must not touch freed memory
    EXPECT_EQ(s.rampLength, 0);
    s.SetMaxBufferSize(128);
    EXPECT_EQ(s.rampCapacity, 128);
    s.Process(128);
    EXPECT_EQ(s.rampLength, 128);
    // A positive last value means the filter filled the ramp; the overlong path would leave zeros.
    EXPECT_GT(s.ramp[127], 0.0f);
}
} // namespace
