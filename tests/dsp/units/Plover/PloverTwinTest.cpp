/*
 * Checks that processing in blocks gives exactly what a sample-by-sample reference gives. The
 * reference takes the high band, measures its mid and side against their thresholds, integrates
 * the excess decibels until reduction becomes active, then turns a smoothed excess into a gain and
 * adds the low band back. Two units built with the same settings receive the same samples in the
 * same order, and outputs and remaining state are compared afterwards, so both must start from
 * equal states. A separate test, compiled when the lanes are enabled, bounds the fast decibel
 * estimate against DbAbove.
 */
#include <units/Plover/PloverLanes.h>
#include <units/Plover/PloverModule.h>

#include "../UnitTestSupport.h"

#include <support/SignalTools.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

// The block kernels against the plain per-sample form of the de-esser, which
// runs on a second unit's own filters and followers: same output, meter and
// state to the bit.

using Orv::Dax::FX::Sable::HoldPeakFollower;
using Orv::Dax::FX::Sable::Plover::Module;
using namespace QuellanTest;

namespace
{
// Upper limit for the block lengths used below; a longer one in kCases would exceed what
// MakePlover announces to the unit.
constexpr int kMaxBlock = 512;
constexpr float kMinThreshold = 1e-10f;

// Decibels over the threshold, 0 at or below it: a ratio of 2 gives 6.02. A NaN fails the
// comparison and also gives 0, while infinity stays infinite.
float DbAbove(float ratio) { return ratio > 1.0f ? std::fabs(20.0f * std::log10(ratio)) : 0.0f; }

// One step of a leaky sum held between 0 and cap. With a leak of 0.0177, 1 dB over adds 0.9823 per
// sample, while silence takes an activity of 0.01 to 0. The order of the additions affects
// rounding, and so the bit comparison.
float Integrate(float activity, float overDb, float leak, float cap)
{
    const float a = overDb + activity - leak;
    if (a <= 0.0f)
        return 0.0f;
    // A NaN fails both this comparison and the one above, so it comes out as cap, as does an
    // infinite level.
    return a < cap ? a : cap;
}

// The per-sample form: one sample through every stage in turn.
void PerSample(Module& u, float& left, float& right)
{
    const float hL = u.splitL.Process(left);
    const float hR = u.splitR.Process(right);
    const float M = (hL + hR) * 0.5f;
    // Equals (hL - hR) / 2 apart from rounding. For hL = 0.6 and hR = 0.2, M is 0.4 and S is 0.2.
    const float S = M - hR;
    const float thM = u.thresholdMid > kMinThreshold ? u.thresholdMid : kMinThreshold;
    const float thS = u.thresholdSide > kMinThreshold ? u.thresholdSide : kMinThreshold;
    // The ratio has a floor of 1, so anything under the threshold counts as no excess. With the 1
    // as second argument, std::max passes a NaN ratio on instead of replacing it.
    float rM = std::max(std::fabs(u.detectorMid.Process(M)) / thM, 1.0f);
    float rS = std::max(std::fabs(2.0f * u.detectorSide.Process(S)) / thS, 1.0f);
    // The level followers take each channel's own ratio, before linking. Both activities must be
    // updated before the test below, since either one can activate both channels.
    u.activityMid = Integrate(u.activityMid, u.levelMid.Process(DbAbove(rM)), u.leakPerSample, u.activityCap);
    u.activitySide = Integrate(u.activitySide, u.levelSide.Process(DbAbove(rS)), u.leakPerSample, u.activityCap);
    const bool active = u.activityMid > u.activityLevel || u.activitySide > u.activityLevel;
    if (active)
        rM = rS = std::max(rM, rS);
    // The excess followers run even while inactive, fed with 0, so their envelopes can release. A
    // steady ratio of 2 settles at an excess of 1 and reads the curve at 0.5; no excess reads it
    // at 1.
    const float gM = u.gainCurve.GetValue(1.0f / (u.excessMid.Process(active ? rM - 1.0f : 0.0f) + 1.0f));
    const float gS = u.gainCurve.GetValue(1.0f / (u.excessSide.Process(active ? rS - 1.0f : 0.0f) + 1.0f));
    u.grMid.store(u.grFollowerMid.Process(std::fabs(20.0f * std::log10(gM))));
    u.grSide.store(u.grFollowerSide.Process(std::fabs(20.0f * std::log10(gS))));
    const float bandL = M * gM + S * gS;
    left = left - hL + bandL;
    // Subtracting the side part twice turns M * gM + S * gS into M * gM - S * gS. With M = 0.4, S
    // = 0.2 and both gains 0.5, the bands are 0.3 on the left and 0.1 on the right. Rewriting the
    // expression could change the last bit.
    right = right - hR + (bandL - 2.0f * (S * gS));
}

// The high band itself stands in for the mid. Just the left split and the mid's detector,
// followers and meter move; the side's state stays as it was, which the mixed mono and stereo test
// depends on.
void PerSampleMono(Module& u, float& x)
{
    const float h = u.splitL.Process(x);
    const float thM = u.thresholdMid > kMinThreshold ? u.thresholdMid : kMinThreshold;
    const float r = std::max(std::fabs(u.detectorMid.Process(h)) / thM, 1.0f);
    u.activityMid = Integrate(u.activityMid, u.levelMid.Process(DbAbove(r)), u.leakPerSample, u.activityCap);
    const bool active = u.activityMid > u.activityLevel;
    const float g = u.gainCurve.GetValue(1.0f / (u.excessMid.Process(active ? r - 1.0f : 0.0f) + 1.0f));
    u.grMid.store(u.grFollowerMid.Process(std::fabs(20.0f * std::log10(g))));
    x = x - h + h * g;
}

std::unique_ptr<Module> MakePlover(float rate, float thresholdDb)
{
    auto p = std::make_unique<Module>();
    p->Initialize();
    p->SetSampleRate(rate);
    p->SetMaxBufferSize(kMaxBlock);
    p->Reset();
    p->SetThreshold(std::pow(10.0f, thresholdDb / 20.0f));
    return p;
}

// Bit patterns equal (so a NaN matches the same NaN).
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

::testing::AssertionResult SameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    // Stops at the first difference, the most useful one, since later samples inherit its state. b
    // must be at least as long as a.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

// The hold count is compared too, because equal envelopes with different counts would drift apart
// only on later samples.
void ExpectSameFollower(const HoldPeakFollower& a, const HoldPeakFollower& b, const char* name)
{
    EXPECT_TRUE(SameBits(a.envelope, b.envelope)) << name << ": " << a.envelope << " against " << b.envelope;
    EXPECT_EQ(a.holdCount, b.holdCount) << name;
}

void ExpectSameState(const Module& a, const Module& b)
{
    EXPECT_TRUE(SameBits(a.activityMid, b.activityMid)) << a.activityMid << " against " << b.activityMid;
    EXPECT_TRUE(SameBits(a.activitySide, b.activitySide)) << a.activitySide << " against " << b.activitySide;
    ExpectSameFollower(a.levelMid, b.levelMid, "level mid");
    ExpectSameFollower(a.levelSide, b.levelSide, "level side");
    ExpectSameFollower(a.excessMid, b.excessMid, "excess mid");
    ExpectSameFollower(a.excessSide, b.excessSide, "excess side");
    ExpectSameFollower(a.grFollowerMid, b.grFollowerMid, "meter mid");
    ExpectSameFollower(a.grFollowerSide, b.grFollowerSide, "meter side");
    // Comparing the filter memories catches a difference that has not yet reached the output.
    for (const auto& [fa, fb] : {std::pair{&a.splitL, &b.splitL}, {&a.splitR, &b.splitR},
                                 {&a.detectorMid, &b.detectorMid}, {&a.detectorSide, &b.detectorSide}})
        EXPECT_TRUE(SameBits(fa->z1, fb->z1) && SameBits(fa->z2, fb->z2));
    EXPECT_TRUE(SameBits(a.grMid.load(), b.grMid.load())) << a.grMid.load() << " against " << b.grMid.load();
    EXPECT_TRUE(SameBits(a.grSide.load(), b.grSide.load())) << a.grSide.load() << " against " << b.grSide.load();
}

// Runs in through one unit in blocks and through its twin sample by sample;
// both outputs and every kept state must agree to the bit.
void ExpectBlocksMatchPerSample(Module& blocks, Module& twin, const Stereo& in, std::size_t block)
{
    const Stereo out = RunWhole(in, block, [&](float** ch, int n) {
        blocks.Process(const_cast<float const**>(ch), ch, n);
    });
    Stereo ref = in;
    // The reference overwrites its own copy, so in stays intact. Both units are left advanced by
    // the whole signal.
    for (std::size_t i = 0; i < ref.Size(); ++i)
        PerSample(twin, ref.left[i], ref.right[i]);
    EXPECT_TRUE(SameSamples(out.left, ref.left));
    EXPECT_TRUE(SameSamples(out.right, ref.right));
    ExpectSameState(blocks, twin);
}

// Seeded material: a bass tone, a sibilant band tone and noise, each channel
// at its own level, so both detectors sit around their thresholds.
Stereo Material(float rate, std::size_t n, float levelL, float levelR, std::uint32_t seed)
{
    // Different seeds keep the channels' noise distinct, so the side is not just a scaled mid.
    Stereo s(Noise(n, seed, 1.0f), Noise(n, seed + 1, 1.0f));
    const std::vector<float> bass = Sine(n, 110.0, rate, 1.0);
    const std::vector<float> hiss = Sine(n, 7000.0, rate, 1.0);
    for (std::size_t i = 0; i < n; ++i)
    {
        s.left[i] = levelL * (0.4f * bass[i] + 0.2f * hiss[i] + 0.3f * s.left[i]);
        // The hiss has the opposite sign here: at equal levels the bass falls in the mid and the
        // hiss in the side.
        s.right[i] = levelR * (0.4f * bass[i] - 0.2f * hiss[i] + 0.3f * s.right[i]);
    }
    return s;
}

// A Nyquist tone dbOver above the mid detector's threshold (the split passes
// it at 1, the shelf at its top gain), with a little noise: the activity
// climbs by a few hundredths of a decibel per sample for thousands of samples.
Stereo JustOver(float thresholdDb, float dbOver)
{
    const float detectorGain = 0.39810717f * std::pow(10.0f, 0.5f);
    // For -20 dB and 0.05 dB over, this is 0.10058 / 1.2589 = 0.0799. At 48 kHz the activity then
    // gains about 0.05 - 0.0177 = 0.032 per sample, so reaching 192 takes roughly 5900 of the
    // 20000 samples.
    const float a = std::pow(10.0f, (thresholdDb + dbOver) / 20.0f) / detectorGain;
    Stereo s(Nyquist(20000, a), Nyquist(20000, a));
    const std::vector<float> n = Noise(20000, 24, 0.002f);
    // Noise in one channel alone gives the otherwise silent side a signal.
    for (std::size_t i = 0; i < n.size(); ++i)
        s.right[i] += n[i];
    return s;
}

struct Case
{
    const char* name;
    float rate;
    float thresholdDb;
    std::size_t block;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    Stereo (*make)(float rate, float thresholdDb);
};

// Lengths that do not divide the signal also test a short final block: 20000 samples in blocks of
// 17 end with one of 8. The -400 dB entry becomes 1e-20, which is below kMinThreshold and so is
// raised to 1e-10.
const Case kCases[] = {
    {"chain threshold, full scale", 44100.0f, -21.0f, 512,
     [](float rate, float) { return Material(rate, 20000, 1.0f, 1.0f, 21); }},
    {"oversampled rate, mid and side apart", 88200.0f, -12.8f, 500,
     [](float rate, float) { return Material(rate, 20000, 0.9f, 0.3f, 21); }},
    {"activity near its cap", 96000.0f, -18.0f, 64,
     [](float rate, float) { return Material(rate, 20000, 0.5f, 0.45f, 21); }},
    {"activity climbs slowly", 48000.0f, -20.0f, 100, [](float, float th) { return JustOver(th, 0.05f); }},
    {"left only", 48000.0f, -20.0f, 17,
     [](float rate, float) { return Material(rate, 20000, 0.8f, 0.0f, 21); }},
    {"below every threshold", 44100.0f, 10.0f, 512,
     [](float rate, float) { return Material(rate, 20000, 1.0f, 1.0f, 21); }},
    {"blocks of two", 48000.0f, -20.0f, 2, [](float rate, float) { return Material(rate, 20000, 0.6f, 0.5f, 25); }},
    {"blocks of three", 44100.0f, -21.0f, 3, [](float rate, float) { return Material(rate, 20000, 1.0f, 0.7f, 26); }},
    {"threshold clamped from 0", 48000.0f, -400.0f, 128,
     [](float rate, float) { return Material(rate, 20000, 0.5f, 0.5f, 21); }},
};
} // namespace

TEST(PloverTwin, StereoBlocksMatchThePerSampleFormToTheBit)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto blocks = MakePlover(c.rate, c.thresholdDb);
        auto twin = MakePlover(c.rate, c.thresholdDb);
        const Stereo in = c.make(c.rate, c.thresholdDb);
        ExpectBlocksMatchPerSample(*blocks, *twin, in, c.block);
    }
}

TEST(PloverTwin, MonoBlocksMatchThePerSampleFormToTheBit)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto blocks = MakePlover(c.rate, c.thresholdDb);
        auto twin = MakePlover(c.rate, c.thresholdDb);
        std::vector<float> x = c.make(c.rate, c.thresholdDb).right;
        // Copied before the loop, which processes x in place.
        std::vector<float> ref = x;
        for (std::size_t pos = 0; pos < x.size(); pos += c.block)
        {
            const int n = int(std::min(c.block, x.size() - pos));
            blocks->Process(x.data() + pos, x.data() + pos, n);
        }
        for (float& v : ref)
            PerSampleMono(*twin, v);
        EXPECT_TRUE(SameSamples(x, ref));
        ExpectSameState(*blocks, *twin);
    }
}

TEST(PloverTwin, StereoAfterMonoBlocksMatchesThePerSampleForm)
{
    // Mono blocks move only the mid's followers; the stereo blocks after
    // them start with the side's followers in states of their own.
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto blocks = MakePlover(c.rate, c.thresholdDb);
        auto twin = MakePlover(c.rate, c.thresholdDb);
        const Stereo in = c.make(c.rate, c.thresholdDb);
        const std::size_t monoLength = 3000;
        std::vector<float> mono(in.left.begin(), in.left.begin() + long(monoLength));
        std::vector<float> monoRef = mono;
        for (std::size_t pos = 0; pos < mono.size(); pos += c.block)
            blocks->Process(mono.data() + pos, mono.data() + pos, int(std::min(c.block, mono.size() - pos)));
        // The twin must go through the same mono samples first, or the stereo comparison would
        // start from unequal states.
        for (float& v : monoRef)
            PerSampleMono(*twin, v);
        EXPECT_TRUE(SameSamples(mono, monoRef));

        const Stereo rest(std::vector<float>(in.left.begin() + long(monoLength), in.left.end()),
                          std::vector<float>(in.right.begin() + long(monoLength), in.right.end()));
        ExpectBlocksMatchPerSample(*blocks, *twin, rest, c.block);
    }
}

TEST(PloverTwin, NonFiniteLevelsTakeThePerSampleFormsCourse)
{
    // An infinite sample, and a finite one whose detector ratio overflows:
    // the level followers stay NaN from there on, which holds the activity
    // at its cap until Reset.
    const float inf = std::numeric_limits<float>::infinity();
    struct Spike
    {
        const char* name;
        float thresholdDb;
        float value;
    } spikes[] = {{"infinite sample", -20.0f, inf}, {"ratio overflows", -400.0f, 3e30f}};
    for (const Spike& s : spikes)
    {
        SCOPED_TRACE(s.name);
        auto blocks = MakePlover(48000.0f, s.thresholdDb);
        auto twin = MakePlover(48000.0f, s.thresholdDb);
        Stereo in = Material(48000.0f, 4000, 0.5f, 0.5f, 23);
        // Sample 1000 lies inside the fourth block of 256, so the spike's effect must carry
        // through the rest of that block and into the following ones.
        in.left[1000] = s.value;
        ExpectBlocksMatchPerSample(*blocks, *twin, in, 256);
    }
}

#if defined(QUELLAN_PLOVER_LANES)
TEST(PloverTwin, DecibelEstimateBoundsLibmOverTheWholeRange)
{
    namespace L = Orv::Dax::FX::Sable::Plover::Lanes;
    const float below = 1.0f - L::kDbMargin;
    const float above = 1.0f + L::kDbMargin;
    // An ASSERT failure returns from this lambda alone, so the loops go on to the next ratio.
    auto check = [&](float r) {
        const float exact = DbAbove(r);
        const float estimate = L::EstimateDb(r);
        ASSERT_LE(estimate * below, exact) << "r = " << r;
        ASSERT_GE(estimate * above, exact) << "r = " << r;
    };
    // The first ulps above 1, where the decibels are tiny.
    for (float r = 1.0f; r < 1.0001f; r = std::nextafter(r, 2.0f))
        check(r);
    // Every binade up to the largest float, densely.
    std::uint32_t seed = 5u;
    for (int e = 0; e < 128; ++e)
        for (int k = 0; k < 20000; ++k)
        {
            // The fixed seed and the wrapping unsigned arithmetic repeat the same ratios on each
            // run. The top 23 bits fill a float's fraction, giving a value in [1, 2) that ldexp
            // moves into binade e without overflow, even at e = 127.
            seed = seed * 1664525u + 1013904223u;
            check(std::ldexp(1.0f + float(seed >> 9) / 8388608.0f, e));
        }
    check(std::numeric_limits<float>::max());

    // The edge values must agree with DbAbove exactly, including 0 for a NaN.
    EXPECT_EQ(L::EstimateDb(1.0f), 0.0f);
    EXPECT_EQ(L::EstimateDb(0.5f), 0.0f);
    EXPECT_EQ(L::EstimateDb(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(L::EstimateDb(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}
#endif
