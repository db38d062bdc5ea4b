/*
 * Tests a five-band, two-channel equaliser from its circuit model up to whole blocks of audio. The
 * model tests compare network matrices with reference numbers and a nodal analysis. The unit tests
 * take a prepared unit from MakeUnit, process buffers in place, then measure the gain at one
 * frequency or compare samples with another run. A band position changed after setup is followed
 * by UpdateEQ for its channel before audio runs. Many comparisons are exact, so the order of
 * floating-point operations matters as much as their result.
 */
#include <units/Heron/HeronModule.h>

#include "HeronNetworkTwin.h"

#include <support/AllocationCounter.h>
#include <support/Golden.h>
#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include "../UnitTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace Orv::Dax::FX::Sable::Heron;
using namespace QuellanTest;

namespace
{
constexpr double kPi = 3.14159265358979323846;
// The chain's 0 dB band position, ((0 + 34) / 68)^1.28.
const float kFlat = std::pow(0.5f, 1.28f);

using Positions = std::array<float, 5>;
// About 0.412 on each band. The band tests subtract the gain measured at this setting, so it is
// the zero point of their tables.
const Positions kAllFlat = {kFlat, kFlat, kFlat, kFlat, kFlat};

// Positions go in before Initialize, and no UpdateEQ call follows: the setup calls alone must
// leave networks that match the positions. UpdateEQFollowsEveryChangeOfItsInputs relies on this
// when it takes its first snapshot. Blocks given to the unit stay within the 512 samples declared
// here.
std::unique_ptr<Module> MakeUnit(float rate, const Positions& positions = kAllFlat)
{
    auto unit = std::make_unique<Module>();
    for (unsigned band = 0; band < 5; ++band)
        for (unsigned ch = 0; ch < 2; ++ch)
            unit->SetBandPosition(band, ch, positions[band]);
    unit->Initialize();
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(512);
    unit->Reset();
    return unit;
}

// Overwrites both buffers with the output. The last block takes what is left: 44100 samples make
// 86 blocks of 512 and one of 68. The length comes from l alone, so r must be at least as long.
void ProcessStereo(Module& unit, std::vector<float>& l, std::vector<float>& r, std::size_t block = 512)
{
    for (std::size_t at = 0; at < l.size(); at += block)
    {
        float* ch[2] = {l.data() + at, r.data() + at};
        unit.Process(ch, int(std::min(block, l.size() - at)));
    }
}

// Small-signal gain of the whole unit at a digital frequency, in dB.
double UnitGainDb(const Positions& positions, double frequencyHz, double rate = 88200.0)
{
    auto unit = MakeUnit(float(rate), positions);
    // The period is rounded up to whole samples. The first 0.3 s are left out of the measurement
    // so that start-up transients can die away. The window is the longer of 20 periods and 50 ms:
    // at 88.2 kHz, 10 Hz needs 176420 samples, while 1 kHz falls back to 4410.
    const std::size_t period = std::size_t(rate / frequencyHz) + 1;
    const std::size_t settle = std::size_t(0.3 * rate);
    const std::size_t window = std::max<std::size_t>(20 * period, std::size_t(0.05 * rate));
    // An amplitude of 0.01 keeps the curves close to linear, so the result is a gain and not a
    // measure of distortion. Both channels get the same sine, and only the left one is measured.
    std::vector<float> l = Sine(settle + window, frequencyHz, rate, 0.01), r = l;
    const std::vector<float> in = l;
    ProcessStereo(*unit, l, r);
    return GainDb(in, l, frequencyHz, rate, settle, window);
}

// The digital frequency at which the bilinear transform shows the circuit's
// response at an analogue frequency.
double Warped(double analogueHz, double rate)
{
    // The arctangent stays below pi / 2, so the result stays below half the rate. At 88.2 kHz, 10
    // kHz moves to about 9.6 kHz and 40 kHz to about 26.9 kHz, while bass frequencies hardly move.
    return rate / kPi * std::atan(kPi * analogueHz / rate);
}
} // namespace

TEST(HeronNetwork, ReferenceMatricesAtMidTravel)
{
    const float positions[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const int selectors[5] = {2, 1, 2, 0, 2};
    const float scales[kScaleFactorCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    ContinuousModel m;
    BuildContinuousModel(positions, selectors, scales, m);

    struct Entry
    {
        const char* name;
        double value, expected;
    };
    const Entry entries[] = {
        {"D", m.D, 2082.4258},           {"C(4)", m.C[4], -3.8297872},      {"C(5)", m.C[5], 1.0},
        {"C(6)", m.C[6], 40.726289},     {"A(0,0)", m.A[0][0], -0.099957202}, {"A(0,7)", m.A[0][7], 999572.02},
        {"A(7,0)", m.A[7][0], -0.56826152}, {"A(7,7)", m.A[7][7], -2433.1071}, {"A(7,8)", m.A[7][8], -659.64116},
        {"A(3,3)", m.A[3][3], -10061.427}, {"A(4,4)", m.A[4][4], -12125719.0}, {"A(5,4)", m.A[5][4], -0.45269353},
        {"B(3)", m.B[3], 4324014.4},     {"B(5)", m.B[5], 214.25107},
    };
    // The expected values carry about eight significant digits, so their own rounding can reach
    // 5e-8 of the value. The relative limit of 1e-7 leaves room for that; 2082.4258 may be off by
    // about 0.0002.
    for (const Entry& e : entries)
        EXPECT_NEAR(e.value, e.expected, 1e-7 * std::fabs(e.expected) + 1e-9) << e.name;
    // Column 5 must be exactly 0, with no tolerance. Row 5 is not empty, though: A(5,4) above is
    // about -0.453.
    for (int r = 0; r < scNetworkStates; ++r)
        EXPECT_EQ(m.A[r][5], 0.0) << "the 470 uF capacitor has no path to ground, row " << r;
}

TEST(HeronNetwork, ClosedFormMatchesAFullNodalAnalysis)
{
    // Seeded configurations: positions over the whole travel (ends included),
    // every selector, component scales from half to double.
    std::mt19937 random(2024);
    // Positions, selectors and scales draw from one generator, so adding, dropping or reordering a
    // draw changes the configuration of the trials after it.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), scale(0.5f, 2.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        float positions[5];
        int selectors[5];
        float scales[kScaleFactorCount];
        for (int b = 0; b < 5; ++b)
        {
            // Every tenth trial puts all five positions at one end of the travel, alternating
            // between them: trial 0 uses 0, trial 10 uses 1, trial 20 uses 0 again. Random draws
            // alone would hardly ever hit the ends.
            positions[b] = trial % 10 == 0 ? float(trial / 10 % 2) : unit(random);
            selectors[b] = int(random() % unsigned(scSelectorCount[b]));
        }
        // The first 20 trials keep nominal components, so both ends of the travel, in trials 0 and
        // 10, are also checked without any scaling.
        for (float& f : scales)
            f = trial < 20 ? 1.0f : scale(random);
        ContinuousModel fast, nodal;
        BuildContinuousModel(positions, selectors, scales, fast);
        HeronTest::NodalReferenceModel(positions, selectors, scales, nodal);

        // An entry that nearly cancels to 0 still carries rounding errors the size of its larger
        // neighbours, and a purely relative limit would reject it. The second term therefore grows
        // with the largest entry of the row: a row that peaks at 1e7 allows an extra 1e-5.
        auto near = [&](double a, double b, double rowScale, const char* what, int r, int c) {
            EXPECT_NEAR(a, b, 1e-9 * std::fabs(b) + 1e-12 * rowScale) << what << "(" << r << "," << c << ") trial " << trial;
        };
        for (int r = 0; r < scNetworkStates; ++r)
        {
            double rowScale = std::fabs(nodal.B[r]);
            for (int c = 0; c < scNetworkStates; ++c)
                rowScale = std::max(rowScale, std::fabs(nodal.A[r][c]));
            for (int c = 0; c < scNetworkStates; ++c)
                near(fast.A[r][c], nodal.A[r][c], rowScale, "A", r, c);
            near(fast.B[r], nodal.B[r], rowScale, "B", r, 0);
        }
        double outScale = std::fabs(nodal.D);
        for (int c = 0; c < scNetworkStates; ++c)
            outScale = std::max(outScale, std::fabs(nodal.C[c]));
        for (int c = 0; c < scNetworkStates; ++c)
            near(fast.C[c], nodal.C[c], outScale, "C", 0, c);
        near(fast.D, nodal.D, outScale, "D", 0, 0);
        // One wrong formula would fail in trial after trial, so the loop stops at the first bad
        // configuration, whose number is in the message.
        if (HasFailure())
            break;
    }
}

TEST(HeronNetwork, SelectorsAndPositionsOutsideTheirRangeAreClamped)
{
    const float scales[kScaleFactorCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const float positions[5] = {0.3f, 0.6f, 0.2f, 0.8f, 0.5f};
    auto build = [&](const int (&sel)[5], const float (&pos)[5]) {
        ContinuousModel m;
        BuildContinuousModel(pos, sel, scales, m);
        return m;
    };
    // Compares exactly, because a clamped input must lead to the very same arithmetic as the limit
    // itself. A NaN entry makes two models differ even when both hold it, so a match also rules
    // out NaN, though not infinity.
    auto same = [](const ContinuousModel& a, const ContinuousModel& b) {
        for (int r = 0; r < scNetworkStates; ++r)
        {
            for (int c = 0; c < scNetworkStates; ++c)
                if (a.A[r][c] != b.A[r][c])
                    return false;
            if (a.B[r] != b.B[r] || a.C[r] != b.C[r])
                return false;
        }
        return a.D == b.D;
    };
    // Index 5 of bands 2 and 3 holds zero components: refused, as index 4.
    const ContinuousModel zeroEntries = build({2, 1, 5, 5, 2}, positions);
    EXPECT_TRUE(same(zeroEntries, build({2, 1, 4, 4, 2}, positions)));
    for (int r = 0; r < scNetworkStates; ++r)
        for (int c = 0; c < scNetworkStates; ++c)
            ASSERT_TRUE(std::isfinite(zeroEntries.A[r][c]));
    // The last usable selector differs by band: 99 lands on 5 for band 1, 7 on 4 for band 3 and 40
    // on 3 for band 4. Negative values land on 0.
    EXPECT_TRUE(same(build({-3, 99, -1, 7, 40}, positions), build({0, 5, 0, 4, 3}, positions)));

    // Band and channel arguments outside their range land on the last one.
    Module unit;
    unit.Initialize();
    unit.SetSampleRate(48000.0f);
    unit.SetBandPosition(7, 3, 0.9f);
    EXPECT_EQ(unit.bandPosition[4][1], 0.9f);
    unit.UpdateEQ(5);
    EXPECT_TRUE(std::isfinite(unit.GetNetwork(1).D[0]));

    // NaN is treated like a value below the range and becomes 0. Ordinary comparisons with NaN are
    // false, so a clamp rewritten with its tests in another order could let it through into the
    // matrices.
    const float wild[5] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.2f, 0.5f};
    const float clamped[5] = {0.0f, 1.0f, 0.0f, 0.2f, 0.5f};
    EXPECT_TRUE(same(build({2, 1, 2, 0, 2}, wild), build({2, 1, 2, 0, 2}, clamped)));
}

TEST(HeronModule, BandTableAt88k2)
{
    // The circuit's response, measured through the unit at 88.2 kHz at the
    // frequencies the bilinear transform maps the analogue ones to. Gains are
    // relative to all bands at 0 dB, which cancels the unit's high-pass.
    struct Row
    {
        int band;
        float position;
        double analogueHz, fromFlatDb;
    };
    const Row rows[] = {
        {0, 0.0f, 10.0, -16.38},  {0, 0.0f, 30.0, -13.67},  {0, 0.0f, 60.0, -9.56},    {0, 0.0f, 100.0, -6.43},
        {0, 1.0f, 10.0, 19.09},   {0, 1.0f, 30.0, 16.34},   {0, 1.0f, 60.0, 12.08},    {0, 1.0f, 100.0, 8.63},
        {1, 0.0f, 120.0, -13.52}, {1, 1.0f, 120.0, 16.05},  {2, 0.0f, 3254.0, -11.88}, {2, 1.0f, 3254.0, 14.31},
        {3, 0.0f, 6000.0, -11.62}, {3, 1.0f, 6000.0, 14.01}, {4, 0.0f, 10000.0, -7.59}, {4, 0.0f, 20000.0, -12.55},
        {4, 0.0f, 40000.0, -15.44}, {4, 1.0f, 10000.0, 10.00}, {4, 1.0f, 20000.0, 15.21}, {4, 1.0f, 40000.0, 18.15},
    };
    const double rate = 88200.0;
    // Caches the flat gain by frequency, so the 20 rows need only 10 flat measurements. A double
    // works as the key here because equal analogue frequencies pass through the same Warped
    // calculation and give identical bits.
    std::map<double, double> flat;
    for (const Row& row : rows)
    {
        const double f = Warped(row.analogueHz, rate);
        if (!flat.count(f))
            flat[f] = UnitGainDb(kAllFlat, f, rate);
        Positions p = kAllFlat;
        p[std::size_t(row.band)] = row.position;
        EXPECT_NEAR(UnitGainDb(p, f, rate) - flat[f], row.fromFlatDb, 0.1)
            << "band " << row.band << " at " << row.position << ", " << row.analogueHz << " Hz";
    }

    // The chain's default gains 2, 3, 4, 4, 2 dB.
    const Positions defaults = {0.44305316f, 0.45886695f, 0.47480097f, 0.47480097f, 0.44305316f};
    // The positions follow the mapping noted at kFlat: 2 dB gives ((2 + 34) / 68)^1.28, about
    // 0.443. The expected boosts lie well below the nominal gains, as with band 1, set to 3 dB but
    // giving 0.80 dB at 120 Hz.
    const double hz[5] = {60.0, 120.0, 3254.0, 6000.0, 10000.0};
    const double dB[5] = {0.74, 0.80, 1.22, 1.20, 1.08};
    for (int i = 0; i < 5; ++i)
    {
        const double f = Warped(hz[i], rate);
        EXPECT_NEAR(UnitGainDb(defaults, f, rate) - UnitGainDb(kAllFlat, f, rate), dB[i], 0.1) << hz[i] << " Hz";
    }
}

// The range starts at 100 Hz because of the 5 Hz high-pass. There it still costs about 0.009 dB,
// which fits the limit of 0.02 dB; at 50 Hz it costs about 0.034 dB and would not.
TEST(HeronModule, FlatAtTheZeroDbPositions)
{
    // The high-pass's scale cancels the circuit's flat gain of 63.3 dB.
    for (double f : {100.0, 300.0, 1000.0, 3254.0, 6000.0, 10000.0, 20000.0, 30000.0})
        EXPECT_NEAR(UnitGainDb(kAllFlat, f), 0.0, 0.02) << f << " Hz";
}

TEST(HeronModule, LowEndIsTheFiveHertzHighPassAtEveryRate)
{
    // Below 100 Hz the response is the cookbook high-pass at 5 Hz, Q = 0.6:
    // |H| = r^2 / sqrt((1 - r^2)^2 + (r / Q)^2) with r = f / 5 Hz, the same
    // at every working rate (the chain oversamples to 176.4 and 192 kHz).
    for (double rate : {88200.0, 96000.0, 176400.0, 192000.0})
        for (double f : {10.0, 20.0, 50.0})
        {
            const double r = f / 5.0;
            // At 10 Hz, r is 2 and the magnitude is 4 / sqrt(9 + 11.1), about 0.892 or -0.99 dB.
            // No warping is applied, since these frequencies lie so far below the rate that the
            // shift is negligible.
            const double expected = ToDb(r * r / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / 0.6) * (r / 0.6)));
            EXPECT_NEAR(UnitGainDb(kAllFlat, f, rate), expected, 0.02) << f << " Hz at " << rate;
        }
}

TEST(HeronModule, ChannelsAreSeparate)
{
    auto unit = MakeUnit(88200.0f);
    unit->SetBandPosition(2, 1, 1.0f);
    unit->UpdateEQ(1);

    const double f = 3254.0;
    std::vector<float> l = Sine(44100, f, 88200.0, 0.01), r = l;
    const std::vector<float> in = l;
    ProcessStereo(*unit, l, r);
    // The first half of the signal is skipped as settling time and the second half measured. The
    // left channel must stay flat although band 2 of the right one is fully up.
    EXPECT_NEAR(GainDb(in, l, f, 88200.0, 22050, 22050), 0.0, 0.02);
    EXPECT_GT(GainDb(in, r, f, 88200.0, 22050, 22050), 10.0);

    // Signal on the left only leaves the right channel (nearly) silent.
    auto quiet = MakeUnit(88200.0f);
    std::vector<float> left = Sine(44100, 1000.0, 88200.0, 0.9), silent(44100, 0.0f);
    ProcessStereo(*quiet, left, silent);
    // The limit is not 0 because the main curve gives a tiny non-zero value for silent input, as
    // TubeCurvesAndSilence checks.
    EXPECT_LT(Peak(silent), 1e-6f);

    // Updating the left network leaves the right one bit for bit unchanged.
    const auto& right = unit->GetNetwork(1);
    // The 121 doubles are copied out before the left update, so the later comparison sees a change
    // in even one bit of value.
    std::vector<double> before(right.A.Data(), right.A.Data() + 100);
    before.insert(before.end(), right.B.Data(), right.B.Data() + 10);
    before.insert(before.end(), right.C.Data(), right.C.Data() + 10);
    before.push_back(right.D[0]);
    unit->SetBandPosition(0, 0, 0.9f);
    unit->UpdateEQ(0);
    std::vector<double> after(right.A.Data(), right.A.Data() + 100);
    after.insert(after.end(), right.B.Data(), right.B.Data() + 10);
    after.insert(after.end(), right.C.Data(), right.C.Data() + 10);
    after.push_back(right.D[0]);
    EXPECT_EQ(before, after);
}

TEST(HeronModule, UpdateEQFollowsEveryChangeOfItsInputs)
{
    auto unit = MakeUnit(88200.0f);
    auto snapshot = [&] {
        const auto& n = unit->GetNetwork(0);
        std::vector<double> v(n.A.Data(), n.A.Data() + 100);
        v.insert(v.end(), n.B.Data(), n.B.Data() + 10);
        v.insert(v.end(), n.C.Data(), n.C.Data() + 10);
        v.push_back(n.D[0]);
        return v;
    };
    const std::vector<double> start = snapshot();
    unit->UpdateEQ(0);
    EXPECT_EQ(snapshot(), start) << "the same inputs give the same network";

    // Each undo must restore precisely the value the unit started with, because the networks are
    // compared for equality. The selector's 1 and the scale's 1.0 therefore have to follow the
    // unit's defaults if those change.
    struct Change
    {
        const char* name;
        std::function<void(Module&)> apply, undo;
    };
    const Change changes[] = {
        {"position", [](Module& m) { m.SetBandPosition(3, 0, 0.9f); }, [](Module& m) { m.SetBandPosition(3, 0, kFlat); }},
        {"selector", [](Module& m) { m.bandSelector[1][0] = 3; }, [](Module& m) { m.bandSelector[1][0] = 1; }},
        {"scale", [](Module& m) { m.componentScale[kScaleFeedback] = 1.1f; },
         [](Module& m) { m.componentScale[kScaleFeedback] = 1.0f; }},
        {"rate", [](Module& m) { m.sampleRate = 96000.0f; m.ManageSampleRateAndOversampling(); },
         [](Module& m) { m.sampleRate = 88200.0f; m.ManageSampleRateAndOversampling(); }},
    };
    // Both directions matter. An UpdateEQ that ignored one of its inputs would fail the first
    // check, and one that kept anything from the changed state would fail the second.
    for (const Change& change : changes)
    {
        change.apply(*unit);
        unit->UpdateEQ(0);
        EXPECT_NE(snapshot(), start) << change.name;
        change.undo(*unit);
        unit->UpdateEQ(0);
        EXPECT_EQ(snapshot(), start) << change.name;
    }
}

TEST(HeronModule, MonoRunsTheLeftPathAndLeavesTheRightAlone)
{
    auto stereo = MakeUnit(48000.0f);
    auto mono = MakeUnit(48000.0f);
    // Marks the right channel with values that any processing would disturb. Both are exact in
    // binary, so they can be compared for equality afterwards.
    mono->follower[1].envelope = 0.5f;
    mono->auxLowPass[1].state = 0.25f;
    std::vector<float> l = Noise(9600, 5, 0.8f), r = l, m = l;
    ProcessStereo(*stereo, l, r);
    for (std::size_t at = 0; at < m.size(); at += 512)
        mono->Process(m.data() + at, int(std::min<std::size_t>(512, m.size() - at)));
    EXPECT_BUFFERS_NEAR(m, l, 0.0);
    EXPECT_EQ(mono->follower[1].envelope, 0.5f);
    EXPECT_EQ(mono->auxLowPass[1].state, 0.25f);
    EXPECT_EQ(mono->highPass[1].s1, 0.0);
}

// Both channels against a sample-by-sample twin of the unit's stages: the
// follower, the auxiliary low-pass, the two curves, the 5 Hz high-pass and
// the network, each stepped on its own. The stereo path computes them in
// vector lanes and passes; it must give the same bits.
TEST(HeronModule, StereoPathMatchesTheStagesStepSampleBySample)
{
    const Positions positions = {0.2f, 0.7f, 0.45f, 0.9f, 0.1f};
    auto unit = MakeUnit(44100.0f, positions);
    // The twin is never run as a whole. It supplies the curves, filter states and networks that
    // the loop below steps by hand, so it needs the same settings. Band 2 differs between the
    // channels so that mixing up their networks would show.
    auto twin = MakeUnit(44100.0f, positions);
    unit->SetBandPosition(2, 1, 0.8f);
    unit->UpdateEQ(1);
    twin->SetBandPosition(2, 1, 0.8f);
    twin->UpdateEQ(1);

    // Noise with silent stretches (hold and release), and spikes beyond the
    // main curve's range (4) and, through the envelope-normalised copy, the
    // auxiliary curve's (1).
    std::vector<float> in[2] = {Noise(6000, 41, 0.8f), Noise(6000, 42, 0.3f)};
    // Samples 1400 to 2099 are the first silent stretch. The spikes are written after the zeros,
    // so some land inside a silence, such as the one at sample 1999, and hit the follower while it
    // is releasing.
    for (std::size_t n = 0; n < 6000; ++n)
    {
        if ((n / 700) % 3 == 2)
            in[0][n] = in[1][n] = 0.0f;
        if (n % 997 == 5)
            in[0][n] = 6.0f;
        if (n % 1409 == 9)
            in[1][n] = -60.0f;
    }
    std::vector<float> out[2] = {in[0], in[1]};
    ProcessStereo(*unit, out[0], out[1], 300);

    for (int c = 0; c < 2; ++c)
    {
        Module& m = *twin;
        HighPass64& h = m.highPass[c];
        std::vector<float> expected(in[c].size());
        for (std::size_t n = 0; n < in[c].size(); ++n)
        {
            const float x = in[c][n];
            const float e = m.follower[c].Process(std::fabs(x));
            // The floor of 0.1 avoids a division by zero in silence and caps the gain at 1.02. A
            // louder envelope lowers it: 0.5 gives 0.1 / 0.5 + 0.02 = 0.22.
            const float g = 0.1f / std::max(0.1f, e) + 0.02f;
            const float v = m.auxLowPass[c].Process(g * x);
            // The two curve values are added as floats and only then widened. Widening them first
            // would round differently and break the bit-exact match.
            const double u = double(m.mainCurve[c].GetValue(x) + m.auxCurve[c].GetValue(v));
            // The output needs the old s1, and the new s1 needs the old s2, so these three
            // statements cannot change places.
            const double y = h.b0 * u + h.s1;
            h.s1 = h.b1 * u - h.a1 * y + h.s2;
            h.s2 = h.b2 * u - h.a2 * y;
            // The high-pass result passes through float before it enters the network in double.
            // Leaving out that narrowing would change the last bits.
            expected[n] = float(m.network[c].ProcessSample(double(float(y))));
        }
        EXPECT_BUFFERS_NEAR(out[c], expected, 0.0) << "channel " << c;
        // Matching output is not enough: the follower must also end in the same state, or the next
        // block could drift apart.
        EXPECT_EQ(unit->follower[c].envelope, m.follower[c].envelope) << c;
        EXPECT_EQ(unit->follower[c].holdCount, m.follower[c].holdCount) << c;
    }
}

// Every instruction-set build of the stereo path this processor runs gives
// the same bits (the compiler must fuse no multiply-adds into the tube).
TEST(HeronModule, EveryStereoBuildGivesTheSameOutput)
{
    const Positions positions = {0.9f, 0.2f, 0.6f, 0.3f, 0.8f};
    std::vector<float> left = Noise(5000, 51, 1.2f), right = Noise(5000, 52, 0.4f);
    for (std::size_t n = 0; n < left.size(); n += 331)
        left[n] = 7.0f; // beyond the main curve
    std::vector<float> reference[2];
    for (QuellanTest::Cpu::Level level : QuellanTest::RunnableLevels())
    {
        // The level is forced before the unit is made, so setup and processing both run under it.
        const QuellanTest::Cpu::ForceLevel force(level);
        auto unit = MakeUnit(48000.0f, positions);
        std::vector<float> l = left, r = right;
        for (std::size_t at = 0; at < l.size(); at += 500)
        {
            float* ch[2] = {l.data() + at, r.data() + at};
            unit->Process(ch, int(std::min<std::size_t>(500, l.size() - at)));
        }
        // The baseline run only stores its output, and the other levels compare against it. It
        // therefore has to come first in the list of levels.
        if (level == QuellanTest::Cpu::Level::Baseline)
        {
            reference[0] = l;
            reference[1] = r;
            continue;
        }
        EXPECT_BUFFERS_NEAR(l, reference[0], 0.0) << QuellanTest::Cpu::Name(level);
        EXPECT_BUFFERS_NEAR(r, reference[1], 0.0) << QuellanTest::Cpu::Name(level);
    }
    EXPECT_TRUE(AllFinite(reference[0]));
}

// The fast kernel (the curves evaluated without their tables, the networks in
// blocks) follows the reference path within the tables' interpolation error
// and the networks' double rounding, a step or two of the output's last bit:
// at the chain's working rates, through a band change, blocks that are not
// whole multiples of the network's block, and its switch turned off and on
// between blocks.
TEST(HeronModule, FastKernelFollowsTheReferencePath)
{
    for (float rate : {44100.0f, 88200.0f, 96000.0f})
    {
        std::vector<float> left = Noise(60000, 61, 1.1f), right = Noise(60000, 62, 0.3f);
        for (std::size_t n = 0; n < left.size(); n += 997)
            left[n] = 6.0f;
        std::vector<float> out[2][2];
        for (bool fast : {false, true})
        {
            auto unit = MakeUnit(rate, {0.9f, 0.2f, 0.6f, 0.3f, 0.8f});
            std::vector<float> l = left, r = right;
            // The fixed seed gives both runs the same block sizes, so the band change at block 9
            // falls on the same sample in each.
            const auto sizes = RandomBlockSizes(l.size(), 512, 63);
            std::size_t at = 0;
            for (std::size_t i = 0; at < l.size(); ++i)
            {
                // In the fast run, blocks 5, 12, 19 and so on use the reference path, so state has
                // to pass between the two paths in both directions.
                const QuellanTest::Cpu::ForceFastKernels force(fast && i % 7 != 5);
                if (i == 9)
                {
                    unit->SetBandPosition(1, 0, 0.95f);
                    unit->UpdateEQ(0);
                }
                const int n = int(std::min(sizes[i % sizes.size()], l.size() - at));
                float* ch[2] = {l.data() + at, r.data() + at};
                unit->Process(ch, n);
                at += std::size_t(n);
            }
            out[fast][0] = l;
            out[fast][1] = r;
        }
        for (int c = 0; c < 2; ++c)
        {
            const float peak = Peak(out[0][c]);
            // The limit below scales with the peak, so a nearly silent output would make the
            // comparison meaningless.
            ASSERT_GT(peak, 0.05f) << rate;
            float worst = 0.0f;
            for (std::size_t n = 0; n < left.size(); ++n)
                worst = std::max(worst, std::fabs(out[1][c][n] - out[0][c][n]));
            EXPECT_LE(worst, 1e-6f * peak) << rate << " Hz, channel " << c;
        }
    }
}

TEST(HeronModule, TubeCurvesAndSilence)
{
    auto unit = MakeUnit(88200.0f);
    // The interpolated main curve is not exactly 0 at 0; beyond +-4 it holds
    // its end values.
    EXPECT_NE(unit->mainCurve[0].GetValue(0.0f), 0.0f);
    EXPECT_NEAR(unit->mainCurve[0].GetValue(0.0f), 0.0f, 1e-8f);
    // An input of 9 reads as the value at 4. The two ends are not symmetric: both sit about 0.036
    // above +4 and -4.
    EXPECT_NEAR(unit->mainCurve[0].GetValue(9.0f), 4.0358f, 1e-4f);
    EXPECT_NEAR(unit->mainCurve[0].GetValue(-9.0f), -3.9642f, 1e-4f);

    // The offset is removed by the high-pass: a long silence decays to 0.
    std::vector<float> l(88200, 0.0f), r = l;
    ProcessStereo(*unit, l, r);
    EXPECT_LT(Peak(l.data() + 80000, 8200), 1e-9f);

    // A count of zero or below must return before the pointers are touched, in the stereo and the
    // mono call alike, and must leave the filter state as it was.
    float* none[2] = {nullptr, nullptr};
    const double s1 = unit->highPass[0].s1;
    unit->Process(none, 0);
    unit->Process(static_cast<float*>(nullptr), -2);
    EXPECT_EQ(unit->highPass[0].s1, s1);
}

TEST(HeronModule, ResetReplacesNonFiniteKeptState)
{
    auto fresh = MakeUnit(48000.0f);
    auto unit = MakeUnit(48000.0f);
    unit->follower[0].envelope = std::numeric_limits<float>::quiet_NaN();
    unit->auxLowPass[1].state = std::numeric_limits<float>::infinity();
    unit->Reset();
    // The reference unit gets the same extra Reset, so the two differ only in the bad values
    // planted above. Equal output then shows that those values were replaced by ones that act like
    // a new unit's.
    fresh->Reset();
    std::vector<float> a = Noise(4800, 6, 0.9f), b = a, c = a, d = a;
    ProcessStereo(*unit, a, b);
    ProcessStereo(*fresh, c, d);
    EXPECT_BUFFERS_NEAR(a, c, 0.0);
    EXPECT_BUFFERS_NEAR(b, d, 0.0);

    // A finite envelope carries over a reset.
    unit->follower[0].envelope = 0.3f;
    unit->Reset();
    EXPECT_EQ(unit->follower[0].envelope, 0.3f);
}

TEST(HeronModule, BlockSizeInvariance)
{
    const QuellanTest::Stereo in(Noise(20000, 31, 1.5f), Noise(20000, 32, 0.3f));
    // The helper is given a way to make units, not a finished one, because state left over from
    // one run would spoil a comparison with the next.
    QuellanTest::ExpectBlockSizeInvariant(
        in, 512, 9, [] { return MakeUnit(88200.0f); },
        [](Module& unit, float** ch, int n) { unit.Process(ch, n); });
}

TEST(HeronModule, ProcessUpdatesAndResetDoNotAllocate)
{
    auto unit = MakeUnit(96000.0f);
    std::vector<float> l = Noise(512, 1, 0.9f), r = l;
    float* ch[2] = {l.data(), r.data()};
    EXPECT_NO_ALLOCATION(unit->Process(ch, 512));
    EXPECT_NO_ALLOCATION(unit->Process(l.data(), 512));
    EXPECT_NO_ALLOCATION(unit->UpdateEQ(0));
    // The unit was made for 96 kHz, so this is a real change of rate and not a repeated setting.
    EXPECT_NO_ALLOCATION(unit->SetSampleRate(88200.0f));
    EXPECT_NO_ALLOCATION(unit->Reset());
    // The fast kernel rebuilds its block form after a band change, in place.
    const QuellanTest::Cpu::ForceFastKernels fast(true);
    unit->SetBandPosition(0, 0, 0.7f);
    unit->UpdateEQ(0);
    EXPECT_NO_ALLOCATION(unit->Process(ch, 512));
}

TEST(HeronModule, StableAtEveryRateOnHardSignals)
{
    const Positions extremes = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
    {
        for (const std::vector<float>& signal : HardSignals(16384))
        {
            // A new unit for each signal keeps the state left by one hard signal from affecting
            // the next.
            auto unit = MakeUnit(rate, extremes);
            std::vector<float> l = signal, r = signal;
            ProcessStereo(*unit, l, r);
            EXPECT_TRUE(AllFinite(l)) << rate;
            EXPECT_LE(Peak(l), 40.0f) << rate; // well within +-20 dB boosts of a full-scale input
        }
    }
}

TEST(HeronModule, GoldenCapture)
{
    // The chain's default band gains at 48 kHz on a loud signal with noise:
    // every 600th output sample of both channels.
    auto unit = MakeUnit(48000.0f, {0.44305316f, 0.45886695f, 0.47480097f, 0.47480097f, 0.44305316f});
    std::vector<float> l = Sine(9600, 110.0, 48000.0, 0.9), r = Sine(9600, 2500.0, 48000.0, 0.6);
    AddOppositeNoise(l, r, 78, 0.2f);
    ProcessStereo(*unit, l, r);
    std::vector<float> capture = EveryNth(l, r, 600);
    // These values belong to exactly this input: changing a frequency, an amplitude, the noise
    // arguments 78 and 0.2, the band positions or the spacing of 600 makes them invalid. The
    // channels carry different sines, so swapped channels would show too.
    const std::vector<float> golden = {
        0.721531391f, 0.560073376f, -1.18741071f, 0.158970848f, 0.923021853f, -0.87368995f,
        -0.0569954142f, -0.0107743619f, -0.548219323f, 0.594416797f, 1.04717743f, -0.0795504525f,
        -0.70477581f, -0.731539488f, -0.00148889085f, 0.100127719f, 0.829876363f, 0.501674116f,
        -0.855430722f, -0.144141808f, 0.790967107f, -0.725501478f, -0.223593622f, 0.163925231f,
        -0.597192585f, 0.646208465f, 1.02862823f, -0.0616487004f, -0.878976166f, -0.559156835f,
    };
    ExpectGolden("Heron", capture, golden, 1e-5);
}
