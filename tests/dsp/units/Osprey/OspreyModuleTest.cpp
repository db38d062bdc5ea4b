/*
 * Drives the Osprey unit as its surrounding chain would and checks the gain table, the rail
 * clipper, the timing networks, the meters and the unit's state. Most tests take a ready unit from
 * MakeChainUnit and send whole signals through ProcessStereo, which cuts them into blocks for
 * ChainStep, where the gains are applied around the in-place core. The core changes the unit's
 * public state, so the tests read capacitor voltage, tube gain and meter straight after a run, and
 * the order of runs on one unit matters. Tests of the mono form repeat the gain steps by hand or
 * leave them out on both sides of a comparison.
 */
#include <units/Osprey/OspreyModule.h>
#include <units/Osprey/OspreyVariumTable.h>

#include <support/AllocationCounter.h>
#include <support/Golden.h>
#include <support/SignalTools.h>

#include "../UnitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Orv::Dax::FX::Sable::Osprey;
using namespace QuellanTest;

namespace
{
constexpr float kRestGain = 1.0026368f; // +0.02287238 dB at the grid bias

// The chain's set-up: time constant 0, input -3 dB, output -5.7 dB,
// threshold 3.6.
std::unique_ptr<Module> MakeChainUnit(float rate, int timeConstant = 0)
{
    // The time constant is written before the two setters because they read it when they load a
    // network. The rate follows later, yet the finished unit holds rate-dependent coefficients, so
    // the calls after the setters must stay in the helper.
    auto unit = std::make_unique<Module>();
    unit->Initialize();
    unit->timeConstantL = unit->timeConstantR = timeConstant;
    unit->SetKMethodL();
    unit->SetKMethodR();
    // With -3 dB the factor is 3.16 x 0.708 = 2.237, so an input of 0.132 reaches the stage as
    // 0.295, the edge of the dead zone.
    unit->inputGainL = unit->inputGainR = 3.16f * std::pow(10.0f, -3.0f / 20.0f);
    // -5.7 dB is 10^(-5.7 / 20) = 0.5188, applied on top of the trim the unit already holds for
    // that side.
    unit->outputGainL = unit->outputTrimL * 0.5188f;
    unit->outputGainR = unit->outputTrimR * 0.5188f;
    unit->sideChainGainL = unit->sideChainGainR = unit->thresholdScale * (0.1f * 3.6f);
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(512);
    unit->Reset();
    return unit;
}

// The chain's stereo step around the unit: input gains, the core, output gains.
void ChainStep(Module& unit, float** ch, int n)
{
    // The core doesn't apply these gains itself. A test that calls ProcessCore directly has to
    // scale its input and output too if it wants to compare with this path.
    for (int i = 0; i < n; ++i)
    {
        ch[0][i] *= unit.inputGainL;
        ch[1][i] *= unit.inputGainR;
    }
    unit.ProcessCore(ch, n);
    for (int i = 0; i < n; ++i)
    {
        ch[0][i] *= unit.outputGainL;
        ch[1][i] *= unit.outputGainR;
    }
}

// Overwrites both vectors with the output. The length comes from l alone, so r must be at least as
// long. The last block takes what is left: 44100 samples in blocks of 256 give 172 full blocks and
// one of 68.
void ProcessStereo(Module& unit, std::vector<float>& l, std::vector<float>& r, std::size_t block = 256)
{
    for (std::size_t at = 0; at < l.size(); at += block)
    {
        float* ch[2] = {l.data() + at, r.data() + at};
        ChainStep(unit, ch, int(std::min(block, l.size() - at)));
    }
}
} // namespace

TEST(OspreyVariumTable, GivenRowsExactAndRisingThroughout)
{
    const float every50th[21] = {-20.45909f, -16.70392f, -14.31738f, -12.22098f, -10.55186f, -8.713875f,
                                 -7.1727f,   -5.986485f, -4.982052f, -4.08534f,  -2.877046f, -1.523071f,
                                 0.02287238f, 1.426273f, 2.71746f,   3.97585f,   4.765714f,  5.137393f,
                                 5.632628f,  6.157182f,  6.402119f};
    // The given rows sit at every 50th entry and are compared exactly. Row 20 reads entry 1000, so
    // the table needs at least 1001 entries; row 12, entry 600, is the gain at rest.
    for (int row = 0; row < 21; ++row)
        EXPECT_EQ(scVariumTable[row * 50], every50th[row]) << "entry " << row * 50;
    // A strict rise also rules out flat stretches. The assertion ends the test at the first bad
    // pair instead of reporting each one.
    for (int k = 0; k + 1 < scVariumTableSize; ++k)
        ASSERT_LT(scVariumTable[k], scVariumTable[k + 1]) << "entry " << k;
    // No overshoot: every entry lies between the rows around it.
    for (int k = 0; k < scVariumTableSize; ++k)
    {
        // Integer division finds the given row at or below k: entry 137 lies between rows 100 and
        // 150. The upper row is capped at the last entry, so the end of the table doesn't read
        // past it.
        const int below = k / 50 * 50;
        const int above = std::min(below + 50, scVariumTableSize - 1);
        EXPECT_GE(scVariumTable[k], scVariumTable[below]);
        EXPECT_LE(scVariumTable[k], scVariumTable[above]);
    }
}

// Recomputes the trapezoidal-rule coefficients in double precision and compares the unit's float
// values with them.
TEST(OspreyModule, OneStateNetworkConstants)
{
    struct Case
    {
        int timeConstant;
        float rate, a, c;
    };
    // The pole a sets the decay time -1/a: about 0.104 s, 0.3 s, 0.88 s and 1.76 s for positions 0
    // to 3. Position 0 appears at two rates to show that a and c stay put while the derived values
    // move.
    const Case cases[] = {
        {0, 44100.0f, -9.625669f, 500000.0f},
        {0, 88200.0f, -9.625669f, 500000.0f},
        {1, 48000.0f, -3.3365574f, 500000.0f},
        {2, 96000.0f, -1.1363636f, 250000.0f},
        {3, 44100.0f, -0.5681818f, 125000.0f},
    };
    for (const Case& c : cases)
    {
        auto unit = MakeChainUnit(c.rate, c.timeConstant);
        // At 44.1 kHz with a = -9.625669, h = 1 / 88209.63 = 1.13366e-5. Then c x h = 5.6683,
        // which is Cd, and K = -150 - 5.6683 = -155.6683.
        const double h = 1.0 / (2.0 * double(c.rate) - double(c.a));
        // This tolerance scales with the expected value because c x h shrinks with higher rates
        // and smaller c; a fixed one would be looser for the later cases.
        EXPECT_NEAR(unit->oneStateL.Cd[0], c.c * h, 1e-5 * c.c * h) << c.timeConstant << " @ " << c.rate;
        EXPECT_NEAR(unit->oneStateL.Ad[0], (2.0 * c.rate + c.a) * h, 1e-6);
        EXPECT_NEAR(unit->oneStateL.K[0], -150.0 - c.c * h, 1e-3);
        EXPECT_EQ(unit->oneStateR.K[0], unit->oneStateL.K[0]);
    }
    // The values at 44.1 kHz, as constants.
    auto unit = MakeChainUnit(44100.0f);
    EXPECT_NEAR(unit->oneStateL.Cd[0], 5.6683159f, 1e-5f);
    EXPECT_NEAR(unit->oneStateL.Ad[0], 0.99978179f, 1e-7f);
    EXPECT_NEAR(unit->oneStateL.K[0], -155.66832f, 1e-3f);
    EXPECT_NEAR(MakeChainUnit(88200.0f)->oneStateL.K[0], -152.834f, 1e-3f);
}

TEST(OspreyModule, TimeConstantsFourAndFiveLeaveTheOneStateNetworkAlone)
{
    auto unit = MakeChainUnit(44100.0f, 1);
    const float k = unit->oneStateL.K[0];
    // These positions have no one-state constants to load, so the setter must keep those of
    // position 1 exactly. 9 stands for a value beyond the positions in use.
    for (int position : {4, 5, 9})
    {
        unit->timeConstantL = position;
        unit->SetKMethodL();
        EXPECT_EQ(unit->oneStateL.K[0], k) << position;
        EXPECT_EQ(unit->oneStateL.A[0], -3.3365574f) << position;
    }
    // Shows that the setter does act on a one-state position, so the equalities above can't come
    // from a call that never changes anything. K moves too, without a new call to SetSampleRate.
    unit->timeConstantL = 3;
    unit->SetKMethodL();
    EXPECT_EQ(unit->oneStateL.A[0], -0.5681818f);
    EXPECT_NE(unit->oneStateL.K[0], k);
}

TEST(OspreyModule, RailClipperKneesAndRails)
{
    // With rails at 200 the upper knee runs from 184 to 216 and the lower from -178 to -222. Each
    // is a parabola a x^2 + b x + c: at 184 it gives -529 + 1242 - 529 = 184, and at 216 it gives
    // -729 + 1458 - 529 = 200.
    const RailClipper clip(200.0f);
    EXPECT_FLOAT_EQ(clip.upperA, -0.015625f);
    EXPECT_FLOAT_EQ(clip.upperB, 6.75f);
    EXPECT_FLOAT_EQ(clip.upperC, -529.0f);
    EXPECT_FLOAT_EQ(clip.lowerA, 0.011363637f);
    EXPECT_FLOAT_EQ(clip.lowerB, 5.0454545f);
    EXPECT_FLOAT_EQ(clip.lowerC, 360.04547f);

    struct Case
    {
        float in, out, tol;
    };
    // A zero tolerance marks inputs outside the knees, which must pass unchanged or land exactly
    // on a rail. The knee points get 1e-3 because the polynomial cancels float terms above 1000.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},      {150.0f, 150.0f, 0.0f},   {-170.0f, -170.0f, 0.0f},
        {184.0f, 184.0f, 1e-3f}, {-178.0f, -178.0f, 1e-3f}, // knees join the line
        {216.0f, 200.0f, 1e-3f}, {-222.0f, -200.0f, 1e-3f}, // and the rails
        {200.0f, 200.0f - 16.0f * 16.0f / 64.0f, 1e-3f},    // x - (x - tp)^2 / (4 (R - tp))
        {1e9f, 200.0f, 0.0f},    {-1e9f, -200.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(clip.Process(c.in), c.out, c.tol) << c.in;
    // Continuous with a continuous slope: no step across the knee ends.
    for (float edge : {184.0f, 216.0f, -178.0f, -222.0f})
        EXPECT_NEAR(clip.Process(edge + 0.01f) - clip.Process(edge - 0.01f),
                    edge == 184.0f || edge == -178.0f ? 0.02f : 0.0f, 1e-3f)
            << edge;
}

TEST(OspreyModule, SilenceSettlesAtTheRestGain)
{
    auto unit = MakeChainUnit(88200.0f);
    // One second of silence: long enough for the meter to pass nine tenths of its target, since 1
    // - exp(-1 / 0.35) is about 0.94 for a one-pole rise, but too short to reach it.
    std::vector<float> l(88200, 0.0f), r = l;
    ProcessStereo(*unit, l, r);
    EXPECT_FLOAT_EQ(unit->tubeGainL, kRestGain);
    EXPECT_FLOAT_EQ(unit->tubeGainR, kRestGain);
    EXPECT_EQ(unit->oneStateL.x[0], 0.0f);
    // The meters rise from 0 towards it with the 350 ms attack.
    EXPECT_GT(unit->GetSmoothedGainL(), 0.9f * kRestGain);
    EXPECT_LT(unit->GetSmoothedGainL(), kRestGain);
    // The shaper's small offset at 0 decays through the high-pass.
    EXPECT_LT(Peak(l.data() + 80000, 8200), 1e-8f);
}

TEST(OspreyModule, DeadZoneAndGainReduction)
{
    // The side chain passes nothing while |stage output x side-chain gain|
    // stays below 0.34; with the chain's threshold 3.6 that is 0.295 at the
    // stage, about 0.132 at the unit's input before its input gain.
    struct Case
    {
        double amplitude;
        bool limits;
    };
    // After the input gain of 2.237 the amplitudes are 0.27, 1.12 and 2.24 at the stage, so just
    // the first stays under the 0.295 edge.
    for (const Case& c : {Case{0.12, false}, Case{0.5, true}, Case{1.0, true}})
    {
        auto unit = MakeChainUnit(88200.0f);
        std::vector<float> l = Sine(44100, 200.0, 88200.0, c.amplitude), r = l;
        ProcessStereo(*unit, l, r);
        if (c.limits)
        {
            EXPECT_GT(unit->oneStateL.x[0], 0.5f) << c.amplitude;
            EXPECT_LT(unit->tubeGainL, 0.9f * kRestGain) << c.amplitude;
            EXPECT_LT(unit->GetSmoothedGainL(), kRestGain) << c.amplitude;
        }
        else
        {
            // Exact zero, not merely small: below the threshold no charge may reach the capacitor
            // at all.
            EXPECT_EQ(unit->oneStateL.x[0], 0.0f) << c.amplitude;
            EXPECT_FLOAT_EQ(unit->tubeGainL, kRestGain) << c.amplitude;
        }
        EXPECT_TRUE(AllFinite(l));
    }
}

TEST(OspreyModule, ReleaseOfTimeConstantZero)
{
    // The control voltage decays with -1/A = 0.104 s once the diode is off.
    auto unit = MakeChainUnit(48000.0f);
    std::vector<float> l = Sine(24000, 200.0, 48000.0, 1.0), r = l;
    ProcessStereo(*unit, l, r);
    // 50 ms of silence lets the diode turn off before the starting voltage is read. Measured from
    // the end of the tone, the ratio could still include some charging.
    std::vector<float> quiet(2400, 0.0f), quietR = quiet;
    ProcessStereo(*unit, quiet, quietR);
    const float start = unit->oneStateL.x[0];
    ASSERT_GT(start, 0.5f);
    // 4992 / 48000 = 0.104 s, one decay time, so the voltage should fall to about 0.368 of its
    // start.
    std::vector<float> tau(4992, 0.0f), tauR = tau; // 0.104 s
    ProcessStereo(*unit, tau, tauR);
    EXPECT_NEAR(unit->oneStateL.x[0] / start, std::exp(-1.0f), 0.02f);
}

TEST(OspreyModule, LinkedChannelsAndMonoForm)
{
    auto unit = MakeChainUnit(96000.0f);
    std::vector<float> l = Sine(48000, 300.0, 96000.0, 1.0), r(48000, 0.0f);
    ProcessStereo(*unit, l, r);
    // The right network holds no voltage, yet the right gain falls with the left one: a single
    // loud side turns both down equally.
    EXPECT_EQ(unit->oneStateR.x[0], 0.0f) << "the right side chain saw nothing";
    EXPECT_LT(unit->tubeGainR, 0.9f * kRestGain);
    EXPECT_EQ(unit->tubeGainR, unit->tubeGainL);

    // Mono equals the stereo left channel fed the same signal on both sides,
    // and leaves every right-hand member as it was.
    auto stereo = MakeChainUnit(96000.0f);
    auto mono = MakeChainUnit(96000.0f);
    // Marker values that the unit wouldn't reach by itself here. If the mono path wrote to the
    // right side, the checks at the end would find them changed.
    mono->tubeGainR = 0.5f;
    mono->smoothedGainR.store(0.25f);
    std::vector<float> a = Noise(19200, 4, 0.9f), b = a, m = a;
    ProcessStereo(*stereo, a, b);
    // 19200 is exactly 75 blocks of 256, so the fixed inner loops never run past the end; another
    // length would need a shorter last block.
    for (std::size_t at = 0; at < m.size(); at += 256)
    {
        float* block = m.data() + at;
        for (int i = 0; i < 256; ++i)
            block[i] *= mono->inputGainL;
        mono->ProcessCore(block, 256);
        for (int i = 0; i < 256; ++i)
            block[i] *= mono->outputGainL;
    }
    // Zero tolerance: the mono path must give the same samples as the stereo path, not just close
    // ones.
    EXPECT_BUFFERS_NEAR(m, a, 0.0);
    EXPECT_EQ(mono->tubeGainR, 0.5f);
    EXPECT_EQ(mono->GetSmoothedGainR(), 0.25f);
    EXPECT_EQ(mono->oneStateR.x[0], 0.0f);
    EXPECT_EQ(mono->highPassR.state, 0.0f);
}

TEST(OspreyModule, EveryTimingNetworkLimitsAndReleases)
{
    // Covers positions 4 and 5 too, which don't use the one-state network. After one second of
    // silence the gain need only have risen, because the slow positions are far from recovered:
    // position 3 alone decays over 1.76 s.
    for (int position = 0; position <= 5; ++position)
    {
        auto unit = MakeChainUnit(88200.0f, position);
        std::vector<float> l = Sine(44100, 150.0, 88200.0, 1.0), r = l;
        ProcessStereo(*unit, l, r);
        const float limited = unit->tubeGainL;
        EXPECT_LT(limited, 0.9f * kRestGain) << position;
        std::vector<float> quiet(88200, 0.0f), quietR = quiet;
        ProcessStereo(*unit, quiet, quietR);
        EXPECT_GT(unit->tubeGainL, limited) << position;
        EXPECT_TRUE(AllFinite(l) && AllFinite(quiet)) << position;
    }
}

TEST(OspreyModule, ResetKeepsGainsAndReplacesNonFiniteOnes)
{
    auto unit = MakeChainUnit(48000.0f);
    std::vector<float> l = Sine(24000, 200.0, 48000.0, 1.0), r = l;
    ProcessStereo(*unit, l, r);
    const float gain = unit->tubeGainL;
    const float meter = unit->GetSmoothedGainL();
    // Clears the network's voltage but carries finite gain and meter values over, so they are not
    // back at their starting values afterwards.
    unit->Reset();
    EXPECT_EQ(unit->tubeGainL, gain);
    EXPECT_EQ(unit->GetSmoothedGainL(), meter);
    EXPECT_EQ(unit->oneStateL.x[0], 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bad values are spread over both sides and over NaN and infinity. Gains must come back as
    // 1, which passes signal, while the meter's envelope and published value come back as 0.
    unit->tubeGainL = nan;
    unit->tubeGainR = std::numeric_limits<float>::infinity();
    unit->gainMeterL.envelope = nan;
    unit->smoothedGainR.store(nan);
    unit->Reset();
    EXPECT_EQ(unit->tubeGainL, 1.0f);
    EXPECT_EQ(unit->tubeGainR, 1.0f);
    EXPECT_EQ(unit->gainMeterL.envelope, 0.0f);
    EXPECT_EQ(unit->GetSmoothedGainR(), 0.0f);
    // Runs signal after the repair, since a NaN left in some other state would spread into the
    // output here.
    l = Noise(4800, 2, 0.9f);
    r = l;
    ProcessStereo(*unit, l, r);
    EXPECT_TRUE(AllFinite(l) && AllFinite(r));
}

TEST(OspreyModule, ZeroLengthBlocksChangeNothing)
{
    auto unit = MakeChainUnit(48000.0f);
    unit->tubeGainL = 0.7f;
    // Null pointers make any access to samples fail at once, so the core has to test the length
    // before it touches the channels.
    float* none[2] = {nullptr, nullptr};
    unit->ProcessCore(none, 0);
    // The cast selects the mono overload; a bare nullptr would fit float* and float** equally well
    // and not compile. A negative length must count as empty too.
    unit->ProcessCore(static_cast<float*>(nullptr), -1);
    EXPECT_EQ(unit->tubeGainL, 0.7f);
    EXPECT_EQ(unit->GetSmoothedGainL(), 0.0f);
}

TEST(OspreyModule, BlockSizeInvariance)
{
    // The two sides differ in seed and level, so the linked networks get unequal input.
    const QuellanTest::Stereo in(Noise(20000, 21, 0.9f), Noise(20000, 22, 0.4f));
    // The unit comes from a factory because state carries over between blocks: runs can be
    // compared only if they start from equal units. 512 is also the buffer size MakeChainUnit
    // sets.
    QuellanTest::ExpectBlockSizeInvariant(
        in, 512, 8, [] { return MakeChainUnit(88200.0f); },
        ChainStep);
}

TEST(OspreyModule, ProcessResetAndSettersDoNotAllocate)
{
    auto unit = MakeChainUnit(96000.0f);
    std::vector<float> l = Noise(512, 1, 0.9f), r = l;
    float* ch[2] = {l.data(), r.data()};
    EXPECT_NO_ALLOCATION(unit->ProcessCore(ch, 512));
    EXPECT_NO_ALLOCATION(unit->ProcessCore(l.data(), 512));
    EXPECT_NO_ALLOCATION(unit->Reset());
    // Differs from the 96 kHz the unit was built with, so the call can't count as a repeat of the
    // current rate.
    EXPECT_NO_ALLOCATION(unit->SetSampleRate(88200.0f));
    EXPECT_NO_ALLOCATION(unit->SetKMethodL());
}

TEST(OspreyModule, StableAtEveryRateOnHardSignals)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
    {
        std::vector<std::vector<float>> signals = HardSignals(16384);
        // The reference stays valid only while nothing more is appended to signals, because growth
        // may move the elements. The signal is a square wave of 64 samples per period at a million
        // times full scale.
        std::vector<float>& huge = signals.emplace_back(16384);
        for (std::size_t n = 0; n < huge.size(); ++n)
            huge[n] = (n / 32) % 2 ? 1e6f : -1e6f;
        for (const std::vector<float>& signal : signals)
        {
            // A new unit for each signal keeps the charge left by one from hiding or causing
            // trouble in the next.
            auto unit = MakeChainUnit(rate);
            std::vector<float> l = signal, r = signal;
            ProcessStereo(*unit, l, r);
            EXPECT_TRUE(AllFinite(l)) << rate;
            EXPECT_TRUE(AllFinite(r)) << rate;
            // The rail clipper bounds the core at 200 V before the output gain.
            EXPECT_LE(Peak(l), 2.0f * 200.0f * unit->outputGainL) << rate;
        }
    }
}

TEST(OspreyModule, GoldenCapture)
{
    // A loud programme-like signal through the chain's settings at 48 kHz:
    // every 600th output sample of both channels, then the gain and meter.
    auto unit = MakeChainUnit(48000.0f);
    std::vector<float> l = Sine(9600, 150.0, 48000.0, 0.8), r = Sine(9600, 230.0, 48000.0, 0.5);
    AddOppositeNoise(l, r, 77, 0.1f);
    ProcessStereo(*unit, l, r);
    std::vector<float> capture = EveryNth(l, r, 600);
    // The order must match the end of the golden list: 30 output samples, then the gain, then the
    // meter.
    capture.push_back(unit->tubeGainL);
    capture.push_back(unit->GetSmoothedGainL());
    const std::vector<float> golden = {
        -0.130872756f, -0.128405139f, -0.221067399f, -0.165577725f, -0.171722636f, -0.120144375f,
        -0.0305483695f, 0.00703765173f, 0.167275742f, 0.0885334611f, 0.218546763f, 0.165462375f,
        0.180394977f, 0.117939562f, 0.0155923283f, 0.00701906532f, -0.16211243f, -0.0934893042f,
        -0.220082909f, -0.164719403f, -0.178535089f, -0.115020186f, -0.0120723872f, -0.0104747508f,
        0.157699928f, 0.0991360173f, 0.234964952f, 0.155160651f, 0.153820321f, 0.141528919f,
        0.286366075f, 0.206388831f,
    };
    ExpectGolden("Osprey", capture, golden, 1e-5);
}

TEST(OspreyModule, IndexedNetworksMatchTheSolversStepToTheBit)
{
    // Seeded noise in bursts and gaps, so that the side chain rests, idles,
    // limits and releases, at every one-state time constant and several rates.
    struct Case
    {
        float rate;
        int timeConstant;
        float level;
        float startGainL, startGainR; // as a previous block may leave them
    };
    const Case cases[] = {
        {44100.0f, 0, 0.9f, 1.0f, 1.0f},  {48000.0f, 1, 0.5f, 1.0f, 1.0f},  {88200.0f, 2, 2.0f, 1.0f, 1.0f},
        {96000.0f, 3, 0.2f, 1.0f, 1.0f},  {192000.0f, 0, 0.9f, 1.0f, 1.0f}, {88200.0f, 0, 50.0f, 1.0f, 1.0f},
        {44100.0f, 0, 0.02f, 1.0f, 1.0f}, // never leaves the dead zone
        {48000.0f, 0, 1e4f, 1.0f, 1.0f},  // output stage on its rails
        // A gain far below what the network at rest gives rises at once on
        // the first sample, past any bound taken from the gain before it.
        {44100.0f, 0, 0.1f, 0.05f, 0.05f}, {88200.0f, 1, 0.3f, 0.2f, 0.6f},
    };
    for (const Case& c : cases)
    {
        // The envelope is 0 up to sample 1999, 1 up to 2999, then switches every 3000 samples
        // between 0.05 and 1. At 48 kHz each stretch lasts 62.5 ms, so the networks charge and
        // release several times.
        const std::size_t n = 24000;
        std::vector<float> l = Noise(n, 31, c.level), r = Noise(n, 32, c.level);
        const std::vector<float> tone = Sine(n, 180.0, c.rate, c.level);
        for (std::size_t k = 0; k < n; ++k)
        {
            // A silent lead-in first: the networks at rest.
            const float envelope = k < 2000 ? 0.0f : (k / 3000) % 2 ? 0.05f : 1.0f;
            l[k] = envelope * (l[k] + tone[k]);
            // Halved noise and an inverted tone keep the right side from mirroring the left, so
            // mixing up the two networks would show.
            r[k] = envelope * (0.5f * r[k] - tone[k]);
        }
        auto indexed = MakeChainUnit(c.rate, c.timeConstant);
        auto plain = MakeChainUnit(c.rate, c.timeConstant);
        // The sole difference between the two units: this one takes the solver's own step, which
        // serves as the reference.
        plain->indexedNetworks = false;
        for (Module* unit : {indexed.get(), plain.get()})
        {
            unit->tubeGainL = c.startGainL;
            unit->tubeGainR = c.startGainR;
        }
        std::vector<float> fastL = l, fastR = r, slowL = l, slowR = r;
        // 173 doesn't divide 24000, so block edges fall at shifting places in the bursts and the
        // last block has just 126 samples.
        ProcessStereo(*indexed, fastL, fastR, 173);
        ProcessStereo(*plain, slowL, slowR, 173);
        const std::string what = std::to_string(c.rate) + " Hz, position " + std::to_string(c.timeConstant);
        EXPECT_BUFFERS_NEAR(fastL, slowL, 0.0) << what;
        EXPECT_BUFFERS_NEAR(fastR, slowR, 0.0) << what;
        EXPECT_EQ(indexed->tubeGainL, plain->tubeGainL) << what;
        EXPECT_EQ(indexed->tubeGainR, plain->tubeGainR) << what;
        EXPECT_EQ(indexed->GetSmoothedGainR(), plain->GetSmoothedGainR()) << what;
        // Pointers to members let one loop body check both sides. The state is compared as well as
        // the output, because a difference in it might reach the samples only in a later block.
        for (auto side : {&Module::oneStateL, &Module::oneStateR})
        {
            const Module::OneState& a = (*indexed).*side;
            const Module::OneState& b = (*plain).*side;
            EXPECT_EQ(a.x[0], b.x[0]) << what;
            EXPECT_EQ(a.iPrev[0], b.iPrev[0]) << what;
            EXPECT_EQ(a.uPrev[0], b.uPrev[0]) << what;
            EXPECT_EQ(a.v[0], b.v[0]) << what;
        }

        // The mono form, left side only.
        auto monoIndexed = MakeChainUnit(c.rate, c.timeConstant);
        auto monoPlain = MakeChainUnit(c.rate, c.timeConstant);
        monoPlain->indexedNetworks = false;
        monoIndexed->tubeGainL = monoPlain->tubeGainL = c.startGainL;
        // The core is called here without the chain's gains. That is fine for this comparison
        // because both units get the same raw input.
        std::vector<float> monoFast = l, monoSlow = l;
        for (std::size_t at = 0; at < n; at += 256)
        {
            // The type is named because 256 and n - at have different types. The last block holds
            // 24000 - 93 x 256 = 192 frames.
            const int frames = int(std::min<std::size_t>(256, n - at));
            monoIndexed->ProcessCore(monoFast.data() + at, frames);
            monoPlain->ProcessCore(monoSlow.data() + at, frames);
        }
        EXPECT_BUFFERS_NEAR(monoFast, monoSlow, 0.0) << what;
        EXPECT_EQ(monoIndexed->oneStateL.x[0], monoPlain->oneStateL.x[0]) << what;
        EXPECT_EQ(monoIndexed->tubeGainL, monoPlain->tubeGainL) << what;
    }
}
