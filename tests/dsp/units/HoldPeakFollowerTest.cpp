/*
 * Exercises the peak follower sample by sample and checks its timing in whole samples. Make builds
 * a configured follower; the tests then feed it constants and compare what Process returns, or
 * read holdSamples, envelope and attackCoeff directly. Attack and release times are expected to
 * cover 90% of a step, while the hold is a plain count of samples.
 */
#include <units/HoldPeakFollower.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

using Orv::Dax::FX::Sable::HoldPeakFollower;

namespace
{
HoldPeakFollower Make(float attackMs, float holdMs, float releaseMs, float rate)
{
    HoldPeakFollower f;
    f.Initialize();
    // Times before the rate, as owners set them in Initialize.
    f.AttackTime(attackMs);
    f.HoldTime(holdMs);
    f.ReleaseTime(releaseMs);
    f.SetSampleRate(rate);
    return f;
}

TEST(HoldPeakFollower, HoldTimesAreWholeSamples)
{
    struct Case
    {
        float ms, rate;
        int samples;
    };
    // 5 ms at 44.1 kHz is 220.5 samples and must give 220.
    for (const Case c : {Case{5.0f, 48000.0f, 240}, Case{5.0f, 44100.0f, 220}, Case{80.0f, 44100.0f, 3528}})
        EXPECT_EQ(Make(1.0f, c.ms, 100.0f, c.rate).holdSamples, c.samples) << c.ms << " ms at " << c.rate;
}

TEST(HoldPeakFollower, HoldsThenReleases)
{
    HoldPeakFollower f = Make(0.0f, 5.0f, 50.0f, 48000.0f);
    EXPECT_EQ(f.Process(1.0f), 1.0f);
    for (int i = 1; i <= 240; ++i)
        ASSERT_EQ(f.Process(0.0f), 1.0f) << "sample " << i << " after the peak";
    // The 240 held samples are used up, so this is the first release step, about 0.1^(1/2400) =
    // 0.99904.
    const float falling = f.Process(0.0f);
    EXPECT_LT(falling, 1.0f);
    EXPECT_GT(falling, 0.99f);

    // The release covers 90% of the fall in its time: 50 ms = 2400 samples.
    float y = falling;
    for (int i = 1; i < 2400; ++i)
        y = f.Process(0.0f);
    EXPECT_NEAR(y, 0.1f, 1e-4f);
}

TEST(HoldPeakFollower, ZeroTimesFollowTheInputAtOnce)
{
    HoldPeakFollower f = Make(0.0f, 0.0f, 0.0f, 44100.0f);
    for (float x : {0.2f, 0.9f, -0.4f, 0.0f, 1.5f, 0.7f})
        EXPECT_EQ(f.Process(x), std::fabs(x));
}

TEST(HoldPeakFollower, AttackCoversNinetyPercentInItsTime)
{
    HoldPeakFollower f = Make(2.0f, 0.0f, 100.0f, 48000.0f);
    float y = 0.0f, previous = 0.0f;
    for (int i = 0; i < 96; ++i)
    {
        previous = y;
        y = f.Process(1.0f);
    }
    // 2 ms is 96 samples; the tolerance is the size of the last step, so the match is to about one
    // sample.
    EXPECT_NEAR(y, 0.9f, y - previous);
}

TEST(HoldPeakFollower, ResetKeepsTheEnvelopeAndRestartsTheHold)
{
    HoldPeakFollower f = Make(0.0f, 1.0f, 10.0f, 48000.0f); // 48 samples of hold
    f.Process(6.0f);
    for (int i = 0; i < 40; ++i)
        f.Process(0.0f);
    EXPECT_NO_ALLOCATION(f.Reset());
    EXPECT_EQ(f.envelope, 6.0f);
    // 40 of the 48 held samples were spent before Reset, so a count that carried on would run out
    // after 8 more.
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(f.Process(0.0f), 6.0f);
    EXPECT_LT(f.Process(0.0f), 6.0f);
}

TEST(HoldPeakFollower, InputEqualToEnvelopeNeverReleases)
{
    HoldPeakFollower f = Make(0.0f, 0.0f, 1.0f, 48000.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(f.Process(-0.5f), 0.5f);
}

TEST(HoldPeakFollower, SampleRateChangeRecomputesTimesSetAtTheConstructionRate)
{
    HoldPeakFollower f;
    f.AttackTime(1.0f);
    f.HoldTime(5.0f);
    // 5 ms at 1 Hz is 0.005 of a sample, so the count is 0 until a real rate arrives.
    EXPECT_EQ(f.holdSamples, 0); // at the construction rate of 1 Hz
    f.SetSampleRate(48000.0f);
    EXPECT_EQ(f.holdSamples, 240);
    EXPECT_NEAR(f.attackCoeff, 0.9531619f, 1e-7f);
    f.SetSampleRate(96000.0f);
    EXPECT_EQ(f.holdSamples, 480);
}
} // namespace
