/*
 * Tests the two-cell compressor from its coefficients up to whole signals. MakeComp prepares a
 * unit in the order Initialize, SetSampleRate, Reset, and StereoOf wraps its in-place stereo call
 * so that the shared block runners can drive it. Some tests compare filter coefficients and
 * discharge factors with stated values, others measure tone gain, and others read the control
 * voltages and the meter after a known signal. The filters and voltages keep their state from one
 * call to the next, so tests that need a clean start build a new unit.
 */
#include <units/KestrelQDR/FinchCompModule.h>

#include "../UnitTestSupport.h"

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using Orv::Dax::FX::Sable::FinchComp::Module;
using namespace QuellanTest;

namespace
{
std::unique_ptr<Module> MakeComp(float rate)
{
    auto c = std::make_unique<Module>();
    c->Initialize();
    c->SetSampleRate(rate);
    c->Reset();
    return c;
}

auto StereoOf(Module& c)
{
    // Input and output are the same buffers, so each use of this callable also checks processing
    // in place. The unit is captured by reference and must outlive it.
    return [&c](float** ch, int n) { c.Process(const_cast<float const**>(ch), ch, n); };
}

// Poles back from the bilinear sections: a = (T - p) / (T + p).
double PoleOf(double a, double rate)
{
    const double T = 2.0 * rate;
    // Solving a = (T - p) / (T + p) for p. For a = 0.99907640 at 88.2 kHz, T is 176400 and p comes
    // out at 81.50 rad/s, the slow pole of the first case below.
    return T * (1.0 - a) / (1.0 + a);
}
} // namespace

TEST(FinchComp, NetworkPolesFollowTheAttackAndReleaseTimes)
{
    struct Case
    {
        float attack, release; // s
        double slowPole, fastPole; // rad/s
    };
    for (const Case c : {Case{0.0015f, 0.010000001f, 81.50, 943.37}, Case{0.02f, 3.0f, 6.039, 92.57}})
        for (const float rate : {44100.0f, 88200.0f, 192000.0f})
        {
            auto comp = MakeComp(rate);
            comp->SetAttack(c.attack);
            comp->SetRelease(c.release);
            // Poles computed in float: compare to the stated digits.
            EXPECT_NEAR(PoleOf(comp->mid.section1.a, rate), c.slowPole, c.slowPole * 2e-3) << rate;
            EXPECT_NEAR(PoleOf(comp->mid.section2.a, rate), c.fastPole, c.fastPole * 2e-3) << rate;
            // The mid and side networks get the same coefficients, and section3 has the same pole
            // as section2, so exact equality is expected here.
            EXPECT_EQ(comp->side.section3.a, comp->mid.section2.a);
        }

    auto comp = MakeComp(88200.0f);
    comp->SetAttack(0.0015f);
    comp->SetRelease(0.010000001f);
    // b0 and b1 are both (1 - a) / 2 = 0.0009236 / 2, which makes the section's gain at DC exactly
    // one.
    EXPECT_NEAR(comp->mid.section1.b0, 0.00046180, 1e-8);
    EXPECT_EQ(comp->mid.section1.b1, comp->mid.section1.b0);
    EXPECT_NEAR(comp->mid.section1.a, 0.99907640, 1e-7);
    // Each factor is 0.01^(1/samples). The first belongs to a fixed 32 ms, 2822.4 samples at this
    // rate; the second follows the release time, 10 ms or 882 samples.
    EXPECT_NEAR(comp->dischargeFactors[0], 0.99836968, 1e-7);
    EXPECT_NEAR(comp->dischargeFactors[1], 0.99479233, 1e-7);
}

TEST(FinchComp, AtRestTheCellsRunAtTheInputGainsAndTheMeterReadsOne)
{
    // Defaults: +6 dB into both cells, width 0: a centred and a side-only
    // signal both come out at 2 x 10^(6/20).
    const float rate = 48000.0f;
    const double expected = 2.0 * std::pow(10.0, 6.0 / 20.0);
    for (const bool sideOnly : {false, true})
    {
        auto comp = MakeComp(rate);
        // The level of 1e-6 keeps the control voltages so small that the cells show their resting
        // gain.
        const std::vector<float> x = Sine(48000, 1000.0, rate, 1e-6);
        std::vector<float> other = x;
        if (sideOnly)
            for (auto& v : other)
                v = -v;
        const Stereo out = RunWhole(Stereo(x, other), 64, StereoOf(*comp));
        // Left output over the last half, after the 100 Hz smoothing settled.
        const std::size_t from = 24000;
        EXPECT_NEAR(ToneAmplitude(out.left.data() + from, 24000, 1000.0, rate) /
                        ToneAmplitude(x.data() + from, 24000, 1000.0, rate),
                    expected, expected * 1e-4)
            << (sideOnly ? "side" : "centre");
        EXPECT_NEAR(comp->GetMeterGain(), 1.0f, 1e-3f);
    }
}

TEST(FinchComp, ControlVoltagesDischargeFortyDecibelsInTheirTimes)
{
    const float rate = 48000.0f;
    auto comp = MakeComp(rate);
    comp->SetRelease(0.1f);
    const std::vector<float> loud = Sine(9600, 200.0, rate, 1.0);
    RunWhole(Stereo(loud, loud), 64, StereoOf(*comp));
    ASSERT_GT(comp->voltages[0], 0.01);
    ASSERT_GT(comp->voltages[1], 0.01);

    // Silence; skip 10 ms for the side-chain shelf to die away.
    float l = 0.0f, r = 0.0f;
    float* ch[2] = {&l, &r};
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            // Process writes its output over the input, so both samples are cleared again before
            // each call.
            l = r = 0.0f;
            comp->Process(const_cast<float const**>(ch), ch, 1);
        }
    };
    step(480);
    const double v1 = comp->voltages[0];
    const double v2 = comp->voltages[1];
    // The first voltage falls to 0.01 in 32 ms whatever the release time: 1536 samples at 48 kHz.
    step(1536); // 32 ms
    EXPECT_NEAR(comp->voltages[0] / v1, 0.01, 1e-5);
    step(4800 - 1536); // 100 ms in all: the release time
    EXPECT_NEAR(comp->voltages[1] / v2, 0.01, 1e-5);

    // Below 1e-22 each voltage snaps to 0; only the cells' 1e-35 denormal
    // guard charges it again, to a level of the same order.
    step(48000);
    for (const double v : comp->voltages)
        EXPECT_LT(v, 1e-33);
}

TEST(FinchComp, LoudSignalsAreReducedAndTheMeterShowsIt)
{
    const float rate = 88200.0f;
    auto comp = MakeComp(rate);
    const std::vector<float> x = Sine(44100, 500.0, rate, 0.5);
    const Stereo out = RunWhole(Stereo(x, x), 128, StereoOf(*comp));
    const double gain = ToneAmplitude(out.left.data() + 22050, 22050, 500.0, rate) / 0.5;
    // The resting gain is 2 x 1.995, and the loud tone has to come out at least 3 dB below it.
    EXPECT_LT(ToDb(gain), ToDb(2.0 * std::pow(10.0, 6.0 / 20.0)) - 3.0);
    EXPECT_LT(comp->GetMeterGain(), 0.9f);
    EXPECT_GE(comp->GetMeterGain(), 0.0f);

    // However loud, the cells stop at their 0.01 floor and stay finite.
    const std::vector<float> huge = Sine(8820, 500.0, rate, 1e6);
    const Stereo outHuge = RunWhole(Stereo(huge, huge), 128, StereoOf(*comp));
    EXPECT_TRUE(AllFinite(outHuge.left) && AllFinite(outHuge.right));
    // The mid of two equal channels is 2e6 at the crests, and the floor gain of 0.01 leaves 20000.
    // The factors 0.99 and 0.9 lower the bound to 17820.
    EXPECT_GE(Peak(outHuge.left.data() + 4410, 4410), 0.99f * 0.01f * 2.0f * 1e6f * 0.9f);
}

TEST(FinchComp, MonoIsTheLeftOfACentredStereoSignal)
{
    const float rate = 96000.0f;
    auto stereo = MakeComp(rate);
    auto mono = MakeComp(rate);
    const std::vector<float> x = Concat(Sine(9600, 300.0, rate, 0.4), Noise(9600, 12, 0.8f));
    const Stereo so = RunWhole(Stereo(x, x), 96, StereoOf(*stereo));
    std::vector<float> mo = x;
    // 19200 samples divide into exactly 200 blocks of 96, so no shorter last block is needed.
    for (std::size_t pos = 0; pos < mo.size(); pos += 96)
        mono->Process(mo.data() + pos, mo.data() + pos, 96);
    // The side cell of a centred signal carries only the 1e-35 offset.
    EXPECT_BUFFERS_NEAR(mo, so.left, 1e-6);
    EXPECT_NEAR(mono->GetMeterGain(), stereo->GetMeterGain(), 1e-6f);
}

TEST(FinchComp, ResetFadesTheOutputInFromSilence)
{
    const float rate = 48000.0f;
    auto comp = MakeComp(rate);
    const std::vector<float> x = Sine(9600, 1000.0, rate, 1e-3);
    RunWhole(Stereo(x, x), 64, StereoOf(*comp));
    comp->Reset();
    const Stereo out = RunWhole(Stereo(x, x), 64, StereoOf(*comp));
    // The second half starts 100 ms after Reset, when the smoothing has long settled, and serves
    // as the reference level.
    const float settled = Peak(out.left.data() + 4800, 4800);
    // Every gain restarts from 0 and rises with the 100 Hz smoothing.
    EXPECT_LT(Peak(out.left.data(), 24), 0.05f * settled);
    EXPECT_GT(Peak(out.left.data() + 480, 96), 0.95f * settled);
}

TEST(FinchComp, ZeroTimesAreClampedToAWorkingNetwork)
{
    auto comp = MakeComp(48000.0f);
    comp->SetAttack(0.0f);
    comp->SetRelease(-1.0f);
    EXPECT_GT(comp->attack, 0.0f);
    EXPECT_GT(comp->release, 0.0f);
    // The left input stops halfway while the right goes on, so the clamped network has to both
    // charge and discharge.
    const std::vector<float> x = Concat(Noise(4800, 13, 1.0f), std::vector<float>(4800, 0.0f));
    const Stereo out = RunWhole(Stereo(x, Noise(9600, 14, 1.0f)), 64, StereoOf(*comp));
    EXPECT_TRUE(AllFinite(out.left) && AllFinite(out.right));
    EXPECT_TRUE(std::isfinite(comp->GetMeterGain()));
}

TEST(FinchComp, BlockSizeDoesNotChangeTheOutput)
{
    const float rate = 88200.0f;
    const Stereo in(Concat(Sine(8000, 700.0, rate, 0.6), Noise(8000, 15, 0.9f)), Noise(16000, 16, 0.4f));
    auto ref = MakeComp(rate);
    const Stereo whole = RunWhole(in, in.Size(), StereoOf(*ref));
    // The reference is a single call over the whole signal. A tolerance of 0 means that state
    // carried across block edges must reproduce it exactly.
    for (const auto& sizes : {std::vector<std::size_t>{1}, {17}, {64}, {512}, RandomBlockSizes(in.Size(), 700, 17)})
    {
        auto comp = MakeComp(rate);
        const Stereo out = RunBlocks(in, sizes, StereoOf(*comp));
        EXPECT_BUFFERS_NEAR(out.left, whole.left, 0.0);
        EXPECT_BUFFERS_NEAR(out.right, whole.right, 0.0);
    }
}

TEST(FinchComp, ProcessAllocatesNothingAndAnEmptyBlockChangesNothing)
{
    auto comp = MakeComp(48000.0f);
    Stereo s(Noise(256, 18, 0.9f), Noise(256, 19, 0.9f));
    float* ch[2] = {s.left.data(), s.right.data()};
    EXPECT_NO_ALLOCATION(comp->Process(const_cast<float const**>(ch), ch, 256));
    EXPECT_NO_ALLOCATION(comp->Process(s.left.data(), s.left.data(), 256));
    EXPECT_NO_ALLOCATION(comp->Reset());
    EXPECT_NO_ALLOCATION(comp->SetRatio(0.6f));

    RunWhole(s, 64, StereoOf(*comp));
    const Stereo before = s;
    const double v = comp->voltages[0];
    const float meter = comp->GetMeterGain();
    // A count of zero or below must return before touching the audio, the control voltages or the
    // meter.
    comp->Process(const_cast<float const**>(ch), ch, 0);
    comp->Process(s.left.data(), s.left.data(), -4);
    EXPECT_EQ(s.left, before.left);
    EXPECT_EQ(comp->voltages[0], v);
    EXPECT_EQ(comp->GetMeterGain(), meter);
}

TEST(FinchComp, GoldenCapture)
{
    // The class defaults (20 ms attack, 3 s release, +6 dB, ratio 2.5) on a
    // wide stereo signal at 48 kHz; 16 points per channel and the meter.
    const float rate = 48000.0f;
    auto comp = MakeComp(rate);
    comp->SetWidth(3.0f);
    const Stereo in(Concat(Sine(12000, 150.0, rate, 0.3), Noise(12000, 42, 0.05f)),
                    Concat(Sine(12000, 170.0, rate, 0.2), Noise(12000, 43, 0.05f)));
    const Stereo out = RunWhole(in, 64, StereoOf(*comp));
    std::vector<float> capture;
    for (const auto* channel : {&out.left, &out.right})
        for (std::size_t i = 1499; i < channel->size(); i += 1500)
            capture.push_back((*channel)[i]);
    capture.push_back(comp->GetMeterGain());
    ExpectGolden("FinchComp", capture, 1e-5);
}
