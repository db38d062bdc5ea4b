/*
 * Checks a peak follower that rectifies its input and smooths it with one coefficient for rises
 * and another for falls. Both coefficients derive from a time in milliseconds and the sample rate,
 * so the cases cover that rule, the setters in either order, and the step timing it yields. They
 * also read the follower's fields directly, to tell the running envelope from the settings that
 * must outlive a reset.
 */
#include <toolkit/filters/EnvelopeFollower.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>

using Orv::Dax::TK::EnvelopeFollower;
using Orv::Dax::TK::Private::CalculateCoeff;

namespace
{
TEST(EnvelopeFollower, TimeConstantRule)
{
    struct Case
    {
        float ms, rate, coeff;
    };
    // 1 ms at 48 kHz is 48 samples, and 0.9531619 to the power 48 is 0.1: a tenth of the distance
    // remains after the set time. Zero and negative times give 0.
    for (const Case c : {Case{1.0f, 48000.0f, 0.9531619f}, Case{250.0f, 44100.0f, 0.9997911f},
                         Case{0.0f, 48000.0f, 0.0f}, Case{-3.0f, 48000.0f, 0.0f}})
        EXPECT_FLOAT_EQ(CalculateCoeff(c.ms, c.rate), c.coeff) << c.ms << " ms at " << c.rate;
}

TEST(EnvelopeFollower, CoversNinetyPercentOfAStepInItsTime)
{
    // Times and rate in either order give the same coefficients.
    EnvelopeFollower f;
    f.Initialize();
    f.AttackTime(10.0f);
    f.ReleaseTime(50.0f);
    f.SetSampleRate(48000.0f);
    EnvelopeFollower g;
    // g also skips Initialize, so equal coefficients show they don't depend on that call.
    g.SetSampleRate(48000.0f);
    g.AttackTime(10.0f);
    g.ReleaseTime(50.0f);
    EXPECT_EQ(f.attackCoeff, g.attackCoeff);
    EXPECT_EQ(f.releaseCoeff, g.releaseCoeff);

    // 10 ms at 48 kHz; the 2400 release samples below are 50 ms.
    const int attackSamples = 480;
    float y = 0.0f, previous = 0.0f;
    for (int i = 0; i < attackSamples; ++i)
    {
        previous = y;
        y = f.Process(1.0f);
    }
    // The tolerance is the last step's size, so the crossing may be about one sample off.
    EXPECT_NEAR(y, 0.9f, y - previous);

    const float level = y;
    const int releaseSamples = 2400;
    for (int i = 0; i < releaseSamples; ++i)
    {
        previous = y;
        y = f.Process(0.0f);
    }
    // The release covers 90% of the fall to 0 in its time as well.
    EXPECT_NEAR(y, 0.1f * level, previous - y);
}

TEST(EnvelopeFollower, RectifiesNegativeInput)
{
    EnvelopeFollower a, b;
    // Identical settings allow an exact comparison; a mismatch would carry on through the
    // envelope.
    for (EnvelopeFollower* f : {&a, &b})
    {
        f->SetSampleRate(44100.0f);
        f->AttackTime(0.5f);
        f->ReleaseTime(20.0f);
    }
    for (float x : QuellanTest::Noise(4000, 5u))
        ASSERT_EQ(a.Process(x), b.Process(std::fabs(x)));
}

TEST(EnvelopeFollower, ZeroTimeFollowsInputOnThatSide)
{
    EnvelopeFollower f;
    f.SetSampleRate(48000.0f);
    f.AttackTime(0.0f);
    f.ReleaseTime(-1.0f);
    EXPECT_EQ(f.attackCoeff, 0.0f);
    EXPECT_EQ(f.releaseCoeff, 0.0f);
    // 0.3 and 0.7 rise, 0.1 and 0 fall, so both coefficients are used.
    for (float x : {0.3f, -0.7f, 0.1f, 0.0f})
        EXPECT_EQ(f.Process(x), std::fabs(x));
}

TEST(EnvelopeFollower, ResetClearsOnlyTheEnvelope)
{
    EnvelopeFollower f;
    f.SetSampleRate(48000.0f);
    // With no attack smoothing, one sample takes the envelope to exactly 0.5.
    f.AttackTime(0.0f);
    f.ReleaseTime(100.0f);
    f.Process(0.5f);
    ASSERT_EQ(f.envelope, 0.5f);
    const float attack = f.attackCoeff, release = f.releaseCoeff;
    EXPECT_NO_ALLOCATION(f.Reset());
    EXPECT_EQ(f.envelope, 0.0f);
    EXPECT_EQ(f.attackCoeff, attack);
    EXPECT_EQ(f.releaseCoeff, release);
    EXPECT_EQ(f.attackMs, 0.0f);
    EXPECT_EQ(f.releaseMs, 100.0f);
}

TEST(EnvelopeFollower, RateBeforeSetSampleRateGivesZeroCoefficients)
{
    EnvelopeFollower f;
    f.AttackTime(5.0f);
    EXPECT_EQ(f.attackCoeff, 0.0f);
    // The time set earlier must have been kept: 5 ms is 240 samples here, giving about 0.990.
    f.SetSampleRate(48000.0f);
    EXPECT_GT(f.attackCoeff, 0.9f);
}
} // namespace
