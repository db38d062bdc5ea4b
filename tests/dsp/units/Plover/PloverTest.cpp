#include <units/Plover/PloverModule.h>

#include "../UnitTestSupport.h"

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using Orv::Dax::FX::Sable::Plover::Module;
using namespace QuellanTest;

namespace
{
constexpr int kMaxBlock = 512;
// The band split passes the Nyquist tone at exactly 1 and the sibilance shelf
// at its top gain: -8 dB overall plus the +10 dB shelf.
const float kNyquistDetectorGain = 0.39810717f * std::pow(10.0f, 0.5f);

std::unique_ptr<Module> MakePlover(float rate, float threshold)
{
    auto p = std::make_unique<Module>();
    p->Initialize();
    p->SetSampleRate(rate);
    p->SetMaxBufferSize(kMaxBlock);
    p->Reset();
    p->SetThreshold(threshold);
    return p;
}

auto StereoOf(Module& p)
{
    return [&p](float** ch, int n) { p.Process(const_cast<float const**>(ch), ch, n); };
}

// Amplitude of the Nyquist tone whose mid detector level is dbOver above t.
float NyquistAbove(float threshold, float dbOver)
{
    return threshold * std::pow(10.0f, dbOver / 20.0f) / kNyquistDetectorGain;
}

// First index at or after start where output and input differ by more than tol.
long FirstChange(const std::vector<float>& in, const std::vector<float>& out, std::size_t start, float tol)
{
    for (std::size_t i = start; i < in.size(); ++i)
        if (std::fabs(in[i] - out[i]) > tol)
            return long(i - start);
    return -1;
}
} // namespace

TEST(Plover, BelowThresholdTheOutputIsTheInputAndNoReductionIsShown)
{
    auto p = MakePlover(48000.0f, 10.0f); // +20 dB: nothing reaches it
    Stereo in(Concat(Noise(9600, 1, 0.5f), Sine(9600, 7000.0, 48000.0, 0.5)),
              Concat(Sine(9600, 300.0, 48000.0, 0.5), Noise(9600, 2, 0.5f)));
    const Stereo out = RunWhole(in, 256, StereoOf(*p));
    // Low band plus high band re-sum the input to float rounding.
    EXPECT_BUFFERS_NEAR(out.left, in.left, 1e-6);
    EXPECT_BUFFERS_NEAR(out.right, in.right, 1e-6);
    EXPECT_EQ(p->GetPeakGainReduction(), 0.0f);
}

TEST(Plover, ReductionEngagesAfterTheActivationTime)
{
    // At 48 kHz the integrator must exceed 192 decibel-samples with a leak of
    // 0.0177 per sample: 196 samples at 1 dB over, 20 at 10 dB over.
    struct Case
    {
        float dbOver;
        long expectedIndex; // 0-based sample after the onset
    };
    for (const Case c : {Case{1.0f, 195}, Case{10.0f, 19}, Case{3.0f, 64}})
    {
        const float threshold = 0.1f;
        auto p = MakePlover(48000.0f, threshold);
        const std::size_t onset = 4800;
        // A quiet tone settles the filters first, so the onset is a clean step.
        const std::vector<float> x = Concat(Nyquist(onset, 0.01f), Nyquist(4800, NyquistAbove(threshold, c.dbOver)));
        const Stereo out = RunWhole(Stereo(x, x), 1, StereoOf(*p));
        EXPECT_NEAR(FirstChange(x, out.left, onset, 1e-6f), c.expectedIndex, 1) << c.dbOver << " dB over";
        EXPECT_GT(p->GetPeakGainReduction(), 0.0f);
    }
}

TEST(Plover, BurstShorterThanTheActivationTimeIsNotReduced)
{
    const float threshold = 0.1f;
    auto p = MakePlover(48000.0f, threshold);
    // 2 ms at 1 dB over, then quiet again.
    const std::vector<float> x =
        Concat(Concat(Nyquist(4800, 0.01f), Nyquist(96, NyquistAbove(threshold, 1.0f))), Nyquist(4800, 0.01f));
    const Stereo out = RunWhole(Stereo(x, x), 64, StereoOf(*p));
    EXPECT_BUFFERS_NEAR(out.left, x, 1e-6);
    EXPECT_EQ(p->GetPeakGainReduction(), 0.0f);
}

TEST(Plover, GainReductionSettlesOnTheCurveAndStaysWithinItsRange)
{
    const float threshold = 0.1f;
    const float rate = 48000.0f;
    // Twice the threshold: the smoothed excess settles at 1 and the curve
    // gives g(0.5) = 0.6179688 (4.18 dB).
    {
        auto p = MakePlover(rate, threshold);
        const float a = NyquistAbove(threshold, float(ToDb(2.0)));
        const std::vector<float> x = Nyquist(24000, a);
        const Stereo out = RunWhole(Stereo(x, x), 128, StereoOf(*p));
        // Low band at Nyquist is the input minus a unit-gain high band: ~0.
        EXPECT_NEAR(Peak(out.left.data() + 19200, 4800) / a, 0.6179688f, 2e-4f);
        EXPECT_NEAR(p->GetPeakGainReduction(), 4.18, 0.01);
    }
    // However loud, the reduction never passes 7.96 dB (gain 0.4).
    {
        auto p = MakePlover(rate, threshold);
        const std::vector<float> x = Nyquist(24000, 1000.0f);
        const Stereo out = RunWhole(Stereo(x, x), 128, StereoOf(*p));
        const float gain = Peak(out.left.data() + 19200, 4800) / 1000.0f;
        EXPECT_GT(gain, 0.4f);
        EXPECT_LT(gain, 0.41f);
        EXPECT_GT(p->GetPeakGainReduction(), 7.7f);
        EXPECT_LT(p->GetPeakGainReduction(), 7.96f);
        EXPECT_TRUE(AllFinite(out.left) && AllFinite(out.right));
    }
}

TEST(Plover, MeterHoldsEightyMillisecondsThenReleases)
{
    const float threshold = 0.1f;
    auto p = MakePlover(48000.0f, threshold);
    Stereo loud(Nyquist(9600, NyquistAbove(threshold, 12.0f)), Nyquist(9600, NyquistAbove(threshold, 12.0f)));
    RunWhole(loud, 128, StereoOf(*p));
    const float held = p->GetPeakGainReduction();
    ASSERT_GT(held, 3.0f);
    // Silence: the excess follower releases within ~20 ms, the meter holds its
    // peak for 3840 samples and then falls with the 80 ms release.
    Stereo quiet(4096);
    float* ch[2] = {quiet.left.data(), quiet.right.data()};
    for (int block = 0; block < 7; ++block) // 3584 samples
    {
        p->Process(const_cast<float const**>(ch), ch, 512);
        EXPECT_FLOAT_EQ(p->GetPeakGainReduction(), held) << "block " << block;
    }
    for (int block = 0; block < 12; ++block)
        p->Process(const_cast<float const**>(ch), ch, 512);
    EXPECT_LT(p->GetPeakGainReduction(), held * 0.2f);
}

TEST(Plover, LinkedDetectorsReduceMidAndSideAlike)
{
    // Left only: mid and side carry the same high band; the side detector
    // (doubled) is 6 dB hotter. Linked, both get one gain, so the right output
    // stays silent while the left is reduced.
    const float threshold = 0.1f;
    auto p = MakePlover(48000.0f, threshold);
    const std::vector<float> x = Nyquist(9600, 2.0f * NyquistAbove(threshold, 1.0f));
    const Stereo out = RunWhole(Stereo(x, std::vector<float>(x.size(), 0.0f)), 128, StereoOf(*p));
    EXPECT_LT(Peak(out.left.data() + 4800, 4800), 0.98f * x[0]);
    EXPECT_LT(Peak(out.right), 1e-6f);
}

TEST(Plover, MonoIsTheStereoPathOfACentredSignalAndLeavesTheSideAlone)
{
    const float threshold = 0.1f;
    auto stereo = MakePlover(88200.0f, threshold);
    auto mono = MakePlover(88200.0f, threshold);
    mono->grSide.store(2.5f);
    const std::vector<float> x = Concat(Noise(4410, 3, 0.05f), Concat(Sine(8820, 9000.0, 88200.0, 0.8), Noise(4410, 4, 0.3f)));
    const Stereo so = RunWhole(Stereo(x, x), 256, StereoOf(*stereo));
    std::vector<float> mo = x;
    for (std::size_t pos = 0; pos < mo.size(); pos += 256)
        mono->Process(mo.data() + pos, mo.data() + pos, int(std::min<std::size_t>(256, mo.size() - pos)));
    EXPECT_GT(stereo->GetPeakGainReduction(), 1.0f);
    EXPECT_BUFFERS_NEAR(mo, so.left, 1e-6);
    EXPECT_EQ(mono->grSide.load(), 2.5f);
}

TEST(Plover, BlockSizeDoesNotChangeTheOutput)
{
    const float rate = 96000.0f;
    Stereo in(Concat(Noise(6000, 5, 0.1f), Sine(10000, 6000.0, rate, 0.9)),
              Concat(Sine(8000, 11000.0, rate, 0.7), Noise(8000, 6, 0.6f)));
    auto ref = MakePlover(rate, 0.1f);
    const Stereo whole = RunWhole(in, kMaxBlock, StereoOf(*ref));
    for (const auto& sizes : {std::vector<std::size_t>{4}, {16}, {64}, {512}, RandomBlocksOfFour(in.Size(), kMaxBlock, 7)})
    {
        auto p = MakePlover(rate, 0.1f);
        const Stereo out = RunBlocks(in, sizes, StereoOf(*p));
        EXPECT_BUFFERS_NEAR(out.left, whole.left, 0.0);
        EXPECT_BUFFERS_NEAR(out.right, whole.right, 0.0);
    }
}

TEST(Plover, ProcessAllocatesNothingAndAnEmptyBlockChangesNothing)
{
    auto p = MakePlover(48000.0f, 0.05f);
    Stereo s(Noise(kMaxBlock, 8, 0.9f), Noise(kMaxBlock, 9, 0.9f));
    float* ch[2] = {s.left.data(), s.right.data()};
    EXPECT_NO_ALLOCATION(p->Process(const_cast<float const**>(ch), ch, kMaxBlock));
    EXPECT_NO_ALLOCATION(p->Process(s.left.data(), s.left.data(), kMaxBlock));
    EXPECT_NO_ALLOCATION(p->Reset());

    const Stereo before = s;
    const float activity = p->activityMid;
    const float gr = p->GetPeakGainReduction();
    p->Process(const_cast<float const**>(ch), ch, 0);
    EXPECT_EQ(s.left, before.left);
    EXPECT_EQ(p->activityMid, activity);
    EXPECT_EQ(p->GetPeakGainReduction(), gr);
}

TEST(Plover, ResetRestartsActivationButKeepsTheExcessEnvelope)
{
    const float threshold = 0.1f;
    auto p = MakePlover(48000.0f, threshold);
    const std::vector<float> loud = Nyquist(4800, NyquistAbove(threshold, 10.0f));
    RunWhole(Stereo(loud, loud), 4, StereoOf(*p));
    const float excess = p->excessMid.envelope;
    ASSERT_GT(excess, 1.0f);
    p->Reset();
    EXPECT_EQ(p->activityMid, 0.0f);
    EXPECT_EQ(p->excessMid.envelope, excess);
}

TEST(Plover, ResetClearsANonFiniteStateAndBadThresholdsAreClamped)
{
    auto p = MakePlover(48000.0f, 0.1f);
    // An infinite sample drives the excess follower to infinity, the NaNs
    // after it poison the filters; a Reset must bring the unit back.
    std::vector<float> bad(64, std::numeric_limits<float>::quiet_NaN());
    bad[0] = std::numeric_limits<float>::infinity();
    RunWhole(Stereo(bad, bad), 64, StereoOf(*p));
    p->Reset();
    const std::vector<float> quiet = Noise(4800, 10, 0.01f);
    Stereo out = RunWhole(Stereo(quiet, quiet), 64, StereoOf(*p));
    EXPECT_BUFFERS_NEAR(out.left, quiet, 1e-6);
    EXPECT_TRUE(std::isfinite(p->GetPeakGainReduction()));

    // A threshold of 0 would divide every level by zero.
    p->SetThreshold(0.0f);
    const std::vector<float> x = Concat(Sine(4800, 8000.0, 48000.0, 0.9), Noise(4800, 11, 0.5f));
    out = RunWhole(Stereo(x, x), 64, StereoOf(*p));
    EXPECT_TRUE(AllFinite(out.left) && AllFinite(out.right));
    EXPECT_GT(p->GetPeakGainReduction(), 7.0f);
}
