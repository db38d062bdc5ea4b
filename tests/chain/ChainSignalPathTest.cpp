#include "ChainTestSupport.h"

#include <chain/ChainKernels.h>

#include <support/AllocationCounter.h>
#include <support/CpuLevels.h>
#include <FactoryStyles.h>
#include <support/SignalTools.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace ChainTest;

TEST(ChainSoftClipper, KneesAndLimits)
{
    const Chain::SoftClipper clipper;
    struct Case
    {
        float in;
        float out;
    };
    const Case cases[] = {
        {0.5f, 0.5f},          {-0.5f, -0.5f},        {0.98f, 0.98f},   {1.005f, 0.9993745f},
        {-1.005f, -0.9993745f}, {1.2f, 1.0f},          {-1.2f, -1.0f},   {1.01f, 1.0f},
        {100.0f, 1.0f},         {-100.0f, -1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(clipper.Process(c.in), c.out, 2e-7f) << c.in;

    // The knees join the straight line and the limits without a step, and
    // the curve never falls as its input rises.
    float previous = clipper.Process(-1.1f);
    for (float v = -1.1f; v <= 1.1f; v += 1e-4f)
    {
        const float y = clipper.Process(v);
        EXPECT_GE(y, previous - 1e-6f) << v;
        EXPECT_LE(std::fabs(y - previous), 2.5e-4f) << v;
        previous = y;
    }
}

// The block form must give what the per-sample form gives, bit for bit, on
// every float around the knees and at the edges of each range.
TEST(ChainSoftClipper, BlockFormEqualsPerSampleForm)
{
    const Chain::SoftClipper clipper;
    std::vector<float> in;
    for (const float from : {-1.05f, 0.97f})
        for (float v = from; v <= from + 0.08f; v = std::nextafter(v, 2.0f))
            in.push_back(v);
    for (float v : {0.99f, -0.99f, 1.01f, -1.01f, 0.0f, -0.0f, 3e38f, -3e38f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        in.push_back(v);
    while (in.size() % 4 != 0)
        in.push_back(0.5f);
    std::vector<float> block = in;
    clipper.ProcessBlock(block.data(), int(block.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const float want = clipper.Process(in[i]);
        ASSERT_EQ(std::memcmp(&block[i], &want, sizeof want), 0) << in[i] << " gave " << block[i] << ", not " << want;
    }

    // The chain's pass that scales and clips at once gives Process(x g), also
    // on a tail shorter than a register.
    in.push_back(0.995f);
    for (const float g : {1.0f, 0.99f, 1.0120f, -1.0f})
    {
        block = in;
        Chain::Kernels::ScaleSoftClipBlock(clipper, block.data(), int(block.size()), g);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            const float want = clipper.Process(in[i] * g);
            ASSERT_EQ(std::memcmp(&block[i], &want, sizeof want), 0)
                << in[i] << " times " << g << " gave " << block[i] << ", not " << want;
        }
    }
}

// Under the fast kernels the bass push sections and the shaper's DC blocker
// run two samples a step in double. Against the same float coefficients
// evaluated exactly, they are no farther off than the float steps they
// replace; the state between blocks is the float steps' own, so the switch
// may change at any block, of any length.
TEST(ChainBassPushAndShaper, TwoSampleStepsFollowTheFloatSteps)
{
#if defined(__x86_64__)
    if (!QuellanTest::Cpu::Has(QuellanTest::Cpu::Level::Avx2))
        GTEST_SKIP() << "no two-sample steps on this processor";
    namespace K = Chain::Kernels;
    for (const float rate : {44100.0f, 88200.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        Orv::Dax::TK::Filter::FilterOrder2 sections[4];
        float b[3], a[2];
        Orv::Dax::TK::Filter::MakeRBJPeaking(b, a, 1.0f, -0.5f, 35.0f, 0.7f, rate);
        sections[0].SetCoeffsZ(b, a);
        sections[1].SetCoeffsZ(b, a);
        Orv::Dax::TK::Filter::MakeRBJPeaking(b, a, 1.0f, 0.5f, 40.0f, 0.7f, rate);
        sections[2].SetCoeffsZ(b, a);
        sections[3].SetCoeffsZ(b, a);
        Chain::DCBlocker blockers[2];
        const float c = 2.0f * rate, w = 2.0f * float(M_PI);
        for (auto& dc : blockers)
        {
            dc.b0 = c / (c + w);
            dc.b1 = -c / (c + w);
            dc.a1 = (w - c) / (c + w);
        }
        constexpr float kGain = 0.93f, kCurve = 0.05f;

        const std::size_t n = 30000;
        std::vector<float> in[2] = {QuellanTest::Noise(n, 81, 0.4f), QuellanTest::Noise(n, 82, 0.4f)};
        for (std::size_t i = 0; i < n; ++i)
            in[1][i] += 0.3f * float(std::sin(2.0 * M_PI * 30.0 * double(i) / double(rate)));

        // The exact filters on the float coefficients.
        std::vector<double> exact[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            long double z[2][2] = {}, s = 0.0L;
            for (std::size_t i = 0; i < n; ++i)
            {
                long double x = in[ch][i];
                for (int k = 0; k < 2; ++k)
                {
                    const auto& f = sections[2 * k + ch];
                    const long double y = f.b0 * x + z[k][0];
                    z[k][0] = f.b1 * x - f.a1 * y + z[k][1];
                    z[k][1] = f.b2 * x - f.a2 * y;
                    x = y;
                }
                // The float steps round each stage's output, so the exact
                // form starts each stage from those same values.
                const float pushed = float(x) * kGain;
                const float v = pushed + kCurve * pushed * pushed;
                const long double y = blockers[ch].b0 * (long double)v + s;
                s = blockers[ch].b1 * (long double)v - blockers[ch].a1 * y;
                exact[ch].push_back(double(y));
            }
        }

        // All of it in one block: only the two-sample steps' own rounding.
        {
            const QuellanTest::Cpu::ForceFastKernels kernels(true);
            Orv::Dax::TK::Filter::FilterOrder2 f[4] = {sections[0], sections[1], sections[2], sections[3]};
            Chain::DCBlocker dc[2] = {blockers[0], blockers[1]};
            std::vector<float> l = in[0], r = in[1];
            K::BassPushBlock(f, l.data(), r.data(), int(n) - 1, kGain);
            K::ShapeStereoBlock(dc, l.data(), r.data(), int(n) - 1, 1.0f, kCurve);
            for (int ch = 0; ch < 2; ++ch)
            {
                const std::vector<float>& y = ch == 0 ? l : r;
                double error = 0.0, peak = 0.0;
                for (std::size_t i = 0; i + 1 < n; ++i)
                {
                    error = std::max(error, std::abs(double(y[i]) - exact[ch][i]));
                    peak = std::max(peak, std::abs(exact[ch][i]));
                }
                EXPECT_LT(error, 1e-6 * peak) << "channel " << ch;
            }
        }

        // In blocks of every length, the switch changing between them.
        std::vector<float> out[2][2];
        for (bool fast : {false, true})
        {
            Orv::Dax::TK::Filter::FilterOrder2 f[4] = {sections[0], sections[1], sections[2], sections[3]};
            Chain::DCBlocker dc[2] = {blockers[0], blockers[1]};
            out[fast][0] = in[0];
            out[fast][1] = in[1];
            const auto sizes = QuellanTest::RandomBlockSizes(n, 97, 83);
            std::size_t at = 0;
            for (std::size_t k = 0; at < n; ++k)
            {
                const QuellanTest::Cpu::ForceFastKernels kernels(fast && k % 5 != 2);
                const int m = int(std::min(sizes[k % sizes.size()], n - at));
                float* l = out[fast][0].data() + at;
                float* r = out[fast][1].data() + at;
                K::BassPushBlock(f, l, r, m, kGain);
                K::ShapeStereoBlock(dc, l, r, m, 1.0f, kCurve);
                at += std::size_t(m);
            }
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            double errorFloat = 0.0, errorFast = 0.0;
            for (std::size_t i = 0; i < n; ++i)
            {
                errorFloat = std::max(errorFloat, std::abs(double(out[0][ch][i]) - exact[ch][i]));
                errorFast = std::max(errorFast, std::abs(double(out[1][ch][i]) - exact[ch][i]));
            }
            // The float steps of these low sections carry rounding noise of
            // about 1e-3 of the peak; the float state between blocks brings
            // some of it into the two-sample steps too.
            EXPECT_LE(errorFast, errorFloat) << "channel " << ch;
        }
    }
#else
    GTEST_SKIP() << "no two-sample steps on this processor";
#endif
}

TEST(ChainMeters, NeedleLaw)
{
    struct Case
    {
        float meanSquare;
        float degrees;
        float tolerance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},          // silence
        {0.0005f, 0.0f, 0.0f},       // -33 dB: below the scale
        {0.01f, 5.0f, 1e-4f},        // -20 dB
        {0.0631f, 44.5f, 0.05f},     // -12 dB
        {0.36f, 90.722923f, 1e-3f},  // RMS 0.6: on the last, falling segment
        {1.0f, 90.0f, 1e-4f},        // full scale
        {4.0f, 90.0f, 1e-4f},        // clamped
        {-1e-6f, 0.0f, 0.0f},        // low-pass undershoot after a stop
        {nan, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Chain::MeterNeedle(c.meanSquare), c.degrees, c.tolerance) << c.meanSquare;
}

TEST(ChainMeters, GainReductionConversionStaysFinite)
{
    EXPECT_NEAR(Chain::GainReductionDb(0.5f), 6.0206f, 1e-4f);
    EXPECT_EQ(Chain::GainReductionDb(1.0f), 0.0f);
    EXPECT_EQ(Chain::GainReductionDb(1.5f), 0.0f); // never negative
    for (float g : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        const float dB = Chain::GainReductionDb(g);
        EXPECT_TRUE(std::isfinite(dB)) << g;
        EXPECT_GE(dB, 100.0f) << g;
    }
}

// The needles read the reference levels from real signals at the input and,
// in bypass without limiter or compensation, at the output.
// Blocks of four step the meter filters sample by sample; longer blocks take
// the regrouped recursion, which may differ by rounding only.
TEST(ChainMeters, NeedlesDoNotDependOnTheBlockLength)
{
    float needles[3][4];
    const std::size_t blocks[3] = {4, 512, 132};
    for (int b = 0; b < 3; ++b)
    {
        auto chain = MakeChain(44100.0f, false);
        chain->Bypass(true);
        std::vector<float> left = QuellanTest::Noise(44100, 3u, 0.4f);
        std::vector<float> right = QuellanTest::Noise(44100, 4u, 0.1f);
        Render(*chain, left, right, blocks[b]);
        const float read[4] = {chain->MeterInL(), chain->MeterInR(), chain->MeterOutL(), chain->MeterOutR()};
        std::copy(read, read + 4, needles[b]);
    }
    // At a 20 Hz corner the float recursion stepped per sample is itself
    // about 5e-4 off the exact mean square (its state is a difference of
    // near-equal terms); the regrouped one runs in double and is closer, but
    // its state is still stored in float between blocks.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(needles[1][k], needles[0][k], 0.05f) << "needle " << k;
        EXPECT_NEAR(needles[2][k], needles[1][k], 0.01f) << "needle " << k;
    }
    EXPECT_GT(needles[0][0], 5.0f) << "the test signal moves the needles";
}

TEST(ChainMeters, NeedlesOfSinesAtReferenceLevels)
{
    struct Case
    {
        double rmsDb;
        float degrees;
    };
    const Case cases[] = {{-20.0, 5.0f}, {-12.0, 44.5f}, {-7.0, 91.0f}, {0.0, 90.0f}};
    for (const Case& c : cases)
    {
        auto chain = MakeChain(48000.0f, false);
        chain->CompensateLatency(0);
        chain->TernOn(0);
        chain->Bypass(true);
        const double amplitude = std::pow(10.0, c.rmsDb / 20.0) * std::sqrt(2.0);
        std::vector<float> left = QuellanTest::Sine(48000, 1000.0, 48000.0, amplitude);
        std::vector<float> right = QuellanTest::Sine(48000, 1000.0, 48000.0, amplitude * 0.5);
        Render(*chain, left, right, 480);
        // The 20 Hz mean-square filter leaves a small ripple at twice the tone.
        EXPECT_NEAR(chain->MeterInL(), c.degrees, 0.3f) << c.rmsDb;
        EXPECT_NEAR(chain->MeterOutL(), c.degrees, 0.3f) << c.rmsDb;
        EXPECT_NEAR(chain->MeterInR(), Chain::MeterNeedle(float(std::pow(10.0, c.rmsDb / 10.0) / 4.0)), 0.3f)
            << c.rmsDb;
        EXPECT_EQ(chain->GROsprey(), 0.0f);
        EXPECT_EQ(chain->GRPloverPeak(), 0.0f);
        EXPECT_EQ(chain->GRBusComp(), 0.0f);
    }
}

// Flow gain staging on the linear core: pre gain, response gain (which the
// conversion to the working rate keeps), the inter-unit gains and input drive.
TEST(ChainSignalPath, StagingOfTheLinearCore)
{
    for (float rate : kRates)
        for (bool hd : {false, true})
        {
            auto chain = MakeChain(rate, hd);
            AllUnitsOff(*chain);
            SCOPED_TRACE(testing::Message() << rate << " Hz, HD " << hd);
            // Pre, response and Osprey-to-Plover staging of flow 2 with the
            // default -1.5 dB between the equaliser and the tube limiter.
            const double expectedDb = 20.0 * std::log10(3.981072 * 1.0839269 * 0.84139514 * 0.25118864);
            struct Case
            {
                float driveDb;
                float preDb;
                float ploverToWrenDb;
                double gainDb;
            };
            const Case cases[] = {{0.0f, 0.0f, 0.0f, expectedDb},
                                  {6.0f, 0.0f, 0.0f, expectedDb + 6.0},
                                  {-3.0f, 2.0f, -4.0f, expectedDb - 5.0}};
            for (const Case& c : cases)
            {
                chain->InputDriveL(c.driveDb);
                chain->InputDriveR(c.driveDb);
                chain->GainPre(c.preDb);
                chain->GainPlover2Wren(c.ploverToWrenDb);
                chain->Reset();
                const std::size_t n = std::size_t(rate) / 8 * 4; // half a second in whole groups of four
                const std::vector<float> input = QuellanTest::Sine(n, 1000.0, rate, 0.05);
                std::vector<float> left = input, right = input;
                Render(*chain, left, right, kMaxBlock);
                // Measured after the fade-in, over the latency-shifted input;
                // the stored responses are within 0.05 dB of unity at 1 kHz.
                const std::size_t from = n / 2;
                const double in = QuellanTest::ToneAmplitude(input.data() + from - 416, n / 2 - 416, 1000.0, rate);
                const double out = QuellanTest::ToneAmplitude(left.data() + from, n / 2 - 416, 1000.0, rate);
                EXPECT_NEAR(QuellanTest::ToDb(out / in), c.gainDb, 0.1) << c.driveDb << " " << c.preDb;
            }
        }
}

TEST(ChainSignalPath, FadeInAfterReset)
{
    for (bool hd : {false, true})
    {
        auto chain = MakeChain(44100.0f, hd);
        chain->CompensateLatency(0);
        chain->TernOn(0);
        chain->Bypass(true);
        chain->Reset();
        std::vector<float> left(4096, 0.5f), right(4096, 0.5f);
        Render(*chain, left, right, 64);
        // First value b0 of the 100 Hz one-pole at the working rate: the
        // smoother steps once per host sample, so oversampling halves it.
        const double rate = hd ? 88200.0 : 44100.0;
        const double w = 2.0 * 3.14159265358979 * 100.0;
        EXPECT_NEAR(left[0], 0.5 * w / (2.0 * rate + w), 1e-6) << hd;
        for (std::size_t i = 1; i < left.size(); ++i)
            ASSERT_GE(left[i], left[i - 1]) << i;
        EXPECT_NEAR(left.back(), 0.5f, 1e-4f);
    }
}

// +20 dBFS of noise with the limiter on: nothing leaves above full scale plus
// the dither. The limiter aims at its -0.2 dB ceiling, but its smoothed gain
// lags a sudden envelope rise and lets brief overshoots of about 0.1 dB
// through by design; the clamp after it is the hard bound.
TEST(ChainSignalPath, LimiterHoldsTheCeiling)
{
    const float level = Chain::gcDitherNoiseLevel;
    for (float rate : {44100.0f, 96000.0f})
        for (bool hd : {false, true})
            for (unsigned flow : {0u, 1u, 2u})
                for (unsigned interSample : {0u, 1u})
                {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, HD " << hd << ", flow " << flow
                                                    << ", inter-sample " << interSample);
                    auto chain = MakeChain(rate, hd);
                    Chain::ApplyStyle(*chain, FactoryStyles::kStyles[0].settings);
                    chain->Flow(flow);
                    chain->Mastered4iTunes(interSample);
                    chain->Dithering(true);
                    chain->Reset();
                    std::vector<float> left = QuellanTest::Noise(std::size_t(rate) / 8 * 4, 7, 10.0f);
                    std::vector<float> right = QuellanTest::Noise(std::size_t(rate) / 8 * 4, 8, 10.0f);
                    Render(*chain, left, right, kMaxBlock);
                    for (const std::vector<float>* out : {&left, &right})
                    {
                        EXPECT_LE(QuellanTest::Peak(*out), 1.0f + level);
                        // Sample-peak mode limits to the ceiling region; the
                        // inter-sample detector compares samples 32 frames apart
                        // and holds noise well below it.
                        EXPECT_GT(QuellanTest::Peak(*out), interSample ? 0.6f : 0.95f);
                    }
                    EXPECT_GT(chain->GROsprey() + chain->GRBusComp(), 0.0f);
                    EXPECT_TRUE(std::isfinite(chain->GROsprey()));
                    EXPECT_TRUE(std::isfinite(chain->GRBusComp()));
                    EXPECT_TRUE(std::isfinite(chain->GRPloverPeak()));
                    // Bypass reads no reduction, whatever the units last held.
                    chain->Bypass(true);
                    EXPECT_EQ(chain->GROsprey(), 0.0f);
                    EXPECT_EQ(chain->GRPloverPeak(), 0.0f);
                    EXPECT_EQ(chain->GRBusComp(), 0.0f);
                }
}

TEST(ChainSignalPath, MonoGivesIdenticalChannels)
{
    auto chain = MakeChain(48000.0f, true);
    Chain::ApplyStyle(*chain, FactoryStyles::Find("Jazz")->settings);
    chain->Mono(true);
    chain->Reset();
    std::vector<float> left = QuellanTest::Noise(24000, 3, 0.3f);
    std::vector<float> right = QuellanTest::Sine(24000, 440.0, 48000.0, 0.3);
    Render(*chain, left, right, 256);
    EXPECT_EQ(QuellanTest::MaxAbsDiff(left, right), 0.0);
    EXPECT_GT(QuellanTest::Rms(left.data(), left.size()), 0.01);
    EXPECT_EQ(chain->MeterOutL(), chain->MeterOutR());
}

namespace
{
// The generator law, written out: r = r 1103515245 + 12345 (mod 2^32) from
// 1, value (low 30 bits x 2^-29 - 1) x level.
std::vector<double> ReferenceDither(std::size_t count)
{
    std::vector<double> out;
    std::uint32_t r = 1;
    for (std::size_t i = 0; i < count; ++i)
    {
        r = r * 1103515245u + 12345u;
        out.push_back((double(r & 0x3FFFFFFFu) / 536870912.0 - 1.0) * 3.1622778e-5);
    }
    return out;
}

// Silent input through a bypassed chain: the output is the dither alone,
// scaled by the fade-in.
std::unique_ptr<Chain::Module> DitherOnlyChain()
{
    auto chain = MakeChain(44100.0f, false);
    chain->CompensateLatency(0);
    chain->TernOn(0);
    chain->Bypass(true);
    chain->Dithering(true);
    chain->Reset();
    return chain;
}
} // namespace

TEST(ChainDither, LawBoundsAndStatistics)
{
    auto chain = DitherOnlyChain();
    // Past the fade-in the ramp is 1 to single precision.
    std::vector<float> left(1 << 16, 0.0f), right(1 << 16, 0.0f);
    Render(*chain, left, right, kMaxBlock);
    const std::vector<double> reference = ReferenceDither(2 * left.size());
    const std::size_t settled = 8192;
    double sum = 0.0, sumSquares = 0.0;
    for (std::size_t i = settled; i < left.size(); ++i)
    {
        // Frames draw left, then right.
        // The fade-in settles a few parts per million from 1 (float one-pole).
        ASSERT_NEAR(left[i], reference[2 * i], 1e-9) << i;
        ASSERT_NEAR(right[i], reference[2 * i + 1], 1e-9) << i;
        for (float v : {left[i], right[i]})
        {
            ASSERT_LE(std::fabs(v), Chain::gcDitherNoiseLevel);
            sum += v;
            sumSquares += double(v) * v;
        }
    }
    const double count = 2.0 * double(left.size() - settled);
    const double level = Chain::gcDitherNoiseLevel;
    // Rectangular: mean 0, variance level^2 / 3; the bounds are several
    // standard errors of ~115,000 draws.
    EXPECT_NEAR(sum / count, 0.0, 0.02 * level);
    EXPECT_NEAR(sumSquares / count, level * level / 3.0, 0.02 * level * level);
    // The fade-in scales the dither too.
    EXPECT_LT(std::fabs(left[0]), 0.01 * level);
}

// Each chain owns its generator: a chain rendering on another thread (the
// export) does not disturb the noise of the playback chain, and both make
// the same noise from the same seed.
TEST(ChainDither, EachChainHasItsOwnGenerator)
{
    auto alone = DitherOnlyChain();
    std::vector<float> expectedL(1 << 15, 0.0f), expectedR(1 << 15, 0.0f);
    Render(*alone, expectedL, expectedR, 64);

    auto playback = DitherOnlyChain();
    auto exporting = DitherOnlyChain();
    std::vector<float> pl(expectedL.size(), 0.0f), pr(expectedL.size(), 0.0f);
    std::vector<float> el(expectedL.size(), 0.0f), er(expectedL.size(), 0.0f);
    std::thread other([&] { Render(*exporting, el, er, 64); });
    Render(*playback, pl, pr, 64);
    other.join();
    EXPECT_EQ(QuellanTest::MaxAbsDiff(pl, expectedL), 0.0);
    EXPECT_EQ(QuellanTest::MaxAbsDiff(pr, expectedR), 0.0);
    EXPECT_EQ(QuellanTest::MaxAbsDiff(el, expectedL), 0.0);
    EXPECT_EQ(QuellanTest::MaxAbsDiff(er, expectedR), 0.0);
}

// The same signal whole, in fixed blocks and in random sizes gives the same
// output. Tolerance: the convolution engines sum partitions in an order that
// can depend on the split, a few float roundings at most.
TEST(ChainSignalPath, BlockSizeInvariance)
{
    for (bool hd : {false, true})
        for (unsigned flow : {0u, 1u, 2u})
        {
            SCOPED_TRACE(testing::Message() << "HD " << hd << ", flow " << flow);
            const std::vector<float> inL = QuellanTest::Noise(16384, 11, 0.5f);
            const std::vector<float> inR = QuellanTest::Noise(16384, 12, 0.5f);
            auto render = [&](const std::vector<std::size_t>& blocks) {
                auto chain = MakeChain(44100.0f, hd);
                Chain::ApplyStyle(*chain, FactoryStyles::Find("EDM")->settings);
                chain->Flow(flow);
                chain->Reset();
                std::vector<float> l = inL, r = inR;
                std::size_t pos = 0;
                for (std::size_t i = 0; pos < l.size(); ++i)
                {
                    const std::size_t n = std::min(blocks[i % blocks.size()], l.size() - pos);
                    float* ch[2] = {l.data() + pos, r.data() + pos};
                    chain->Process(ch, int(n));
                    pos += n;
                }
                return std::make_pair(l, r);
            };
            const auto whole = render({512});
            std::vector<std::size_t> random;
            for (std::size_t n : QuellanTest::RandomBlockSizes(16384, 512, 5))
                random.push_back(std::max<std::size_t>(4, n / 4 * 4));
            // Lengths that are no multiple of four: the gain passes must stop
            // at the block's end rather than scale the samples after it.
            const std::vector<std::size_t> odd = QuellanTest::RandomBlockSizes(16384, 512, 6);
            for (const auto& blocks : {std::vector<std::size_t>{4}, std::vector<std::size_t>{16},
                                       std::vector<std::size_t>{64}, std::vector<std::size_t>{500}, random,
                                       std::vector<std::size_t>{1}, std::vector<std::size_t>{17}, odd})
            {
                const auto split = render(blocks);
                EXPECT_BUFFERS_NEAR(split.first, whole.first, 1e-5);
                EXPECT_BUFFERS_NEAR(split.second, whole.second, 1e-5);
            }
        }
}

TEST(ChainSignalPath, NoAllocationInProcessOrPerBlockControls)
{
    for (bool hd : {false, true})
        for (unsigned flow : {0u, 1u, 2u})
        {
            auto chain = MakeChain(48000.0f, hd);
            Chain::ApplyStyle(*chain, FactoryStyles::kStyles[5].settings);
            chain->Flow(flow);
            chain->Dithering(true);
            std::vector<float> left = QuellanTest::Noise(kMaxBlock, 1, 0.5f);
            std::vector<float> right = QuellanTest::Noise(kMaxBlock, 2, 0.5f);
            float* ch[2] = {left.data(), right.data()};
            chain->Process(ch, kMaxBlock); // warm
            EXPECT_NO_ALLOCATION(chain->Process(ch, kMaxBlock));
            EXPECT_NO_ALLOCATION(chain->Process(left.data(), 256));
            EXPECT_NO_ALLOCATION({
                // What the processor hands over on every block, and the
                // switches that change no response.
                chain->Bypass(true);
                chain->Process(ch, kMaxBlock);
                chain->Bypass(false);
                chain->Mono(true);
                chain->InputDriveL(3.0f);
                chain->InputDriveR(-3.0f);
                chain->Gain60Hz(5.0f);
                chain->Gain120Hz(-5.0f);
                chain->Gain3kHz(1.0f);
                chain->Gain6kHz(2.0f);
                chain->Gain10kHz(3.0f);
                chain->PloverThreshold(-18.0f);
                chain->RobinThreshold(10.0f);
                chain->RobinMakeUp(5.0f);
                chain->TernOn(0);
                chain->Mastered4iTunes(1);
                chain->Process(ch, kMaxBlock);
                chain->Reset();
                chain->Process(ch, kMaxBlock);
                // A style change: its flow and unit settings arrive between
                // blocks on the audio thread too.
                Chain::ApplyStyle(*chain, FactoryStyles::kStyles[15].settings);
                chain->Flow((flow + 1) % 3);
                chain->Process(ch, kMaxBlock);
            });
            EXPECT_TRUE(QuellanTest::AllFinite(left));
        }
}

// A block longer than the max block would overrun the buffers of the chain
// and its units: it comes out silent, and the next regular block plays on.
TEST(ChainSignalPath, OverlongBlockIsSilencedNotOverrun)
{
    for (bool hd : {false, true})
    {
        auto chain = MakeChain(44100.0f, hd, 64);
        Chain::ApplyStyle(*chain, FactoryStyles::kStyles[35].settings);
        chain->Reset();
        std::vector<float> left = QuellanTest::Noise(4 * 64 + 4, 1, 0.5f);
        std::vector<float> right = left;
        float* ch[2] = {left.data(), right.data()};
        chain->Process(ch, int(left.size()));
        EXPECT_EQ(QuellanTest::Peak(left), 0.0f);
        EXPECT_EQ(QuellanTest::Peak(right), 0.0f);
        chain->Process(left.data(), int(left.size()));
        EXPECT_EQ(QuellanTest::Peak(left), 0.0f);

        std::vector<float> l = QuellanTest::Noise(4096, 2, 0.5f), r = l;
        Render(*chain, l, r, 64);
        EXPECT_TRUE(QuellanTest::AllFinite(l));
        EXPECT_GT(QuellanTest::Peak(l), 0.1f);
    }
}

// The one-channel path runs the left members of every stage: on a signal
// that is the same in both channels it gives the stereo path's left output.
// The de-esser and the bus compressor are left out: their stereo forms look
// at both channels together (mid/side, linked detectors), so their
// one-channel forms react differently by design; the second tube limiter's
// compressor links its channels too, so its flow gets a looser bound. Dither
// is off: the one-channel path draws once per sample, stereo twice per frame.
TEST(ChainSignalPath, OneChannelPathMatchesStereoLeft)
{
    for (bool hd : {false, true})
        for (unsigned flow : {0u, 1u, 2u})
        {
            SCOPED_TRACE(testing::Message() << "HD " << hd << ", flow " << flow);
            const std::vector<float> input = QuellanTest::Noise(8192, 4, 0.4f);
            auto stereo = MakeChain(48000.0f, hd);
            auto mono = MakeChain(48000.0f, hd);
            for (auto* chain : {stereo.get(), mono.get()})
            {
                Chain::ApplyStyle(*chain, FactoryStyles::kStyles[20].settings);
                chain->Flow(flow);
                chain->PloverOn(0);
                chain->WrenOn(0);
                chain->Reset();
            }
            std::vector<float> left = input, right = input, single = input;
            Render(*stereo, left, right, 256);
            for (std::size_t pos = 0; pos < single.size(); pos += 256)
                mono->Process(single.data() + pos, 256);
            // Otherwise float rounding only: some units order their
            // one-channel arithmetic differently. A wiring fault (a stage
            // skipped, a right-channel member used) would be loud.
            EXPECT_LT(QuellanTest::ResidualDb(single, left), flow == Chain::gcFlowKestrel ? -40.0 : -80.0);
            EXPECT_GT(QuellanTest::Peak(single), 0.1f);
        }
}
