/*
 * Drives the limiter unit through its public calls and checks measured properties of the output:
 * latency, gain, ceiling, channel separation and independence from block size. A test typically
 * builds a unit with MakeTern, generates signals with the support helpers, runs them through
 * StereoOf and compares the result with the input shifted by GetLatency. The latency has two
 * parts, a look-ahead of about 1 ms and 32 frames of alignment when either switch is on, so it has
 * to be read after the rate and the switches are set. Some tests also read follower envelopes
 * directly to see what survives Reset or an empty block.
 */
#include <units/Tern/TernModule.h>

#include "../UnitTestSupport.h"

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using Orv::Dax::FX::Sable::Tern::Module;
using namespace QuellanTest;

namespace
{
constexpr int kMaxBlock = 1024;
constexpr float kCeiling = 0.97723722f;       // -0.2 dB
// The product of the two fixed gains, 1.25892544 x 0.97723722. It is the overall gain whenever
// neither the pre-gain follower nor the window gain rises above 1.
constexpr float kTransparentGain = 1.2302688f; // +2 dB in, -0.2 dB out
// The 660 Hz gain filter has its poles close to z = 1: in float its settled
// output sits within about eps x |a1| / (1 + a1 + a2) = 1.3e-5 of the exact
// value, which may be just above 1 and then scales the signal by that much.
constexpr float kSettledGainTolerance = 1.5e-5f;

// The switch settings most tests loop over. Both switches on together is a fourth combination,
// which the latency and bypass tests reach by setting the switches themselves.
enum class Path
{
    SamplePeak,
    SamplePeakCompensated,
    InterSample
};

const char* Name(Path p)
{
    switch (p)
    {
    case Path::SamplePeak: return "sample peak";
    case Path::SamplePeakCompensated: return "sample peak, compensated";
    case Path::InterSample: return "inter-sample";
    }
    // Reached only if the value is none of the three enumerators.
    return "";
}

// Returns a unit ready to process. The rate is set before the reset, and the switches go last,
// each being written explicitly so that the unit's own defaults play no part. Tests that need
// another combination change the switches afterwards and must then read the latency again.
std::unique_ptr<Module> MakeTern(float rate, Path path = Path::SamplePeak)
{
    auto t = std::make_unique<Module>();
    t->Initialize();
    t->SetSampleRate(rate);
    t->SetMaxBufferSize(kMaxBlock);
    t->Reset();
    t->CompensateLatency(path == Path::SamplePeakCompensated);
    t->LimitIntersample(path == Path::InterSample);
    return t;
}

// Adapts the unit to the callable the run helpers take. The lambda holds a reference, so the unit
// has to outlive it; state carries over when the same unit is wrapped again, which the reset tests
// depend on.
auto StereoOf(Module& t)
{
    return [&t](float** ch, int n) { t.Process(ch, n); };
}

// The expected output of a pure delay: d zeros, then the input times gain, cut to the input's
// length so the last d samples drop out. A delay as long as the input or longer gives all zeros.
std::vector<float> Delayed(const std::vector<float>& x, std::size_t d, float gain = 1.0f)
{
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t i = d; i < x.size(); ++i)
        y[i] = x[i - d] * gain;
    return y;
}

// Drops the first samples so a comparison can skip a start-up transient. The start must not exceed
// the length of x.
std::vector<float> Tail(const std::vector<float>& x, std::size_t from)
{
    return std::vector<float>(x.begin() + long(from), x.end());
}
} // namespace

TEST(Tern, LatencyIsTheLookAheadPlusTheAlignmentWhenEitherSwitchIsOn)
{
    struct Case
    {
        // The look-ahead is a thousandth of the rate with the fraction dropped, so 44100 Hz gives
        // 44 frames, not 45.
        float rate;
        int lookAhead;
    };
    for (const Case c : {Case{44100.0f, 44}, Case{48000.0f, 48}, Case{88200.0f, 88}, Case{96000.0f, 96},
                         Case{192000.0f, 192}})
        for (const bool interSample : {false, true})
            for (const bool compensate : {false, true})
                for (const bool bypass : {false, true})
                {
                    Module t;
                    t.Initialize();
                    t.LimitIntersample(interSample);
                    t.CompensateLatency(compensate);
                    t.bypass = bypass;
                    // Before a rate is set the look-ahead counts as zero, leaving just the 32
                    // alignment frames if a switch is on.
                    EXPECT_EQ(t.GetLatency(), (interSample || compensate) ? 32 : 0);
                    t.SetSampleRate(c.rate);
                    // Setting the same rate a second time must leave the look-ahead as it was; an
                    // implementation that added to its delay would report 88 instead of 44 at 44.1
                    // kHz.
                    t.SetSampleRate(c.rate);
                    EXPECT_EQ(t.GetLatency(), c.lookAhead + ((interSample || compensate) ? 32 : 0))
                        << c.rate << " inter-sample " << interSample << " compensate " << compensate;
                }

    // Beyond the 1 MHz the delay lines hold, the look-ahead stops at 1000.
    Module t;
    t.Initialize();
    t.SetSampleRate(2.0e6f);
    EXPECT_EQ(t.GetLatency(), 1000);
}

TEST(Tern, BypassIsTheInputDelayedByTheLatencyBitExact)
{
    for (const float rate : {44100.0f, 96000.0f})
        for (const bool interSample : {false, true})
            for (const bool compensate : {false, true})
            {
                auto t = MakeTern(rate);
                t->LimitIntersample(interSample);
                t->CompensateLatency(compensate);
                t->bypass = true;
                // Both channels go well above full scale, so any pre-gain or limiting left active
                // in bypass would change the samples and fail the exact comparison.
                const Stereo in(Noise(8000, 30, 3.0f), Sine(8000, 440.0, rate, 2.0));
                const Stereo out = RunWhole(in, 300, StereoOf(*t));
                // Read after both switches are set: at 44.1 kHz it is 44 with both off and 76 with
                // either on.
                const std::size_t latency = std::size_t(t->GetLatency());
                EXPECT_EQ(out.left, Delayed(in.left, latency)) << rate << " " << interSample << compensate;
                EXPECT_EQ(out.right, Delayed(in.right, latency));
            }
}

TEST(Tern, BelowTheThresholdTheOutputIsTheDelayedInputLiftedByOnePointEightDb)
{
    const float rate = 44100.0f;
    // Peaks at or below 0.79432821 never exceed full scale after the +2 dB.
    for (const Path path : {Path::SamplePeak, Path::SamplePeakCompensated})
    {
        auto t = MakeTern(rate, path);
        // 0.79432821 x 1.25892544 is 1, so even the largest noise sample only just reaches the
        // point where the gain would start to act.
        const std::vector<float> x = Noise(22050, 31, 0.79432821f);
        const Stereo out = RunWhole(Stereo(x, x), 512, StereoOf(*t));
        // 441 frames are 10 ms at this rate. Both sides are cut at the same frame, so the delay
        // still lines up.
        const std::size_t latency = std::size_t(t->GetLatency());
        // After ~10 ms the gain filter's reset transient has died away.
        EXPECT_BUFFERS_NEAR(Tail(out.left, 441), Tail(Delayed(x, latency, kTransparentGain), 441),
                            kSettledGainTolerance)
            << Name(path);
    }

    // A constant 0.5 becomes 0.61513442 on every path, inter-sample included.
    for (const Path path : {Path::SamplePeak, Path::SamplePeakCompensated, Path::InterSample})
    {
        // 0.5 x 1.2302688 = 0.61513442. With a constant input, samples 32 frames apart are equal,
        // so the inter-sample detector has no difference to add and all paths agree.
        auto t = MakeTern(rate, path);
        const std::vector<float> x(8820, 0.5f);
        const Stereo out = RunWhole(Stereo(x, x), 512, StereoOf(*t));
        EXPECT_NEAR(out.left.back(), 0.61513442f, 0.61513442f * kSettledGainTolerance) << Name(path);
        EXPECT_NEAR(out.right[4410], 0.61513442f, 0.61513442f * kSettledGainTolerance) << Name(path);
    }
}

TEST(Tern, FullScaleDCComesOutAtTheCeiling)
{
    // Before the 200 ms pre-gain follower passes 1 and once it has settled,
    // the output is the ceiling itself. In between the pre-gained level falls
    // a little within each 1 ms look-ahead (and the inter-sample detector
    // also sees samples 32 frames apart), so the output dips a few tenths of a
    // percent below the ceiling, never above.
    const float rate = 48000.0f;
    for (const Path path : {Path::SamplePeak, Path::SamplePeakCompensated, Path::InterSample})
    {
        auto t = MakeTern(rate, path);
        const std::vector<float> x(96000, 1.0f);
        const Stereo out = RunWhole(Stereo(x, x), 1024, StereoOf(*t));
        // At 48 kHz these frames lie at 50 ms, 1 s and the very end: one before the pre-gain
        // follower passes 1 and two after it has settled. Early on the window gain divides 1.2589
        // by itself; later the pre-gain has already brought the level to 1.
        for (const std::size_t i : {std::size_t(2400), std::size_t(48000), std::size_t(95999)})
            EXPECT_NEAR(out.left[i], kCeiling, kCeiling * kSettledGainTolerance) << Name(path) << " frame " << i;
        // The first 2400 frames are left out, as they hold the latency's zeros and the filter's
        // start-up. The lower bound allows a dip of half a percent, the upper one rounding only.
        const auto [lo, hi] = std::minmax_element(out.left.begin() + 2400, out.left.end());
        EXPECT_LE(*hi, kCeiling * (1.0f + kSettledGainTolerance)) << Name(path);
        EXPECT_GE(*lo, kCeiling * 0.995f) << Name(path);
    }
}

TEST(Tern, ASingleLoudSampleLeavesAfterTheLatencyNearTheCeiling)
{
    // At 44.1 kHz after silence: the gain filter has nearly, not quite,
    // reached the 2.5178509 envelope when the sample of 2.0 leaves.
    struct Case
    {
        // The frame is counted from the input sample: 44 frames of look-ahead alone, or 44 + 32 =
        // 76 with alignment. The inter-sample value is lower because that detector adds a fifth of
        // the difference between samples 32 frames apart to the peak, which raises the gain
        // reduction.
        Path path;
        long frame;
        float value, tolerance;
    };
    for (const Case c : {Case{Path::SamplePeak, 44, 0.994f, 0.002f}, Case{Path::SamplePeakCompensated, 76, 0.994f, 0.002f},
                         Case{Path::InterSample, 76, 0.83f, 0.01f}})
    {
        auto t = MakeTern(44100.0f, c.path);
        // 2205 frames are 50 ms of silence, long enough for the gain filter to settle at 1 before
        // the sample arrives.
        const std::size_t at = 2205;
        const std::vector<float> x = Impulse(4410, at, 2.0f);
        const Stereo out = RunWhole(Stereo(x, x), 256, StereoOf(*t));
        EXPECT_EQ(FirstNonZero(out.left), long(at) + c.frame) << Name(c.path);
        EXPECT_NEAR(out.left[at + std::size_t(c.frame)], c.value, c.tolerance) << Name(c.path);
        // No other output sample may be larger than the delayed one, which rules out a second copy
        // or ringing in the audio path.
        EXPECT_EQ(Peak(out.left), std::fabs(out.left[at + std::size_t(c.frame)])) << Name(c.path);
    }
}

TEST(Tern, SteadyLoudSineIsLimited)
{
    // 1 kHz at 1.5: the sample-peak path puts the peaks at the ceiling; the
    // inter-sample detector compares samples 32 frames apart and lands lower.
    struct Case
    {
        Path path;
        float peak, tolerance;
    };
    const float rate = 44100.0f;
    for (const Case c : {Case{Path::SamplePeak, kCeiling, 2e-4f}, Case{Path::InterSample, 0.78f, 0.01f}})
    {
        auto t = MakeTern(rate, c.path);
        const std::vector<float> x = Sine(88200, 1000.0, rate, 1.5);
        const Stereo out = RunWhole(Stereo(x, x), 512, StereoOf(*t));
        // The last half second of a two second run, when the slow pre-gain follower has settled.
        // The next check starts earlier, at half a second, and bounds the level from above only.
        EXPECT_NEAR(Peak(out.left.data() + 66150, 22050), c.peak, c.tolerance) << Name(c.path);
        // Never above the ceiling once the pre-gain has settled.
        EXPECT_LE(Peak(out.left.data() + 22050, 66150), kCeiling * 1.0001f) << Name(c.path);
    }
}

TEST(Tern, ALoudClickDoesNotPushTheFollowingSignalOverTheCeilingOrInvertIt)
{
    // After a large envelope the 660 Hz gain filter swings below 1 (through 0
    // for a large enough click); the gain is floored at 1 on both paths. The
    // click itself may leave a little above the ceiling, as the filter has not
    // quite reached its envelope.
    const float rate = 44100.0f;
    for (const Path path : {Path::SamplePeak, Path::InterSample})
        for (const float click : {20.0f, 1000.0f})
        {
            auto t = MakeTern(rate, path);
            const std::size_t at = 2205;
            // The sine after the click peaks at 0.5, which is at most 0.5 x 1.2302688 = 0.615 at
            // unity gain. It could pass the ceiling only if the divisor fell below 1, so these
            // checks test the floor on the gain.
            std::vector<float> x = Concat(std::vector<float>(at, 0.0f), Sine(4410, 300.0, rate, 0.5));
            x[at] = click;
            const Stereo out = RunWhole(Stereo(x, x), 256, StereoOf(*t));
            const std::size_t latency = std::size_t(t->GetLatency());
            EXPECT_LE(std::fabs(out.left[at + latency]), 1.01f) << Name(path) << " click " << click;
            EXPECT_LE(Peak(out.left.data() + at + latency + 1, x.size() - at - latency - 1), kCeiling)
                << Name(path) << " click " << click;
            // Input and delayed output must share a sign, or one of them be zero. A divisor
            // swinging through zero would turn the signal over and make the product negative.
            for (std::size_t i = at + 1; i + latency < x.size(); ++i)
                ASSERT_GE(out.left[i + latency] * x[i], 0.0f) << Name(path) << " click " << click << " frame " << i;
        }
}

TEST(Tern, ChannelsAreLimitedIndependently)
{
    const float rate = 48000.0f;
    for (const Path path : {Path::SamplePeak, Path::InterSample})
    {
        auto t = MakeTern(rate, path);
        // At 0.3 the right channel reaches about 0.378 after the +2 dB, below the threshold. Any
        // gain change there could come only from the loud noise on the left.
        const std::vector<float> quiet = Sine(24000, 100.0, rate, 0.3);
        const Stereo out = RunWhole(Stereo(Noise(24000, 32, 4.0f), quiet), 512, StereoOf(*t));
        const std::size_t latency = std::size_t(t->GetLatency());
        EXPECT_BUFFERS_NEAR(Tail(out.right, 480), Tail(Delayed(quiet, latency, kTransparentGain), 480), 2e-7)
            << Name(path);
        // Noise is held to full scale rather than to the ceiling, since the smoothed gain may lag
        // a little behind sudden peaks.
        EXPECT_LE(Peak(out.left.data() + 4800, 19200), 1.0f);
    }
}

TEST(Tern, ResetClearsTheDelaysButKeepsThePreGainEnvelope)
{
    auto t = MakeTern(44100.0f);
    const std::vector<float> loud(44100, 1.5f);
    RunWhole(Stereo(loud, loud), 512, StereoOf(*t));
    // A constant 1.5 is about 1.888 after the +2 dB, and one second brings the envelope close to
    // that. The exact comparison after Reset then shows that it was neither cleared nor decayed.
    const float envelope = t->preGainFollower[0].envelope;
    ASSERT_GT(envelope, 1.5f);
    t->Reset();
    EXPECT_EQ(t->preGainFollower[0].envelope, envelope);
    const Stereo out = RunWhole(Stereo(loud, loud), 512, StereoOf(*t));
    // The input is non-zero from frame 0, so an output that starts exactly at the latency shows
    // that the delay lines were emptied.
    EXPECT_EQ(FirstNonZero(out.left), long(t->GetLatency()));
}

TEST(Tern, ResetAfterNonFiniteInputRestoresNormalLimiting)
{
    // Infinity and NaN leave NaN envelopes in the followers, which would
    // otherwise ignore every later peak.
    for (const Path path : {Path::SamplePeak, Path::InterSample})
    {
        auto t = MakeTern(44100.0f, path);
        std::vector<float> bad(512, std::numeric_limits<float>::quiet_NaN());
        bad[0] = std::numeric_limits<float>::infinity();
        RunWhole(Stereo(bad, bad), 512, StereoOf(*t));
        t->Reset();
        // The quiet stretch checks that unity gain is back, at frame 4000 of its 4410. The sine
        // then checks that peaks are caught again, over its last half second.
        const std::vector<float> x = Concat(std::vector<float>(4410, 0.5f), Sine(44100, 1000.0, 44100.0, 1.5));
        const Stereo out = RunWhole(Stereo(x, x), 512, StereoOf(*t));
        EXPECT_NEAR(out.left[4000], 0.61513442f, 0.61513442f * kSettledGainTolerance) << Name(path);
        EXPECT_LE(Peak(out.left.data() + 4410 + 22050, 22050), kCeiling * 1.0001f) << Name(path);
        EXPECT_LE(Peak(out.right.data() + 4410 + 22050, 22050), kCeiling * 1.0001f) << Name(path);
        // The sine reaches about 1.888 after the +2 dB, so an envelope above 1 shows the follower
        // tracks peaks again instead of holding NaN.
        EXPECT_GT(t->preGainFollower[0].envelope, 1.0f) << Name(path);
    }
}

TEST(Tern, OneChannelFormIsTheLeftOfTheStereoForm)
{
    for (const Path path : {Path::SamplePeak, Path::InterSample})
    {
        auto stereo = MakeTern(96000.0f, path);
        auto mono = MakeTern(96000.0f, path);
        const std::vector<float> x = Concat(Noise(9600, 33, 3.0f), Sine(9600, 5000.0, 96000.0, 0.7));
        // The right channel carries different noise, so equality with the mono run also shows that
        // nothing leaks from right to left.
        const Stereo so = RunWhole(Stereo(x, Noise(19200, 34, 1.0f)), 480, StereoOf(*stereo));
        std::vector<float> mo = x;
        for (std::size_t pos = 0; pos < mo.size(); pos += 480)
            mono->Process(mo.data() + pos, 480);
        EXPECT_EQ(mo, so.left) << Name(path);
        // The mono form must leave the second channel's state alone: its pre-gain envelope is
        // still at the starting zero.
        EXPECT_EQ(mono->preGainFollower[1].envelope, 0.0f);
    }
}

TEST(Tern, BlockSizeDoesNotChangeTheOutput)
{
    const float rate = 48000.0f;
    const Stereo in(Concat(Noise(8000, 35, 2.5f), Sine(8000, 3000.0, rate, 1.2)), Noise(16000, 36, 0.9f));
    for (const Path path : {Path::SamplePeak, Path::SamplePeakCompensated, Path::InterSample})
    {
        auto ref = MakeTern(rate, path);
        const Stereo whole = RunWhole(in, kMaxBlock, StereoOf(*ref));
        // The sizes run from single samples to 3000, which is beyond kMaxBlock. The tolerance of
        // 0.0 asks for equal samples, so state has to carry over block borders without loss.
        for (const auto& sizes : {std::vector<std::size_t>{1}, {17}, {64}, {512}, {3000},
                                  RandomBlockSizes(in.Size(), kMaxBlock, 37)})
        {
            auto t = MakeTern(rate, path);
            const Stereo out = RunBlocks(in, sizes, StereoOf(*t));
            EXPECT_BUFFERS_NEAR(out.left, whole.left, 0.0) << Name(path);
            EXPECT_BUFFERS_NEAR(out.right, whole.right, 0.0) << Name(path);
        }
    }
}

TEST(Tern, ProcessAllocatesNothingAndAnEmptyBlockChangesNothing)
{
    for (const Path path : {Path::SamplePeak, Path::InterSample})
    {
        auto t = MakeTern(44100.0f, path);
        Stereo s(Noise(kMaxBlock, 38, 2.0f), Noise(kMaxBlock, 39, 2.0f));
        float* ch[2] = {s.left.data(), s.right.data()};
        EXPECT_NO_ALLOCATION(t->Process(ch, kMaxBlock));
        EXPECT_NO_ALLOCATION(t->Process(s.left.data(), kMaxBlock));
        t->bypass = true;
        EXPECT_NO_ALLOCATION(t->Process(ch, kMaxBlock));
        t->bypass = false;
        EXPECT_NO_ALLOCATION(t->Reset());

        const Stereo before = s;
        const float envelope = t->windowFollower[0][0].envelope;
        // A count of zero or below must return before touching samples or followers. The window
        // envelope is compared as well, because a stray step could change state without showing in
        // the buffers.
        t->Process(ch, 0);
        t->Process(s.left.data(), -1);
        EXPECT_EQ(s.left, before.left);
        EXPECT_EQ(s.right, before.right);
        EXPECT_EQ(t->windowFollower[0][0].envelope, envelope);
    }
}
