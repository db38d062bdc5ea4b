/*
 * Checks a stereo-linked compressor from its parts up to its whole output: rectifier tables,
 * timing networks and setters first, then levels, linking, Reset, block sizes and CPU variants.
 * Most signal tests build a unit with MakeChainUnit, send generated signals through it in place
 * with ProcessStereo, and then read the buffers and the unit's own fields. The detector is a
 * feedback loop whose result for one sample scales the next one, so small state errors would carry
 * forward; that is why many comparisons demand exact equality. ReferenceStereo writes the same
 * loop out one sample at a time, and the last test holds the block kernels to it.
 */
#include <units/WrenBusComp/WrenBusCompModule.h>

#include <support/AllocationCounter.h>
#include <support/Golden.h>
#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include "../UnitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using Orv::Dax::FX::Sable::WrenBusComp::Module;
using namespace QuellanTest;

namespace
{
// The chain's settings: attack 5, release 0 without auto release, ratio 1,
// threshold 9.6 dB, make-up 4.35 dB, input high-pass 1 Hz.
std::unique_ptr<Module> MakeChainUnit(float rate, int ratio = 1)
{
    // The setters run before SetSampleRate, which is allowed because they store their values and
    // the rate call then builds the timing networks from them. Reset comes last so that the
    // make-up ramp starts from its initial state in each test.
    auto unit = std::make_unique<Module>();
    unit->Initialize();
    for (int ch = 0; ch < 2; ++ch)
    {
        unit->SetAttack(ch, 5);
        unit->SetRelease(ch, 0, false);
        unit->SetRatio(ch, ratio);
    }
    unit->SetThreshold(9.6f);
    unit->SetMakeUp(4.35f);
    unit->SetInputHighPass(0, 1.0f);
    unit->SetInputHighPass(1, 1.0f);
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(512);
    unit->Reset();
    return unit;
}

// Overwrites l and r with the output, so a test that needs the input must copy it first. The last
// block is shortened to what is left: 22050 samples at 256 give 86 full blocks and one of 34. r
// must be at least as long as l.
void ProcessStereo(Module& unit, std::vector<float>& l, std::vector<float>& r, std::size_t block = 256)
{
    for (std::size_t at = 0; at < l.size(); at += block)
    {
        const int n = int(std::min(block, l.size() - at));
        float* ch[2] = {l.data() + at, r.data() + at};
        unit.ProcessInternal(ch, n);
    }
}

const Module::Curve& DiodeCurve(const Module& unit)
{
    return unit.releaseCurveL;
}

// Ratio indices 0 and 1 both read the ratio 2 curve; index 0 differs later in the chain, where its
// reduction is scaled by 0.66.
float RectifierAt(const Module& unit, int ratioIndex, float x)
{
    const auto& curve = ratioIndex == 3 ? unit.ratio10Curve : ratioIndex == 2 ? unit.ratio4Curve : unit.ratio2Curve;
    return curve.GetValue(x);
}
} // namespace

TEST(WrenRectifierTables, ListedRowsEndsEvennessAndFall)
{
    struct Row
    {
        float x, r2, r4, r10;
    };
    const Row rows[] = {
        {0.00f, 0.1241188f, 0.5093914f, 0.5331185f},     {0.05f, -0.4168262f, 0.480355f, 0.5246725f},
        {0.10f, -0.955221f, 0.02230558f, 0.5120774f},    {0.15f, -1.492154f, -0.8293967f, 0.4868068f},
        {0.20f, -2.028136f, -1.679463f, -0.5342935f},    {0.25f, -2.432498f, -2.528491f, -3.049764f},
        {0.30f, -2.593234f, -3.376799f, -5.559243f},     {0.35f, -2.736799f, -4.224581f, -8.066063f},
        {0.40f, -2.875657f, -5.071959f, -10.57137f},     {0.45f, -3.012239f, -5.919018f, -13.07571f},
        {0.50f, -3.147456f, -6.76582f, -15.57936f},      {0.55f, -3.281753f, -7.612409f, -17.9477f},
        {0.60f, -3.415381f, -8.458818f, -17.99889f},     {0.70f, -3.681211f, -10.1512f, -17.99919f},
        {0.80f, -3.945701f, -11.84312f, -17.99923f},     {0.90f, -4.209249f, -13.53468f, -17.99925f},
        {1.00f, -4.472093f, -15.22596f, -17.99925f},     {1.10f, -4.73439f, -16.917f, -17.99925f},
        {1.15f, -4.865367f, -17.76244f, -17.99925f},     {1.20f, -4.996246f, -17.99799f, -17.99925f},
        {1.30f, -5.25774f, -17.99879f, -17.99925f},      {1.40f, -5.51893f, -17.99886f, -17.99925f},
        {1.50f, -5.779863f, -17.99889f, -17.99925f},
    };
    const float* tables[3] = {Module::scRatio2RectifierTable, Module::scRatio4RectifierTable,
                              Module::scRatio10RectifierTable};
    for (const Row& row : rows)
    {
        // The tables hold 301 entries 0.01 apart over -1.5 to 1.5, so x = 0 is entry 150 and x =
        // 0.35 is entry 185. Rounding matters, because a product such as 0.35f * 100 may land just
        // below the whole number and would truncate to the wrong entry.
        const int k = 150 + int(std::lround(row.x * 100.0f));
        EXPECT_EQ(tables[0][k], row.r2) << "ratio 2 at x = " << row.x;
        EXPECT_EQ(tables[1][k], row.r4) << "ratio 4 at x = " << row.x;
        EXPECT_EQ(tables[2][k], row.r10) << "ratio 10 at x = " << row.x;
    }
    // The negative ends have their own values: ratio 2 ends at -5.779819 here and at -5.779863 on
    // the positive side, which is why evenness is checked with a tolerance.
    EXPECT_EQ(tables[0][0], -5.779819f);
    EXPECT_EQ(tables[1][0], -17.99884f);
    EXPECT_EQ(tables[2][0], -17.99925f);

    // Even up to the stated differences; falling with |x| on both sides.
    const float evenTolerance[3] = {0.0002f, 0.02f, 0.02f};
    for (int t = 0; t < 3; ++t)
    {
        for (int k = 0; k <= 150; ++k)
            EXPECT_NEAR(tables[t][k], tables[t][300 - k], evenTolerance[t]) << "table " << t << " entry " << k;
        // Equal neighbours are allowed because the curves flatten out; ratio 10 stays at -17.99925
        // from x = 0.9 on.
        for (int k = 150; k < 300; ++k)
            EXPECT_LE(tables[t][k + 1], tables[t][k]) << "table " << t << " entry " << k;
        for (int k = 0; k < 150; ++k)
            EXPECT_LE(tables[t][k], tables[t][k + 1]) << "table " << t << " entry " << k;
    }
}

TEST(WrenRectifierTables, StatedShapeBetweenRows)
{
    // Ratio 2 falls at about -10.7 per unit up to 0.21; ratio 4 and 10 have
    // rounded tops reaching about 0.4426 at 0.07 and 0.4594 at 0.17.
    const float* r2 = Module::scRatio2RectifierTable;
    // Entry 171 is x = 0.21 and entry 150 is x = 0, so the quotient is the mean slope over that
    // stretch.
    EXPECT_NEAR((r2[171] - r2[150]) / 0.21f, -10.7f, 0.2f);
    EXPECT_NEAR(Module::scRatio4RectifierTable[157], 0.4426f, 1e-6f);
    EXPECT_NEAR(Module::scRatio10RectifierTable[167], 0.4594f, 1e-6f);
}

TEST(WrenBusComp, RectifierLookupsAtAndBeyondTheEnds)
{
    Module unit;
    unit.Initialize();
    EXPECT_EQ(RectifierAt(unit, 1, -1.5f), Module::scRatio2RectifierTable[0]);
    EXPECT_EQ(RectifierAt(unit, 1, 1.5f), Module::scRatio2RectifierTable[300]);
    // Past its ends the ratio 2 curve continues along a small slope: at 2.0 it is 0.5 beyond the
    // end and lands about 0.00013 below the last entry. That is far more than EXPECT_FLOAT_EQ
    // forgives, so holding the end value would fail. The ratio 4 and 10 curves do hold their end
    // values.
    EXPECT_FLOAT_EQ(RectifierAt(unit, 1, 2.0f), -5.779863f + 0.5f * -0.00025996339f);
    EXPECT_FLOAT_EQ(RectifierAt(unit, 0, -2.0f), -5.779819f + -0.5f * 0.00025994438f);
    for (int ratio : {2, 3})
    {
        const float* table = ratio == 2 ? Module::scRatio4RectifierTable : Module::scRatio10RectifierTable;
        EXPECT_EQ(RectifierAt(unit, ratio, 3.0f), table[300]);
        EXPECT_EQ(RectifierAt(unit, ratio, -3.0f), table[0]);
    }
}

// Walks the diode curve segment by segment and asks the guess table for the line at three voltages
// in each. A hit means the returned line covers the voltage, and its value must then equal the
// curve's own lookup exactly, since the guess may change the search but not the result.
TEST(WrenBusComp, DiodeSegmentGuessHitsEverySegmentTheDetectorReaches)
{
    // Wrong guesses only cost time, but a bucket spanning three segments
    // would miss on a third of the voltages inside it.
    struct Case
    {
        float rate;
        int attack, release;
        bool autoRelease;
    };
    for (const Case& c : {Case{44100.0f, 5, 0, false}, Case{44100.0f, 0, 3, false}, Case{96000.0f, 2, 1, false},
                          Case{48000.0f, 5, 0, true}, Case{88200.0f, 0, 0, true}})
    {
        Module unit;
        unit.Initialize();
        unit.SetSampleRate(c.rate);
        unit.SetAttack(0, c.attack);
        unit.SetRelease(0, c.release, c.autoRelease);
        const Module::Curve& curve = c.autoRelease ? unit.autoReleaseCurveL : unit.releaseCurveL;
        const auto& guess = c.autoRelease ? unit.autoReleaseGuessL : unit.releaseGuessL;
        const auto* points = curve.GetPoints();
        int misses = 0, tried = 0;
        for (int k = 0; k + 1 < curve.GetCount() && points[k + 1].x < 100.0f; ++k)
        {
            const float lo = points[k].x, hi = points[k + 1].x;
            // Segments are half open: the lower end belongs to this segment and the upper end to
            // the next. The third probe is therefore the largest float below hi, where a guess
            // that is one segment too high would show.
            for (float p : {lo, 0.5f * (lo + hi), std::nextafter(hi, lo)})
            {
                const auto& line = guess.Find(p);
                ++tried;
                if (!(line.x <= p && p < line.xNext))
                    ++misses;
                else
                    EXPECT_EQ((p - line.x) * line.slope + line.y, curve.GetValue(p)) << p;
            }
        }
        EXPECT_EQ(misses, 0) << "of " << tried << " at rate " << c.rate << " attack " << c.attack;
    }
}

TEST(WrenBusComp, ThresholdAndMakeUpMappings)
{
    struct Case
    {
        float dB, position;
    };
    // The mappings need neither Initialize nor a sample rate. The expected positions follow 0.5 -
    // dB / 40 for the threshold, so 9.6 dB gives 0.26, and 0.25 + dB / 20 for the make-up, so 4.35
    // dB gives 0.4675. One call sets both channels.
    Module unit;
    for (const Case& c : {Case{9.6f, 0.26f}, Case{7.0f, 0.325f}, Case{12.0f, 0.2f}})
    {
        unit.SetThreshold(c.dB);
        EXPECT_FLOAT_EQ(unit.thresholdPositionL, c.position) << c.dB;
        EXPECT_FLOAT_EQ(unit.thresholdPositionR, c.position) << c.dB;
    }
    for (const Case& c : {Case{4.35f, 0.4675f}, Case{2.0f, 0.35f}, Case{7.0f, 0.6f}})
    {
        unit.SetMakeUp(c.dB);
        // The setter moves only the target; the smoothed position follows it during processing.
        EXPECT_FLOAT_EQ(unit.makeUpL.target, c.position) << c.dB;
        EXPECT_FLOAT_EQ(unit.makeUpR.target, c.position) << c.dB;
    }
}

TEST(WrenBusComp, TimingNetworkCoefficients)
{
    Module unit;
    unit.Initialize();
    // With the rate already set, each SetRelease and SetAttack below rebuilds the left network at
    // once, so the coefficients can be read without processing. The value -12.465075 for release
    // index 0 is expected again at 48 kHz in the clamping test, so A does not depend on the rate.
    unit.SetSampleRate(88200.0f);
    const float releaseA[4] = {-12.465075f, -8.5249662f, -4.4441376f, -2.4177949f};
    for (int index = 0; index < 4; ++index)
    {
        unit.SetRelease(0, index, false);
        EXPECT_FLOAT_EQ(unit.releaseL.A[0], releaseA[index]) << "release index " << index;
    }
    unit.SetRelease(0, 0, false);
    unit.SetAttack(0, 5);
    EXPECT_FLOAT_EQ(unit.releaseL.Cd[0], -12.060709f);
    EXPECT_FLOAT_EQ(unit.releaseL.Ad[0], 0.99985862f);
    EXPECT_FLOAT_EQ(unit.releaseL.K[0], -270012.06f);
    // The curve is sheared by that K and stays ordered for the bisection.
    const auto* points = DiodeCurve(unit).GetPoints();
    // The order must be strict: two points with the same x would leave a segment of zero width,
    // with no voltage inside it and no finite slope.
    for (int k = 0; k < DiodeCurve(unit).GetCount() - 1; ++k)
        ASSERT_LT(points[k].x, points[k + 1].x) << k;
    // The right network took none of the left settings.
    EXPECT_FLOAT_EQ(unit.releaseR.F[0], -820.0f);
}

TEST(WrenBusComp, IndicesOutsideTheirTablesAreClamped)
{
    Module unit;
    unit.Initialize();
    unit.SetSampleRate(48000.0f);
    unit.SetAttack(0, 99);
    EXPECT_EQ(unit.attackIndexL, 5);
    unit.SetRelease(1, -4, false);
    EXPECT_EQ(unit.releaseIndexR, 0);
    unit.SetRatio(0, 12);
    EXPECT_EQ(unit.ratioIndexL, 3);

    // Fields written directly are clamped where they are used.
    unit.attackIndexL = 40;
    unit.releaseIndexL = -7;
    unit.UpdateAttRelL();
    // 40 is taken as attack 5 and -7 as release 0, which give these two coefficients.
    // UpdateAttRelL has to clamp for itself, since a direct write bypasses the setters.
    EXPECT_FLOAT_EQ(unit.releaseL.F[0], -270000.0f);
    EXPECT_FLOAT_EQ(unit.releaseL.A[0], -12.465075f);
    unit.ratioIndexL = 9;
    unit.ratioIndexR = -9;
    std::vector<float> l = Sine(4800, 1000.0, 48000.0, 0.9), r = l;
    // The ratio indices 9 and -9 are still in the fields here, so this run depends on the
    // processing code clamping them before it picks a curve.
    ProcessStereo(unit, l, r);
    EXPECT_TRUE(AllFinite(l));
    EXPECT_TRUE(AllFinite(r));
}

TEST(WrenBusComp, NetworkUpdatesClearOrKeepTheCharge)
{
    Module unit;
    unit.Initialize();
    unit.SetAttack(0, 2); // before a rate: stored, nothing built
    EXPECT_EQ(unit.releaseL.F[0], 0.0f);
    unit.SetSampleRate(48000.0f);
    // Setting the rate builds the network from the attack index stored above, so setters and
    // SetSampleRate may come in either order.
    EXPECT_FLOAT_EQ(unit.releaseL.F[0], -8200.0f);

    std::vector<float> l = Sine(9600, 200.0, 48000.0, 1.0), r = l;
    ProcessStereo(unit, l, r);
    // Without a real charge the check after the update would pass even if nothing had been
    // cleared.
    ASSERT_LT(unit.releaseL.x[0], -0.1f) << "a loud signal charges the timing capacitor negative";
    unit.UpdateAttRelL();
    EXPECT_EQ(unit.releaseL.x[0], 0.0f);
    const float k = unit.releaseL.K[0];
    // A second update with unchanged settings must give the same K, so nothing may build up from
    // one call to the next.
    unit.UpdateAttRelL();
    EXPECT_EQ(unit.releaseL.K[0], k);

    unit.SetRelease(0, 0, true);
    l = Sine(9600, 200.0, 48000.0, 1.0);
    r = l;
    ProcessStereo(unit, l, r);
    const float charge = unit.autoReleaseNetworkL.x[0] + unit.autoReleaseNetworkL.x[1];
    ASSERT_LT(charge, -0.1f);
    // Unlike UpdateAttRelL, the auto release update keeps the charge, which is the sum of two
    // states. It is compared exactly, so a rebuild may not even redistribute it with a rounding
    // error.
    unit.UpdateAttRelAutoL();
    EXPECT_EQ(unit.autoReleaseNetworkL.x[0] + unit.autoReleaseNetworkL.x[1], charge);
}

TEST(WrenBusComp, QuietSignalGetsTheMakeUpGain)
{
    auto unit = MakeChainUnit(44100.0f);
    // With an uncharged capacitor the threshold position 0.26 gives the
    // detector feedback 0.0339929 and the gain 1.75169 (+4.87 dB). At rest the
    // rectifier's output of 0.124 V leaves about 0.4 mV on the capacitor
    // through the diode's reverse current, which moves both slightly.
    std::vector<float> l = Sine(22050, 1000.0, 44100.0, 0.001), r = l;
    const std::vector<float> in = l;
    ProcessStereo(*unit, l, r);
    EXPECT_NEAR(unit->detectorFeedbackL, 0.033992901f, 1e-4f);
    // Only the last 11025 samples are measured, after the make-up ramp has settled. They hold
    // exactly 250 cycles of the 1 kHz tone, so no partial cycle biases the amplitude.
    const double gain = ToneAmplitude(l.data() + 11025, 11025, 1000.0, 44100.0)
                        / ToneAmplitude(in.data() + 11025, 11025, 1000.0, 44100.0);
    EXPECT_NEAR(gain, 1.75169, 0.001);
    // GetGainReduction returns decibels divided by 20, hence the factor here and in the tests
    // below. The 0.4 mV rest charge amounts to about 0.003 dB, well inside the tolerance.
    EXPECT_NEAR(20.0f * unit->GetGainReduction(0), 0.0f, 0.01f);
}

TEST(WrenBusComp, MeterAndOutputAgainstInputLevel)
{
    // 1 kHz at 44.1 kHz with the chain's settings, read after 0.5 s.
    struct Case
    {
        double dBFS, meterDb;
    };
    for (const Case& c : {Case{-20.0, 0.3}, Case{-10.0, 1.7}, Case{0.0, 4.55}})
    {
        auto unit = MakeChainUnit(44100.0f);
        const double amplitude = std::pow(10.0, c.dBFS / 20.0);
        std::vector<float> l = Sine(22050, 1000.0, 44100.0, amplitude), r = l;
        ProcessStereo(*unit, l, r);
        const double meter = 20.0 * std::max(unit->GetGainReduction(0), unit->GetGainReduction(1));
        // The stated values carry one or two decimals.
        EXPECT_NEAR(meter, c.meterDb, 0.1) << c.dBFS << " dBFS";
        // In steady state the meter's 20 Hz smoothing and the gain's 1200 Hz
        // smoothing agree.
        const double outPeakDb = ToDb(Peak(l.data() + 20000, 2050));
        // Uses the meter value just measured, not the stated one, so the tolerance can be tighter
        // than above. At 0 dBFS a meter near 4.55 dB leaves an output peak of about 0.32 dB.
        EXPECT_NEAR(outPeakDb, c.dBFS + 4.87 - meter, 0.05) << c.dBFS << " dBFS";
    }
}

TEST(WrenBusComp, RatioIndexZeroIsTwoThirdsOfIndexOne)
{
    auto one = MakeChainUnit(44100.0f, 1);
    auto zero = MakeChainUnit(44100.0f, 0);
    std::vector<float> l1 = Sine(22050, 1000.0, 44100.0, 1.0), r1 = l1;
    std::vector<float> l0 = l1, r0 = l1;
    const std::vector<float> in = l1;
    ProcessStereo(*one, l1, r1);
    ProcessStereo(*zero, l0, r0);
    // Both indices use the same rectifier curve, and the 0.66 is applied after the detector
    // feedback is taken, so the two capacitors must match to the last bit.
    EXPECT_EQ(zero->releaseL.x[0], one->releaseL.x[0]) << "the detector path is the same";
    const float grOne = one->GetGainReduction(0);
    // The quotients below mean something only with a clear reduction; near 0 dB they would divide
    // two tiny numbers. About 4.5 dB at index 1 becomes about 3.0 dB at index 0.
    ASSERT_GT(20.0f * grOne, 2.0f);
    EXPECT_NEAR(zero->GetGainReduction(0) / grOne, 0.66f, 1e-4f);
    // On the output: the make-up is the same, the reduction in dB scaled.
    const double makeUpDb = 4.8695;
    const double outOne = GainDb(in, l1, 1000.0, 44100.0, 11025, 11025) - makeUpDb;
    const double outZero = GainDb(in, l0, 1000.0, 44100.0, 11025, 11025) - makeUpDb;
    EXPECT_NEAR(outZero / outOne, 0.66, 0.01);
}

// The right tone is 60 dB below the left and could not cause reduction by itself. It must still
// follow the left channel's gain, since both channels share one control signal.
TEST(WrenBusComp, LinkedChannels)
{
    auto unit = MakeChainUnit(48000.0f);
    std::vector<float> l = Sine(24000, 500.0, 48000.0, 1.0);
    std::vector<float> r = Sine(24000, 700.0, 48000.0, 0.001);
    const std::vector<float> inL = l, inR = r;
    ProcessStereo(*unit, l, r);
    ASSERT_GT(20.0f * unit->GetGainReduction(0), 2.0f);
    EXPECT_EQ(unit->GetGainReduction(1), unit->GetGainReduction(0));
    for (std::size_t n = 0; n < l.size(); n += 997)
    {
        // The gain is recovered as output over input, so samples near a zero crossing are skipped,
        // where the quotient would be undefined or inaccurate. The limits differ because the right
        // tone is a thousand times smaller.
        if (std::fabs(inL[n]) > 1e-3f && std::fabs(inR[n]) > 1e-7f)
        {
            EXPECT_NEAR(l[n] / inL[n], r[n] / inR[n], 1e-4f) << n;
        }
    }

    auto same = MakeChainUnit(48000.0f);
    std::vector<float> a = Noise(24000, 7, 0.8f), b = a;
    ProcessStereo(*same, a, b);
    EXPECT_EQ(a, b);
}

TEST(WrenBusComp, MonoPathMatchesStereoLeftAndLeavesRightAlone)
{
    auto stereo = MakeChainUnit(48000.0f);
    auto mono = MakeChainUnit(48000.0f);
    // These values mark the right channel: the mono path must leave them untouched, which the
    // checks at the end confirm.
    mono->gainReductionR.store(0.125f);
    mono->detectorFeedbackR = 0.5f;
    // Equal channels make the linked detector see the same rectifier value on both sides, so the
    // stereo left output is what a mono run must produce, bit for bit.
    std::vector<float> l = Noise(12000, 3, 0.7f), r = l, m = l;
    ProcessStereo(*stereo, l, r);
    for (std::size_t at = 0; at < m.size(); at += 256)
        mono->ProcessInternal(m.data() + at, int(std::min<std::size_t>(256, m.size() - at)));
    EXPECT_BUFFERS_NEAR(m, l, 0.0);
    EXPECT_EQ(mono->GetGainReduction(1), 0.125f);
    EXPECT_EQ(mono->detectorFeedbackR, 0.5f);
    EXPECT_EQ(mono->releaseR.x[0], 0.0f);
}

TEST(WrenBusComp, SilenceInputHighPassAndZeroLengthBlocks)
{
    auto unit = MakeChainUnit(96000.0f);
    std::vector<float> l(9600, 0.0f), r(9600, 0.0f);
    ProcessStereo(*unit, l, r);
    EXPECT_EQ(Peak(l), 0.0f);
    EXPECT_EQ(Peak(r), 0.0f);

    float* none[2] = {nullptr, nullptr};
    const float cv = unit->detectorFeedbackL;
    unit->ProcessInternal(none, 0);
    // The cast selects the mono overload, which a bare nullptr would leave ambiguous. With zero or
    // negative lengths neither overload may touch its pointers or advance the detector.
    unit->ProcessInternal(static_cast<float*>(nullptr), -3);
    EXPECT_EQ(unit->detectorFeedbackL, cv);

    // At 0 Hz the detector's high-pass passes its input unchanged.
    Module plain;
    plain.Initialize();
    plain.SetSampleRate(48000.0f);
    // These coefficients describe y = x - previous x + previous y. Starting from rest, the two
    // earlier terms cancel and y stays equal to x.
    EXPECT_EQ(plain.inputHighPassL.b0, 1.0f);
    EXPECT_EQ(plain.inputHighPassL.b1, -1.0f);
    EXPECT_EQ(plain.inputHighPassL.a1, -1.0f);
}

TEST(WrenBusComp, ResetRestartsTheMakeUpAndKeepsTheDetector)
{
    auto unit = MakeChainUnit(48000.0f);
    std::vector<float> l = Sine(24000, 1000.0, 48000.0, 0.001), r = l;
    ProcessStereo(*unit, l, r);
    const float cv = unit->detectorFeedbackL;
    unit->Reset();
    EXPECT_EQ(unit->detectorFeedbackL, cv);

    // The make-up position restarts near 0 (about -4.6 dB); behind the gain's
    // own 1200 Hz smoothing the output dips below unity, then is back at
    // +4.87 dB within a few milliseconds.
    EXPECT_EQ(unit->makeUpL.lowpass.state, 0.0f);
    // A constant input makes each output sample a direct reading of the gain. The search covers
    // the first 96 samples, 2 ms, and the settled value is read at the end of the 20 ms.
    std::vector<float> dc(960, 0.001f), dcR = dc;
    ProcessStereo(*unit, dc, dcR);
    const float lowest = *std::min_element(dc.begin(), dc.begin() + 96);
    EXPECT_LT(ToDb(lowest / 0.001f), -2.0);
    EXPECT_NEAR(ToDb(dc[959] / 0.001f), 4.87, 0.05);
}

TEST(WrenBusComp, ResetReplacesNonFiniteKeptState)
{
    auto fresh = MakeChainUnit(48000.0f);
    auto unit = MakeChainUnit(48000.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in the feedback would enter the next sample's exponent and come back from there, so
    // processing alone could not get rid of it. Reset must restore the starting values exactly, as
    // the comparison with a fresh unit shows, although it keeps finite detector state.
    unit->detectorFeedbackL = nan;
    unit->detectorFeedbackR = std::numeric_limits<float>::infinity();
    unit->gainLowPassL.state = nan;
    unit->meterLowPassL.state = nan;
    unit->gainReductionL.store(nan);
    unit->Reset();
    EXPECT_EQ(unit->GetGainReduction(0), 0.0f);

    std::vector<float> a = Noise(4800, 9, 0.5f), b = a, c = a, d = a;
    ProcessStereo(*unit, a, b);
    ProcessStereo(*fresh, c, d);
    EXPECT_BUFFERS_NEAR(a, c, 0.0);
}

TEST(WrenBusComp, BlockSizeInvariance)
{
    const QuellanTest::Stereo in(Noise(20000, 11, 0.9f), Noise(20000, 12, 0.6f));
    // The random sizes stay within the 512 given to SetMaxBufferSize, but the reference run passes
    // all 20000 samples in one call. ProcessInternal must therefore accept longer blocks and carry
    // its filters, ramp and detector across any internal split without a change in rounding.
    QuellanTest::ExpectBlockSizeInvariant(
        in, 512, 5, [] { return MakeChainUnit(88200.0f); },
        [](Module& unit, float** ch, int n) { unit.ProcessInternal(ch, n); });
}

TEST(WrenBusComp, ProcessingResetAndSettersDoNotAllocate)
{
    auto unit = MakeChainUnit(96000.0f);
    std::vector<float> l = Noise(512, 1, 0.9f), r = l;
    float* ch[2] = {l.data(), r.data()};
    // Both overloads are covered, then Reset and setters with values other than the chain's, so
    // that the networks and mappings are really recomputed.
    EXPECT_NO_ALLOCATION(unit->ProcessInternal(ch, 512));
    EXPECT_NO_ALLOCATION(unit->ProcessInternal(l.data(), 512));
    EXPECT_NO_ALLOCATION(unit->Reset());
    EXPECT_NO_ALLOCATION(unit->SetSampleRate(48000.0f));
    EXPECT_NO_ALLOCATION(unit->SetAttack(0, 3));
    EXPECT_NO_ALLOCATION(unit->SetRelease(1, 2, true));
    EXPECT_NO_ALLOCATION(unit->SetThreshold(11.0f));
    EXPECT_NO_ALLOCATION(unit->SetMakeUp(3.0f));
}

TEST(WrenBusComp, StableAtEveryRateOnHardSignals)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
    {
        for (const std::vector<float>& signal : HardSignals(8192))
        {
            // A new unit for each signal keeps the charge left by one from hiding a failure in the
            // next.
            auto unit = MakeChainUnit(rate);
            std::vector<float> l = signal, r = signal;
            ProcessStereo(*unit, l, r);
            EXPECT_TRUE(AllFinite(l)) << rate;
            // A peak of 1.0 times the full make-up gain of 1.7517 stays below 2.0, and reduction
            // can only lower it. Both channels carry the same signal, so the left one is enough.
            EXPECT_LE(Peak(l), 2.0f) << rate; // at most the make-up of +4.87 dB
        }
    }
}

TEST(WrenBusComp, GoldenCapture)
{
    // The chain's settings at 48 kHz on a loud signal with noise: every 600th
    // output sample of both channels, then the control voltage and meter.
    auto unit = MakeChainUnit(48000.0f);
    std::vector<float> l = Sine(9600, 150.0, 48000.0, 0.8), r = Sine(9600, 230.0, 48000.0, 0.5);
    AddOppositeNoise(l, r, 79, 0.1f);
    ProcessStereo(*unit, l, r);
    // Sampling starts at 600 and gives 15 pairs, so with the two values below the capture has 32
    // entries. At sample 2400 both tones cross zero and only the opposite noise is left, which is
    // why the fourth pair is 0.0586 and -0.0586: both channels get the same gain.
    std::vector<float> capture = EveryNth(l, r, 600);
    capture.push_back(unit->releaseL.x[0]);
    capture.push_back(unit->GetGainReduction(0));
    const std::vector<float> golden = {
        -0.967230141f, -0.421523243f, -1.09844589f, -0.679159999f, -0.626111686f, -0.546559155f,
        0.0586320087f, -0.0586320087f, 0.670634568f, 0.400992602f, 0.881345689f, 0.602801561f,
        0.649978876f, 0.38327378f, -0.0426773056f, 0.0426773056f, -0.630695462f, -0.376547277f,
        -0.965125978f, -0.45563066f, -0.51225394f, -0.490446776f, -0.0761188641f, 0.0761188641f,
        0.577815413f, 0.41507405f, 0.881631672f, 0.524452448f, 0.574964106f, 0.420426756f,
        -0.56476301f, 0.210128814f,
    };
    ExpectGolden("WrenBusComp", capture, golden, 1e-5);
}

namespace
{
// The compressor one sample at a time in the circuit's own terms, with
// libm's powf and the K-method solver's own step: the block kernels reorder
// and shorten this arithmetic, so they must agree with it to rounding level.
void ReferenceStereo(Module& m, std::vector<float>& l, std::vector<float>& r)
{
    // Picks the curve as the unit does, clamping the index and sharing the ratio 2 curve between 0
    // and 1. It returns a reference, so m must outlive its use.
    const auto rectifier = [&](int ratio) -> const Orv::Dax::FX::Sable::UniformInterpCurve& {
        ratio = std::clamp(ratio, 0, 3);
        return ratio == 3 ? m.ratio10Curve : ratio == 2 ? m.ratio4Curve : m.ratio2Curve;
    };
    // Constant over the run because the threshold is not smoothed. Position 0.26 gives 11920 * 28
    // / 29200 - 14 = -2.57 V. The left channel's setting serves both channels.
    const float thresholdV = ((m.thresholdPositionL * 22000.0f + 6200.0f) * 28.0f) / 29200.0f - 14.0f;
    const float ratioScale = std::clamp(m.ratioIndexL, 0, 3) == 0 ? 0.66f : 1.0f;
    float gr = 0.0f;
    for (std::size_t n = 0; n < l.size(); ++n)
    {
        const float hL = m.inputHighPassL.Process(l[n]);
        const float hR = m.inputHighPassR.Process(r[n]);
        // The detector input is scaled by the feedback of the previous sample, so this must run
        // before the feedback is updated below. At the chain's resting feedback of 0.034 the
        // factor is 10^(-0.279), about 0.53.
        const float rL = rectifier(m.ratioIndexL).GetValue(std::pow(10.0f, -m.detectorFeedbackL / 0.122f) * hL);
        const float rR = rectifier(m.ratioIndexR).GetValue(std::pow(10.0f, -m.detectorFeedbackR / 0.122f) * hR);
        // The rectifier output falls as the level rises, so the lower value belongs to the channel
        // asking for more reduction, and that one drives both.
        const float u = std::min(rL, rR);
        float c;
        // The left channel's flag and network are used for the linked pair; the right network is
        // not stepped.
        if (m.autoReleaseL)
        {
            m.autoReleaseNetworkL.ProcessSample(u, m.autoReleaseCurveL);
            c = m.autoReleaseNetworkL.x[0] + m.autoReleaseNetworkL.x[1];
        }
        else
        {
            m.releaseL.ProcessSample(u, m.releaseCurveL);
            c = m.releaseL.x[0];
        }
        // Must come before the ratio scaling of c, or ratio index 0 would change the detector as
        // well. With c = 0 and -2.57 V the result is 0.034, and a negative c raises it, which
        // lowers the detector input on the next sample.
        m.detectorFeedbackL = m.detectorFeedbackR = ((thresholdV / 360000.0f + c / 100000.0f) * -100000.0f) * 0.0476190485f;
        c *= ratioScale;
        gr = m.meterLowPassL.Process((c * -770.0f) / 2070.0f);
        // Advances the make-up by one sample and leaves its position in ramp[0].
        m.makeUpL.Process(1);
        const float makeUpV = ((m.makeUpL.ramp[0] * 22000.0f + 12000.0f) * 24.0f) / 34000.0f - 12.0f;
        // Position 0.4675 gives 3.73 V and, with c = 0, a control of -0.2435, so the gain is
        // 10^0.2435 = 1.7517. A charge of -0.565 adds 0.210 to the control and takes off about 4.2
        // dB.
        const float control = (((makeUpV / 570000.0f + c / 100000.0f) * -100000.0f) * 770.0f) / 2070.0f;
        // Smoothing acts on the exponent, not on the gain, so it is even in decibels and the gain
        // stays positive.
        const float gain = std::pow(10.0f, -m.gainLowPassL.Process(control));
        l[n] *= gain;
        r[n] *= gain;
    }
    m.gainReductionL.store(gr);
    m.gainReductionR.store(gr);
}
} // namespace

TEST(WrenBusComp, BlockKernelsAgreeWithTheSampleBySampleCircuit)
{
    struct Case
    {
        float rate;
        int attack, release;
        bool autoRelease;
        int ratioL, ratioR;
        float thresholdDb, makeUpDb, level;
    };
    const Case cases[] = {
        {44100.0f, 5, 0, false, 1, 1, 9.6f, 4.35f, 0.9f},  // the chain's settings
        {44100.0f, 5, 0, false, 1, 1, 9.6f, 4.35f, 0.02f}, // quiet: the diode barely conducts
        {48000.0f, 0, 3, false, 3, 2, 12.0f, 7.0f, 1.0f},  // fastest attack, hardest ratio
        {88200.0f, 2, 1, true, 0, 0, 7.0f, 2.0f, 0.7f},    // auto release, scaled ratio
        {96000.0f, 4, 2, true, 2, 3, 10.0f, 5.0f, 1.5f},   // auto release, rectifier ends
    };
    for (const Case& c : cases)
    {
        // The processor's own loops, the fused ones below AVX-512, then the
        // portable ones.
        for (QuellanTest::Cpu::Level level :
             {QuellanTest::Cpu::Detected(), QuellanTest::Cpu::Level::Avx2, QuellanTest::Cpu::Level::Baseline})
        {
            // Declared before the modules so that their setup and processing both run with this
            // level in force.
            const QuellanTest::Cpu::ForceLevel force(level);
            Module fast, reference;
            for (Module* m : {&fast, &reference})
            {
                // Here the rate comes before the settings, so the networks are rebuilt by the
                // setters, the other order from MakeChainUnit. Both modules get the same calls, so
                // they start from equal state.
                m->Initialize();
                m->SetSampleRate(c.rate);
                m->SetMaxBufferSize(512);
                for (int ch = 0; ch < 2; ++ch)
                {
                    m->SetAttack(ch, c.attack);
                    m->SetRelease(ch, c.release, c.autoRelease);
                    m->SetInputHighPass(ch, 20.0f);
                }
                m->SetRatio(0, c.ratioL);
                m->SetRatio(1, c.ratioR);
                m->SetThreshold(c.thresholdDb);
                m->SetMakeUp(c.makeUpDb);
                m->Reset();
            }
            // Noise over a bass tone, as programme drives it; the tone's level
            // steps halfway so that the detector both attacks and releases.
            const std::size_t length = 24000;
            // Different seeds and a weaker right tone keep the channels apart, so the choice of
            // the louder side varies. With level 1.5 the peaks come near 1.5, the end of the
            // rectifier tables.
            std::vector<float> l = Noise(length, 21, 0.3f * c.level), r = Noise(length, 22, 0.3f * c.level);
            const std::vector<float> bass = Sine(length, 55.0, c.rate, 0.7 * c.level);
            for (std::size_t n = 0; n < length; ++n)
            {
                const float tone = n < length / 2 ? bass[n] : 0.1f * bass[n];
                l[n] += tone;
                r[n] += 0.8f * tone;
            }
            std::vector<float> refL = l, refR = r;
            // Blocks of 500 leave four samples over in a loop that takes 8 or 16 at a time, so
            // remainder handling is compared as well.
            ProcessStereo(fast, l, r, 500);
            ReferenceStereo(reference, refL, refR);
            const std::string label = "rate " + std::to_string(int(c.rate)) + " attack " + std::to_string(c.attack)
                                      + " " + QuellanTest::Cpu::Name(level);
            // A few float roundings of the output apart.
            EXPECT_BUFFERS_NEAR(l, refL, 1e-6 * c.level) << label;
            EXPECT_BUFFERS_NEAR(r, refR, 1e-6 * c.level) << label;
            // The internal state is compared too, since a small drift in the feedback or meter
            // could stay below the output tolerance.
            EXPECT_NEAR(fast.detectorFeedbackL, reference.detectorFeedbackL, 1e-6f) << label;
            EXPECT_NEAR(fast.GetGainReduction(0), reference.GetGainReduction(0), 1e-6f) << label;
        }
    }
}
