// The compressor and the tube stage run both channels side by side in vector
// lanes. Here the per-sample recursions written out one channel and one
// branch at a time drive twin units over seeded noise: the outputs and the
// states must agree bit for bit.
#include <units/KestrelQDR/FinchCompModule.h>
#include <units/KestrelQDR/KestrelQDRModule.h>

#include "../UnitTestSupport.h"

#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace QuellanTest;
namespace Finch = Orv::Dax::FX::Sable::FinchComp;
namespace Kestrel = Orv::Dax::FX::Sable::KestrelQDR;
using Orv::Dax::FX::Sable::HoldPeakFollower;
using Orv::Dax::FX::Sable::ParameterSmoother;
using Orv::Dax::FX::Sable::UniformInterpCurve;

namespace
{
// One sample of a first-order low-pass whose input is the constant target. The new output feeds
// the stored state, so it has to be computed first. Each smoother must be stepped exactly once per
// sample, or its ramp drifts away from the unit's.
float StepSmoother(ParameterSmoother& s)
{
    const float y = s.lowpass.b0 * s.target + s.lowpass.state;
    s.lowpass.state = s.lowpass.b1 * s.target - s.lowpass.a1 * y;
    return y;
}

// First-order section in direct form. The feedback term a is added here, whereas the smoother
// above subtracts its a1, so coefficients cannot be moved from one to the other without a sign
// change.
double RunSection(Finch::Module::Section& s, double x)
{
    const double y = s.b0 * x + s.b1 * s.xPrev + s.a * s.yPrev;
    s.xPrev = x;
    s.yPrev = y;
    return y;
}

// Advances one cell's two control voltages by a sample. A level above their sum charges them
// through the network; otherwise, equality and a NaN level included, they decay by fixed factors.
// With v1 = 0.3 and v2 = 0.2, a level of 0.5 still discharges.
void Detect(Finch::Module::Detector& det, double level, double& v1, double& v2, double f1, double f2)
{
    if (level > v1 + v2)
    {
        // Two filters share one set of coefficients but keep separate memories. Both get the same
        // level, yet their outputs differ, since each discharge step reloads the memories from
        // different voltages.
        Finch::Module::SharedSection& s = det.section1;
        const double z1 = s.b0 * level + s.b1 * s.x1 + s.a * s.y1;
        s.x1 = level;
        s.y1 = z1;
        const double z2 = s.b0 * level + s.b1 * s.x2 + s.a * s.y2;
        s.x2 = level;
        s.y2 = z2;
        v1 = RunSection(det.section2, z1);
        v2 = RunSection(det.section3, z2);
        return;
    }
    v1 *= f1;
    v2 *= f2;
    // Snapping comes before the memories are written, so they receive the clean zero too and the
    // decay never reaches denormal numbers.
    if (v1 < 1e-22)
        v1 = 0.0;
    if (v2 < 1e-22)
        v2 = 0.0;
    // Each section is left as if it had rested at the present voltage, with input and output
    // equal. As its gain at DC is one, the next charge starts from that voltage without a jump.
    det.section1.x1 = det.section1.y1 = v1;
    det.section2.xPrev = det.section2.yPrev = v1;
    det.section1.x2 = det.section1.y2 = v2;
    det.section3.xPrev = det.section3.yPrev = v2;
}

float StepMeter(Finch::Module& m, float x)
{
    float& env = m.meterFollower.envelope;
    // The old envelope is used both in the difference and to choose the coefficient. Falling from
    // 1.0 towards 0.6 with a coefficient of 0.9 gives 0.4 x 0.9 + 0.6 = 0.96.
    env = (env - x) * (x >= env ? m.meterFollower.attackCoeff : m.meterFollower.releaseCoeff) + x;
    return env * m.meterFollower.outputGain;
}

// Straight form of the stereo compressor. The gains come from the voltages left by the previous
// sample, and the detectors run on the cells' outputs, so this is a feedback loop: computing the
// gains after Detect would shift it by one sample.
void CompressStereo(Finch::Module& m, float* l, float* r, int n)
{
    double* v = m.voltages;
    for (int i = 0; i < n; ++i)
    {
        const float gm = StepSmoother(m.midInputGain);
        const float gs = StepSmoother(m.sideInputGain);
        const float km = StepSmoother(m.midRatio);
        const float ks = StepSmoother(m.sideRatio);
        // Kept as one product because both the side gain and the meter subtract it, and both must
        // see the same rounded value.
        const float ksVs = ks * float(v[2] + v[3]);
        const float cm = 1.0f - km * float(v[0] + v[1]);
        const float cs = 1.0f - ksVs;
        // The meter follows |1 - mid reduction - side reduction|, before the input gains and the
        // floor, so it reads 1 when all voltages are zero.
        m.meterGain = StepMeter(m, std::fabs(cm - ksVs));
        // Sum and difference are not halved, so decoding doubles the signal. At unity gains 0.3
        // and 0.1 become 0.4 and 0.2, and then 0.6 and 0.2.
        const float M = l[i] + r[i];
        const float S = l[i] - r[i];
        // The floor also catches a negative gain, which a large control voltage produces and which
        // would otherwise invert the signal. With 0.01 as the first argument, std::max returns it
        // for a NaN gain too.
        const double ym = double(std::max(0.01f, gm * cm)) * double(M) + 1e-35;
        const double ys = double(std::max(0.01f, gs * cs)) * double(S) + 1e-35;
        Detect(m.mid, std::fabs(RunSection(m.mid.shelf, ym)), v[0], v[1], m.dischargeFactors[0], m.dischargeFactors[1]);
        Detect(m.side, std::fabs(RunSection(m.side.shelf, ys)), v[2], v[3], m.dischargeFactors[2],
               m.dischargeFactors[3]);
        const float go = StepSmoother(m.outputGain);
        const float gso = StepSmoother(m.sideOutputGain);
        const float mo = float(ym) * go;
        // The grouping matters: float products round after each step, so multiplying the two gains
        // first could change the last bit.
        const float so = (float(ys) * go) * gso;
        l[i] = mo + so;
        r[i] = mo - so;
    }
}

// Mono is the mid path alone, with x + x as the sum of two equal channels. The side smoothers,
// side detector and side voltages are not advanced and keep whatever an earlier stereo call left
// in them.
void CompressMono(Finch::Module& m, float* x, int n)
{
    double* v = m.voltages;
    for (int i = 0; i < n; ++i)
    {
        const float gm = StepSmoother(m.midInputGain);
        const float km = StepSmoother(m.midRatio);
        const float cm = 1.0f - km * float(v[0] + v[1]);
        m.meterGain = StepMeter(m, std::fabs(cm));
        const double ym = double(std::max(0.01f, gm * cm)) * double(x[i] + x[i]) + 1e-35;
        Detect(m.mid, std::fabs(RunSection(m.mid.shelf, ym)), v[0], v[1], m.dischargeFactors[0], m.dischargeFactors[1]);
        x[i] = float(ym) * StepSmoother(m.outputGain);
    }
}

// Piecewise linear lookup with straight extensions on both sides. A point exactly on xMin or xMax
// falls to an extension with zero offset and returns the end value. A NaN fails both comparisons
// and comes out of the last line as NaN.
float Lookup(const UniformInterpCurve& c, float x)
{
    const UniformInterpCurve::Point* p = c.points.get();
    if (x > c.xMin && x < c.xMax)
    {
        // The product can round up to one cell too many just below xMax, so the index is limited
        // to the last one.
        const int i = std::min(int((x - c.xMin) * c.scale), c.last);
        return (x - p[i].x) * p[i].slope + p[i].y;
    }
    if (x > c.xMin)
        return (x - c.xMax) * c.slopeAbove + p[c.last].y;
    return (x - c.xMin) * c.slopeBelow + p[0].y;
}

// The order of the three cases is the rule: a sample at or above the envelope restarts the hold, a
// lower one first uses up the hold count, and only then does the envelope fall. With holdSamples =
// 2, the third lower sample is the first to release; with 0 the first one does.
float FollowPeak(HoldPeakFollower& f, float x)
{
    x = std::fabs(x);
    if (x >= f.envelope)
    {
        f.envelope = (f.envelope - x) * f.attackCoeff + x;
        f.holdCount = 0;
    }
    else if (f.holdCount < f.holdSamples)
        ++f.holdCount;
    else
        f.envelope = (f.envelope - x) * f.releaseCoeff + x;
    return f.envelope * f.outputGain;
}

// One sample of the tube stage: gain, a bias that grows with the level above a threshold, the same
// curve applied twice, output gain and DC blocker. The follower, curve and blocker passed in must
// belong to the same channel, as two of them carry its state.
float Tube(Kestrel::Module& k, HoldPeakFollower& bias, const UniformInterpCurve& curve,
           Orv::Dax::TK::Filter::FilterOrder2& blocker, float amount, float x)
{
    const float v = x * k.tubeInputGain;
    const float r = std::fabs(v) - k.biasThreshold;
    // Only the excess over the threshold reaches the follower. The comparison is false for a NaN,
    // which therefore counts as 0 and cannot enter the envelope.
    const float b = FollowPeak(bias, r > 0.0f ? r : 0.0f) * k.biasScale * 10.0f;
    // Limits the bias to 0..1, so the shift added to the signal is at most amount. A NaN passes
    // neither test and gives 1.
    const float c = b <= 0.0f ? 0.0f : (b < 1.0f ? b : 1.0f);
    const float t = Lookup(curve, Lookup(curve, v + c * amount)) * k.tubeOutputGain;
    const float y = blocker.b0 * t + blocker.z1;
    // z1 takes the old z2, so it must be updated before z2 is overwritten.
    blocker.z1 = blocker.b1 * t - blocker.a1 * y + blocker.z2;
    blocker.z2 = blocker.b2 * t - blocker.a2 * y;
    return y;
}

// The compressor finishes the whole block before the tube stage starts. This equals running them
// sample by sample, because the compressor reads nothing from the tube stage.
void KestrelStereo(Kestrel::Module& k, float* l, float* r, int n)
{
    CompressStereo(k.compressor, l, r, n);
    for (int i = 0; i < n; ++i)
    {
        l[i] = Tube(k, k.leftBias, k.leftCurve, k.leftDCBlocker, 0.1f, l[i]);
        r[i] = Tube(k, k.rightBias, k.rightCurve, k.rightDCBlocker, 0.098f, r[i]);
    }
}

// Uses the left tube path with its bias amount of 0.1; the right follower and blocker stay as they
// were.
void KestrelMono(Kestrel::Module& k, float* x, int n)
{
    CompressMono(k.compressor, x, n);
    for (int i = 0; i < n; ++i)
        x[i] = Tube(k, k.leftBias, k.leftCurve, k.leftDCBlocker, 0.1f, x[i]);
}

// Bass tone, noise bursts at several levels (up to far beyond the tube
// curves' ranges), near-silence, hard edges back to loud material, and a
// silent end, so the final states show the control voltages' floor.
Stereo Material(float rate, std::uint32_t seed)
{
    // Eight levels of 6000 samples each make 48000 samples per channel at any rate.
    const std::size_t part = 6000;
    std::vector<float> l, r;
    const float levels[] = {0.3f, 1.0f, 1e-6f, 4.0f, 0.0f, 60.0f, 0.05f, 0.0f};
    std::uint32_t s = seed;
    for (const float level : levels)
    {
        // The tone is chosen from the seed before the noise calls advance it. Seed 100 gives 55,
        // 95, 135 and 75 Hz for the first four parts.
        const std::vector<float> bass = Sine(part, 55.0 + 20.0 * double(s % 5u), rate, 0.5 * level);
        const std::vector<float> nl = Noise(part, ++s, level);
        // The right channel has its own noise seed and other proportions, so mid and side both
        // carry signal and both detectors work.
        const std::vector<float> nr = Noise(part, ++s, 0.7f * level);
        for (std::size_t i = 0; i < part; ++i)
        {
            l.push_back(bass[i] + nl[i]);
            r.push_back(0.5f * bass[i] + nr[i]);
        }
    }
    return Stereo(l, r);
}

using Setup = std::function<void(Finch::Module&)>;

// One named configuration; setup is applied to each twin separately, so it must do the same thing
// every time it is called.
struct FinchCase
{
    const char* name;
    float rate;
    Setup setup;
};

// The class defaults and the inner compressor's fixed settings, plus
// settings that change between blocks so the smoothers ramp.
const std::vector<FinchCase>& FinchCases()
{
    static const std::vector<FinchCase> cases = {
        {"defaults", 48000.0f, [](Finch::Module&) {}},
        {"wide, slow", 44100.0f,
         [](Finch::Module& m) {
             // These calls follow Reset, so gains and ratios move to their new targets through the
             // smoothers while audio is running.
             m.SetWidth(6.0f);
             m.SetAttack(0.08f);
             m.SetRelease(0.5f);
             m.SetSideChainFreq(300.0f);
         }},
        {"inner settings", 88200.0f,
         [](Finch::Module& m) {
             m.SetAttack(0.0015f);
             m.SetRelease(0.010000001f);
             m.SetInputGain(-30.0f);
             m.SetRatio(0.6f);
             m.SetSideChainFreq(50.0f);
             m.SetOutputGain(15.848933f);
         }},
        {"hard, fast", 96000.0f,
         [](Finch::Module& m) {
             // Zero is below the range of attack times; the unit raises it to a small positive
             // value.
             m.SetAttack(0.0f);
             m.SetRelease(0.001f);
             m.SetInputGain(18.0f);
             m.SetRatio(8.0f);
             m.SetWidth(-12.0f);
         }},
        // Network memories written from outside that disagree with the
        // control voltages, which are low enough for the first step to charge.
        {"memories from outside", 48000.0f,
         [](Finch::Module& m) {
             for (Finch::Module::Detector* d : {&m.mid, &m.side})
             {
                 // Input and output memories differ, a state a discharge never leaves behind. The
                 // voltages are set close to zero because a discharge step would overwrite these
                 // memories before they were used.
                 d->section2.xPrev = 0.4;
                 d->section2.yPrev = 0.3;
                 d->section3.xPrev = 0.2;
                 d->section3.yPrev = 0.1;
             }
             m.voltages[0] = 1e-9;
             m.voltages[3] = 2e-9;
         }},
    };
    return cases;
}

// Runs both units in the same seeded random blocks; between some blocks the
// settings change on both.
template <class Unit, class Fast, class Straight>
void RunTwins(Unit& fast, Unit& straight, Stereo& a, Stereo& b, std::uint32_t seed, Fast&& runFast,
              Straight&& runStraight, const std::function<void(Unit&, int)>& change)
{
    const std::vector<std::size_t> sizes = RandomBlockSizes(a.Size(), 700, seed);
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < a.Size(); ++k)
    {
        // The list is reused from its start if it runs out, and the last block is cut to the
        // samples left.
        const std::size_t n = std::min(sizes[k % sizes.size()], a.Size() - pos);
        // Blocks 3, 10, 17 and so on get a change. An empty function means the settings stay
        // fixed.
        if (change && k % 7 == 3)
        {
            change(fast, int(k));
            change(straight, int(k));
        }
        runFast(fast, a.left.data() + pos, a.right.data() + pos, int(n));
        runStraight(straight, b.left.data() + pos, b.right.data() + pos, int(n));
        pos += n;
    }
}

// The unit's stereo process against the straight form over the same random
// blocks; the outputs must agree to the bit.
void RunStereoTwins(Kestrel::Module& fast, Kestrel::Module& straight, Stereo& a, Stereo& b, std::uint32_t seed)
{
    // The template argument is written out because nullptr alone does not let the compiler deduce
    // the type of the change function.
    RunTwins<Kestrel::Module>(
        fast, straight, a, b, seed,
        [](Kestrel::Module& k, float* l, float* r, int n) {
            float* ch[2] = {l, r};
            k.Process(ch, n);
        },
        [](Kestrel::Module& k, float* l, float* r, int n) { KestrelStereo(k, l, r, n); }, nullptr);
    EXPECT_BUFFERS_NEAR(a.left, b.left, 0.0);
    EXPECT_BUFFERS_NEAR(a.right, b.right, 0.0);
}

// Compares the memories left after a run, which can reveal a divergence that has not yet reached
// the audio. EXPECT_EQ is exact and fails when both sides are NaN, so it also demands comparable
// values.
void ExpectSameState(const Finch::Module& a, const Finch::Module& b)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.voltages[i], b.voltages[i]) << i;
    EXPECT_EQ(a.GetMeterGain(), b.GetMeterGain());
    EXPECT_EQ(a.meterFollower.envelope, b.meterFollower.envelope);
    const Finch::Module::Detector* da[2] = {&a.mid, &a.side};
    const Finch::Module::Detector* db[2] = {&b.mid, &b.side};
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(da[k]->shelf.xPrev, db[k]->shelf.xPrev);
        EXPECT_EQ(da[k]->shelf.yPrev, db[k]->shelf.yPrev);
        EXPECT_EQ(da[k]->section1.x1, db[k]->section1.x1);
        EXPECT_EQ(da[k]->section1.y1, db[k]->section1.y1);
        EXPECT_EQ(da[k]->section1.x2, db[k]->section1.x2);
        EXPECT_EQ(da[k]->section1.y2, db[k]->section1.y2);
        EXPECT_EQ(da[k]->section2.xPrev, db[k]->section2.xPrev);
        EXPECT_EQ(da[k]->section2.yPrev, db[k]->section2.yPrev);
        EXPECT_EQ(da[k]->section3.xPrev, db[k]->section3.xPrev);
        EXPECT_EQ(da[k]->section3.yPrev, db[k]->section3.yPrev);
    }
    EXPECT_EQ(a.outputGain.lowpass.state, b.outputGain.lowpass.state);
    EXPECT_EQ(a.midRatio.lowpass.state, b.midRatio.lowpass.state);
}

// The setup runs after Reset, so that voltages and memories it writes by hand are still there when
// processing starts.
std::unique_ptr<Finch::Module> MakeFinch(const FinchCase& c)
{
    auto m = std::make_unique<Finch::Module>();
    m->Initialize();
    m->SetSampleRate(c.rate);
    m->Reset();
    c.setup(*m);
    return m;
}

// The settings depend on the block number alone, so both twins receive the same ones. Block 3
// gives ratio 1.5, input gain 9 and output gain 0.7; block 10 gives 4, 3 and 1.3.
void ChangeFinch(Finch::Module& m, int block)
{
    m.SetRatio(block % 2 ? 1.5f : 4.0f);
    m.SetInputGain(block % 3 ? 3.0f : 9.0f);
    m.SetOutputGain(block % 2 ? 0.7f : 1.3f);
}
} // namespace

TEST(FinchCompStraightForm, StereoAndMonoMatchTheOneBranchAtATimeFormBitForBit)
{
    for (const FinchCase& c : FinchCases())
    {
        SCOPED_TRACE(c.name);
        for (const bool changes : {false, true})
        {
            // The null pointer becomes an empty std::function, which RunTwins tests before
            // calling.
            const std::function<void(Finch::Module&, int)> change = changes ? ChangeFinch : nullptr;
            auto fast = MakeFinch(c);
            auto straight = MakeFinch(c);
            Stereo a = Material(c.rate, 100u + unsigned(changes));
            Stereo b = a;
            RunTwins<Finch::Module>(
                *fast, *straight, a, b, 7u,
                [](Finch::Module& m, float* l, float* r, int n) {
                    float* ch[2] = {l, r};
                    m.Process(const_cast<float const**>(ch), ch, n);
                },
                [](Finch::Module& m, float* l, float* r, int n) { CompressStereo(m, l, r, n); }, change);
            EXPECT_BUFFERS_NEAR(a.left, b.left, 0.0);
            EXPECT_BUFFERS_NEAR(a.right, b.right, 0.0);
            ExpectSameState(*fast, *straight);

            // Mono on the same pair of units, carrying on from the stereo state.
            std::vector<float> ma = a.left;
            std::vector<float> mb = a.left;
            const std::vector<std::size_t> sizes = RandomBlockSizes(ma.size(), 700, 8u);
            // The same block and change schedule as in RunTwins, repeated here because that helper
            // passes two channels.
            for (std::size_t pos = 0, k = 0; pos < ma.size(); ++k)
            {
                const int n = int(std::min(sizes[k % sizes.size()], ma.size() - pos));
                if (changes && k % 7 == 3)
                {
                    ChangeFinch(*fast, int(k));
                    ChangeFinch(*straight, int(k));
                }
                fast->Process(ma.data() + pos, ma.data() + pos, n);
                CompressMono(*straight, mb.data() + pos, n);
                pos += std::size_t(n);
            }
            EXPECT_BUFFERS_NEAR(ma, mb, 0.0);
            ExpectSameState(*fast, *straight);
        }
    }
}

TEST(KestrelQDRStraightForm, StereoAndMonoMatchTheOneBranchAtATimeFormBitForBit)
{
    // The processor's own build at every rate; the plain SSE2 loops and the
    // AVX build (below AVX-512) at two.
    using Level = QuellanTest::Cpu::Level;
    struct Case
    {
        float rate;
        Level level;
    };
    const Level own = QuellanTest::Cpu::Detected();
    for (const Case c : {Case{44100.0f, own}, Case{88200.0f, own}, Case{96000.0f, own}, Case{44100.0f, Level::Baseline},
                         Case{96000.0f, Level::Baseline}, Case{44100.0f, Level::Avx}, Case{88200.0f, Level::Avx}})
    {
        const float rate = c.rate;
        SCOPED_TRACE(testing::Message() << rate << " at " << QuellanTest::Cpu::Name(c.level));
        // Holds the chosen level for the rest of this pass. It is created before the units, so
        // their preparation and all processing fall within its lifetime.
        const QuellanTest::Cpu::ForceLevel loops(c.level);
        const auto make = [rate] {
            auto k = std::make_unique<Kestrel::Module>();
            k->Initialize();
            k->SetSampleRate(rate);
            k->Reset();
            return k;
        };
        auto fast = make();
        auto straight = make();
        Stereo a = Material(rate, 200u);
        Stereo b = a;
        RunStereoTwins(*fast, *straight, a, b, 9u);
        // Matching audio does not prove matching state, so the compressor, both bias envelopes and
        // a memory of each DC blocker are compared as well.
        ExpectSameState(fast->compressor, straight->compressor);
        EXPECT_EQ(fast->leftBias.envelope, straight->leftBias.envelope);
        EXPECT_EQ(fast->rightBias.envelope, straight->rightBias.envelope);
        EXPECT_EQ(fast->leftDCBlocker.z1, straight->leftDCBlocker.z1);
        EXPECT_EQ(fast->rightDCBlocker.z2, straight->rightDCBlocker.z2);

        // New material, but the same two units: the mono run starts from the state that the stereo
        // run left.
        std::vector<float> ma = Material(rate, 300u).left;
        std::vector<float> mb = ma;
        const std::vector<std::size_t> sizes = RandomBlockSizes(ma.size(), 700, 10u);
        for (std::size_t pos = 0, k = 0; pos < ma.size(); ++k)
        {
            const int n = int(std::min(sizes[k % sizes.size()], ma.size() - pos));
            fast->Process(ma.data() + pos, n);
            KestrelMono(*straight, mb.data() + pos, n);
            pos += std::size_t(n);
        }
        EXPECT_BUFFERS_NEAR(ma, mb, 0.0);
        EXPECT_EQ(fast->leftBias.envelope, straight->leftBias.envelope);
    }
}

TEST(KestrelQDRStraightForm, BiasFollowerHoldMatchesTheBranchingFollower)
{
    // The unit's followers hold for 0 samples; a held follower takes the
    // other branch of the lane form.
    for (const float holdMs : {0.5f, 3.0f})
    {
        SCOPED_TRACE(holdMs);
        const auto make = [holdMs] {
            auto k = std::make_unique<Kestrel::Module>();
            k->Initialize();
            k->SetSampleRate(48000.0f);
            for (HoldPeakFollower* f : {&k->leftBias, &k->rightBias})
            {
                // At 48 kHz the two hold times are 24 and 144 samples. Both followers get the same
                // times, and the change is made before the final Reset.
                f->HoldTime(holdMs);
                f->AttackTime(5.0f);
                f->ReleaseTime(40.0f);
            }
            k->Reset();
            return k;
        };
        auto fast = make();
        auto straight = make();
        Stereo a = Material(48000.0f, 400u);
        Stereo b = a;
        RunStereoTwins(*fast, *straight, a, b, 11u);
        // The count shows whether both forms are at the same place in the hold, which equal
        // envelopes alone would not, as the envelope stands still there.
        EXPECT_EQ(fast->leftBias.holdCount, straight->leftBias.holdCount);
        EXPECT_EQ(fast->rightBias.envelope, straight->rightBias.envelope);
    }
}

// The fast kernel (the tube curves evaluated without their tables) differs
// from the reference path by the tables' interpolation error, below 1e-7 at
// the curves. The DC blocker's float recursion (12 Hz at these rates) turns
// any such change into a wander near its corner: a one-ulp jitter of the
// input moves the reference output by some 1e-3 already. So the fast kernel
// must move the output no more than that jitter does, and above 1 kHz, where
// the wander has died out, by no more than 1e-5 of the peak: stereo and mono,
// at the chain's working rates, with the switch turned off and on between
// blocks of random sizes.
TEST(KestrelQDR, FastKernelMovesTheOutputNoMoreThanAnUlpOfInputJitter)
{
    for (const float rate : {44100.0f, 88200.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        const Stereo in = Material(rate, 500u);
        Stereo jittered = in;
        std::uint32_t bits = 0x9e3779b9u;
        for (std::vector<float>* channel : {&jittered.left, &jittered.right})
            QuellanTest::JitterByOneUlp(*channel, bits);
        // One list serves all three runs, so kernel and jitter are the only things that vary
        // between them.
        const std::vector<std::size_t> sizes = RandomBlockSizes(in.Size(), 700, 12u);
        // Stereo left, stereo right and mono outputs for an input and a kernel.
        const auto run = [&](const Stereo& x, bool fast) {
            // Stereo and mono use separate units, since a shared one would mix the left channel's
            // state between the two paths.
            auto stereo = std::make_unique<Kestrel::Module>();
            auto mono = std::make_unique<Kestrel::Module>();
            for (Kestrel::Module* k : {stereo.get(), mono.get()})
            {
                k->Initialize();
                k->SetSampleRate(rate);
                k->Reset();
            }
            Stereo out = x;
            std::vector<float> alone = x.left;
            for (std::size_t pos = 0, k = 0; pos < x.Size(); ++k)
            {
                // The choice lasts for one block. In the fast run blocks 3, 8, 13 and so on go
                // back to the reference path, so state must pass between the two kernels in both
                // directions.
                const QuellanTest::Cpu::ForceFastKernels kernels(fast && k % 5 != 3);
                const int n = int(std::min(sizes[k % sizes.size()], x.Size() - pos));
                float* ch[2] = {out.left.data() + pos, out.right.data() + pos};
                stereo->Process(ch, n);
                mono->Process(alone.data() + pos, n);
                pos += std::size_t(n);
            }
            return std::vector<std::vector<float>>{out.left, out.right, alone};
        };
        const auto reference = run(in, false);
        const auto jitter = run(jittered, false);
        const auto fast = run(in, true);
        for (std::size_t c = 0; c < reference.size(); ++c)
        {
            SCOPED_TRACE(c);
            const float peak = Peak(reference[c]);
            // Guards against a silent output, for which the limits below would say nothing.
            ASSERT_GT(peak, 0.1f);
            EXPECT_TRUE(AllFinite(fast[c]));
            // Two first-order high-passes at 1 kHz, in double, on the difference.
            const double a = std::exp(-2.0 * 3.14159265358979323846 * 1000.0 / double(rate));
            double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, broadband = 0.0;
            float moved = 0.0f, jitterMoved = 0.0f;
            for (std::size_t n = 0; n < reference[c].size(); ++n)
            {
                const float d = fast[c][n] - reference[c][n];
                moved = std::max(moved, std::fabs(d));
                jitterMoved = std::max(jitterMoved, std::fabs(jitter[c][n] - reference[c][n]));
                // Each stage keeps its previous input and output, and the second filters the first
                // one's result. Slow wander largely cancels in the difference between neighbouring
                // inputs.
                const double y = a * (y1 + double(d) - x1);
                x1 = double(d);
                y1 = y;
                const double z = a * (y2 + y - x2);
                x2 = y;
                y2 = z;
                // The first 12000 of the 48000 samples are left out of this maximum, while the two
                // maxima above cover the whole run.
                if (n > reference[c].size() / 4)
                    broadband = std::max(broadband, std::fabs(z));
            }
            // The jitter run supplies the scale for each channel and rate, and the fast kernel may
            // reach up to three times its largest deviation.
            EXPECT_LE(moved, 3.0f * jitterMoved);
            EXPECT_LE(broadband, 1e-5 * double(peak));
        }
    }
}
