/*
 * Tests the whole unit, a compressor followed by a tube stage with separate bias followers, curves
 * and DC blockers for left and right. MakeKestrel prepares a unit and StereoOf adapts its in-place
 * call for the shared block runners. Expected levels are built from the compressor's resting gain
 * and the slope or flat ends of the curves, and the remaining tests compare two runs that must
 * agree: mono with stereo, different block sizes, or a reset unit with a fresh one. State carries
 * over between calls, so a second run on the same unit continues the first.
 */
#include <units/KestrelQDR/KestrelQDRModule.h>

#include "../UnitTestSupport.h"

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using Orv::Dax::FX::Sable::KestrelQDR::Module;
using namespace QuellanTest;

namespace
{
std::unique_ptr<Module> MakeKestrel(float rate)
{
    auto k = std::make_unique<Module>();
    k->Initialize();
    k->SetSampleRate(rate);
    k->Reset();
    return k;
}

auto StereoOf(Module& k)
{
    return [&k](float** ch, int n) { k.Process(ch, n); };
}

// The compressor at rest: -30 dB into the cells, decoded x2, +24 dB out.
const double kCompressorRestGain = 2.0 * std::pow(10.0, -30.0 / 20.0) * 15.848933;
} // namespace

TEST(KestrelQDR, SmallSignalsPassAtTheNearlyUnityTubeGain)
{
    // Twice the curve slope at the origin, -12.1 dB and +12.1 dB: 0.9986 on
    // the left, 0.9977 on the right.
    for (const float rate : {44100.0f, 88200.0f, 96000.0f})
    {
        auto k = MakeKestrel(rate);
        const std::vector<float> x = Sine(std::size_t(rate), 1000.0, rate, 1e-3);
        const Stereo out = RunWhole(Stereo(x, x), 64, StereoOf(*k));
        // The first half second lets the gain smoothing and DC blockers settle. The half measured
        // holds 500 whole periods of 1 kHz at each of these rates.
        const std::size_t from = std::size_t(rate / 2);
        const std::size_t count = std::size_t(rate / 2);
        const double in = ToneAmplitude(x.data() + from, count, 1000.0, rate);
        // Tolerance: the stated gains have four digits.
        EXPECT_NEAR(ToneAmplitude(out.left.data() + from, count, 1000.0, rate) / in, kCompressorRestGain * 0.9986,
                    2e-4)
            << rate;
        EXPECT_NEAR(ToneAmplitude(out.right.data() + from, count, 1000.0, rate) / in, kCompressorRestGain * 0.9977,
                    2e-4)
            << rate;
    }
}

TEST(KestrelQDR, OutputStaysWithinTheFlatEndsOfTheCurves)
{
    // Beyond their ranges the tables are flat, so after the +12.1 dB the tube
    // stage spans at most -3.50..+3.43 (left) and -3.98..+3.75 (right). The DC
    // blocker only removes the mean of a wave that repeats every 8 samples
    // (fs / 8, phase pi / 8: no sample at zero); 1% covers its slight tilt.
    const float rate = 88200.0f;
    // The largest level still drives the curves far past their ends: the compressor's floor gain
    // of 0.01 lets 2e4 through, before the output gain of about 15.8.
    for (const float amplitude : {2.0f, 50.0f, 1e6f})
    {
        auto k = MakeKestrel(rate);
        const std::vector<float> x = Sine(44100, rate / 8.0, rate, amplitude, 3.14159265358979 / 8.0);
        const Stereo out = RunWhole(Stereo(x, x), 128, StereoOf(*k));
        ASSERT_TRUE(AllFinite(out.left) && AllFinite(out.right)) << amplitude;
        const auto span = [](const std::vector<float>& y) {
            // Only the settled second half is measured, because the DC blocker needs time to
            // remove the mean. The span does not depend on where that mean lies.
            const auto [lo, hi] = std::minmax_element(y.begin() + 22050, y.end());
            return double(*hi) - double(*lo);
        };
        EXPECT_LT(span(out.left), (3.50 + 3.43) * 1.01) << amplitude;
        EXPECT_LT(span(out.right), (3.98 + 3.75) * 1.01) << amplitude;
        EXPECT_LT(Peak(out.left), 4.5f);
        EXPECT_LT(Peak(out.right), 4.5f);
    }
}

TEST(KestrelQDR, ChannelsDifferAndSilenceStaysSilent)
{
    const float rate = 96000.0f;
    auto k = MakeKestrel(rate);
    const std::vector<float> x = Sine(9600, 2000.0, rate, 0.5);
    Stereo out = RunWhole(Stereo(x, x), 64, StereoOf(*k));
    // Both channels got the same input, so a difference can come only from the separate left and
    // right tube settings.
    EXPECT_GT(MaxAbsDiff(out.left, out.right), 1e-3);

    // The curves pass through the origin and the blockers take the rest.
    out = RunWhole(Stereo(96000), 64, StereoOf(*k));
    // The silence runs on the same unit straight after the tone, so this half second starts 0.5 s
    // after the input stopped.
    EXPECT_LT(Peak(out.left.data() + 48000, 48000), 1e-5f);
    EXPECT_LT(Peak(out.right.data() + 48000, 48000), 1e-5f);
}

TEST(KestrelQDR, DCBlockersAreDesignedForTheirCorners)
{
    auto k = MakeKestrel(88200.0f);
    struct Case
    {
        // A reference into the unit, not a copy, so k must outlive the cases.
        const Orv::Dax::TK::Filter::FilterOrder2& f;
        float b0, b1, a1, a2;
    };
    for (const Case c : {Case{k->leftDCBlocker, 0.9993774f, -1.9987547f, -1.9987544f, 0.9987552f},
                         Case{k->rightDCBlocker, 0.9993914f, -1.9987828f, -1.9987824f, 0.9987831f}})
    {
        // Each tolerance is about three float steps at its value's size, so those near 2 are
        // allowed twice as much as those near 1.
        EXPECT_NEAR(c.f.b0, c.b0, 2e-7f);
        EXPECT_NEAR(c.f.b1, c.b1, 4e-7f);
        // With b1 at -2 x b0, equal outer coefficients make the three sum to zero, which is the
        // zero at DC.
        EXPECT_EQ(c.f.b2, c.f.b0);
        EXPECT_NEAR(c.f.a1, c.a1, 4e-7f);
        EXPECT_NEAR(c.f.a2, c.a2, 2e-7f);
    }
}

TEST(KestrelQDR, MonoIsTheLeftOfACentredStereoSignal)
{
    const float rate = 88200.0f;
    auto stereo = MakeKestrel(rate);
    auto mono = MakeKestrel(rate);
    const std::vector<float> x = Concat(Sine(8820, 150.0, rate, 0.9), Noise(8820, 20, 0.3f));
    const Stereo so = RunWhole(Stereo(x, x), 128, StereoOf(*stereo));
    std::vector<float> mo = x;
    // 17640 samples are 137 blocks of 128 and a last one of 104, so the count has to be cut at the
    // end.
    for (std::size_t pos = 0; pos < mo.size(); pos += 128)
        mono->Process(mo.data() + pos, int(std::min<std::size_t>(128, mo.size() - pos)));
    EXPECT_BUFFERS_NEAR(mo, so.left, 1e-5);
}

TEST(KestrelQDR, BlockSizeDoesNotChangeTheOutput)
{
    const float rate = 88200.0f;
    const Stereo in(Concat(Sine(8000, 400.0, rate, 0.8), Noise(8000, 21, 1.5f)), Noise(16000, 22, 0.3f));
    auto ref = MakeKestrel(rate);
    const Stereo whole = RunWhole(in, in.Size(), StereoOf(*ref));
    // Every block here is a multiple of four long, and so is the signal of 16000 samples, which
    // keeps the last block a multiple of four as well.
    for (const auto& sizes : {std::vector<std::size_t>{4}, {16}, {64}, {512}, RandomBlocksOfFour(in.Size(), 1024, 23)})
    {
        auto k = MakeKestrel(rate);
        const Stereo out = RunBlocks(in, sizes, StereoOf(*k));
        EXPECT_BUFFERS_NEAR(out.left, whole.left, 0.0);
        EXPECT_BUFFERS_NEAR(out.right, whole.right, 0.0);
    }
}

TEST(KestrelQDR, ProcessAllocatesNothingAndAnEmptyBlockChangesNothing)
{
    auto k = MakeKestrel(96000.0f);
    Stereo s(Noise(512, 24, 0.9f), Noise(512, 25, 0.9f));
    float* ch[2] = {s.left.data(), s.right.data()};
    EXPECT_NO_ALLOCATION(k->Process(ch, 512));
    EXPECT_NO_ALLOCATION(k->Process(s.left.data(), 512));
    EXPECT_NO_ALLOCATION(k->Reset());

    const Stereo before = s;
    // Read after the last Reset, so only the two empty calls below could change it.
    const float bias = k->leftBias.envelope;
    k->Process(ch, 0);
    k->Process(s.left.data(), 0);
    EXPECT_EQ(s.left, before.left);
    EXPECT_EQ(s.right, before.right);
    EXPECT_EQ(k->leftBias.envelope, bias);
}

TEST(KestrelQDR, ResetAfterNonFiniteInputBehavesAsAFreshUnit)
{
    const float rate = 88200.0f;
    auto k = MakeKestrel(rate);
    // An infinite left sample reaches the left bias follower as infinity.
    std::vector<float> bad(256, std::numeric_limits<float>::quiet_NaN());
    // The infinity is needed besides the NaNs: the rectifier before the follower turns a NaN into
    // 0, so NaNs alone would leave the envelope finite. An infinite envelope does not decay by
    // multiplication, and only Reset can clear it.
    bad[0] = std::numeric_limits<float>::infinity();
    RunWhole(Stereo(bad, std::vector<float>(256, 0.0f)), 64, StereoOf(*k));
    k->Reset();
    auto fresh = MakeKestrel(rate);
    const Stereo in(Sine(8820, 500.0, rate, 0.01), Sine(8820, 700.0, rate, 0.01));
    const Stereo out = RunWhole(in, 64, StereoOf(*k));
    const Stereo ref = RunWhole(in, 64, StereoOf(*fresh));
    // Tolerance 0: one leftover value in any filter, voltage or envelope would show as a
    // difference from the fresh unit.
    EXPECT_BUFFERS_NEAR(out.left, ref.left, 0.0);
    EXPECT_BUFFERS_NEAR(out.right, ref.right, 0.0);
}

TEST(KestrelQDR, GoldenCapture)
{
    // Compressor, bias and curves together on programme-like material at
    // 88.2 kHz; 16 points per channel. Tolerance: float rounding of a
    // different compiler or libm in the coefficient design.
    const float rate = 88200.0f;
    auto k = MakeKestrel(rate);
    const Stereo in(Concat(Sine(11025, 200.0, rate, 0.7), Sine(11025, 3000.0, rate, 1.5)),
                    Concat(Noise(11025, 40, 0.5f), Noise(11025, 41, 2.0f)));
    const Stereo out = RunWhole(in, 64, StereoOf(*k));
    std::vector<float> capture;
    // Indices 1377 to 22047 in steps of 1378 give the 16 points per channel, left before right, as
    // the stored capture expects.
    for (const auto* channel : {&out.left, &out.right})
        for (std::size_t i = 1377; i < channel->size(); i += 1378)
            capture.push_back((*channel)[i]);
    ExpectGolden("KestrelQDR", capture, 1e-5);
}
