#include "ConvolutionReference.h"

#include <toolkit/filters/DirectFir.h>
#include <toolkit/filters/FilterLinearPhaseLP.h>
#include <toolkit/resampling/OversampleSinc2X.h>

#include <support/AllocationCounter.h>
#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using Orv::Dax::TK::OversampleSinc2X;
using Orv::Dax::TK::Filter::FilterLinearPhaseLP;
using namespace QuellanTest;

namespace
{
constexpr int kMaxBlock = 512;

std::vector<float> Kernel()
{
    std::vector<float> h(OversampleSinc2X::scTaps);
    FilterLinearPhaseLP::DesignKernel(h.data(), OversampleSinc2X::scTaps, OversampleSinc2X::scCutoffHz,
                                      OversampleSinc2X::scDesignRateHz);
    return h;
}

double KernelGain(const std::vector<float>& h, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += double(h[k]) * std::polar(1.0, -2.0 * M_PI * frequency * double(k) / rate);
    return std::abs(sum);
}

struct Oversampler
{
    Oversampler()
    {
        os.Initialize();
        os.SetMaxBufferSize(kMaxBlock);
        os.Reset();
    }
    std::vector<float> Up(const std::vector<float>& x, const std::vector<std::size_t>& sizes)
    {
        std::vector<float> y(2 * x.size());
        std::size_t pos = 0;
        for (std::size_t s : sizes)
        {
            os.Upsample(x.data() + pos, y.data() + 2 * pos, int(s));
            pos += s;
        }
        return y;
    }
    std::vector<float> Down(const std::vector<float>& x2, const std::vector<std::size_t>& sizes)
    {
        std::vector<float> y(x2.size() / 2);
        std::size_t pos = 0;
        for (std::size_t s : sizes)
        {
            os.Downsample(x2.data() + 2 * pos, y.data() + pos, int(s));
            pos += s;
        }
        return y;
    }
    OversampleSinc2X os;
};

// The thirty-two-output passes the oversampler runs round every output
// exactly as two sixteen-output passes do, so the result does not depend on
// which one a processor gets.
TEST(OversampleSinc2X, WidePassesMatchSixteenOutputPassesBitForBit)
{
    using Orv::Dax::TK::Conv::Impl::FirPair16;
    using Orv::Dax::TK::Conv::Impl::FirPair32;
    using Orv::Dax::TK::Conv::Impl::FirShared32;
    for (int taps : {4, 132})
    {
        SCOPED_TRACE("taps " + std::to_string(taps));
        const std::vector<float> ga = Noise(std::size_t(taps), 61), gb = Noise(std::size_t(taps), 62);
        const std::vector<float> xa = Noise(std::size_t(taps) + 40, 63), xb = Noise(std::size_t(taps) + 40, 64);
        const float* a0 = xa.data() + taps;
        const float* b0 = xb.data() + taps;
        float wideA[32], wideB[32], narrowA[32], narrowB[32];

        FirPair32(a0, ga.data(), b0, gb.data(), taps, wideA, wideB);
        FirPair16(a0, ga.data(), b0, gb.data(), taps, narrowA, narrowB);
        FirPair16(a0 + 16, ga.data(), b0 + 16, gb.data(), taps, narrowA + 16, narrowB + 16);
        EXPECT_EQ(std::memcmp(wideA, narrowA, sizeof wideA), 0);
        EXPECT_EQ(std::memcmp(wideB, narrowB, sizeof wideB), 0);

        FirShared32(a0, ga.data(), gb.data(), taps, wideA, wideB);
        FirPair16(a0, ga.data(), a0, gb.data(), taps, narrowA, narrowB);
        FirPair16(a0 + 16, ga.data(), a0 + 16, gb.data(), taps, narrowA + 16, narrowB + 16);
        EXPECT_EQ(std::memcmp(wideA, narrowA, sizeof wideA), 0);
        EXPECT_EQ(std::memcmp(wideB, narrowB, sizeof wideB), 0);
    }
}

// Up then down against the same operations in double precision: zero-stuff
// doubled, low-pass, low-pass, keep the even samples.
TEST(OversampleSinc2X, UpThenDownMatchesItsTwinAndDelays128)
{
    const std::vector<float> h = Kernel();
    const std::vector<float> x = Noise(6000, 51, 0.5f);
    Oversampler o;
    const auto sizes = RandomBlockSizes(x.size(), kMaxBlock, 52);
    const std::vector<float> up = o.Up(x, sizes);
    const std::vector<float> y = o.Down(up, sizes);

    std::vector<float> stuffed(2 * x.size(), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        stuffed[2 * i] = 2.0f * x[i];
    const std::vector<double> once = DirectConvolution(stuffed, h, stuffed.size());
    const std::vector<double> twice = DirectConvolution(ToFloat(once), h, stuffed.size());
    std::vector<float> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        expected[i] = float(twice[2 * i]);
    // The twin rounds its intermediate stream to float like the engine does;
    // what is left is single-precision FFT rounding.
    EXPECT_LT(ResidualDb(y, expected), -110.0);
    EXPECT_LT(ResidualDb(up, ToFloat(once)), -110.0);

    // A tone far below the cutoff comes back 128 base samples later, changed
    // only by the passband ripple (twice 0.055 dB: 1.3% of the amplitude).
    const std::vector<float> tone = Sine(6000, 997.0, 44100.0, 0.5);
    Oversampler fresh;
    const std::vector<float> back = fresh.Down(fresh.Up(tone, sizes), sizes);
    for (std::size_t n = 400; n < tone.size(); ++n)
        ASSERT_NEAR(back[n], tone[n - OversampleSinc2X::scLatency], 0.5 * 0.013) << "sample " << n;
}

// The fast kernels fold the equal taps of both sides. The stored phases of
// the design are exactly symmetric, so the folds run, and they stay as close
// to the double-precision twin as the reference path while moving each
// sample by rounding only. A kernel that is not symmetric is never folded.
TEST(OversampleSinc2X, FoldedKernelsFollowTheReferencePath)
{
    using Orv::Dax::TK::Conv::Impl::FoldsSymmetrically;
    if (!Orv::Dax::TK::Conv::Impl::FoldedSymmetricAvailable())
        GTEST_SKIP() << "no folded kernel on this processor";
    const std::vector<float> h = Kernel();
    const std::vector<float> x = Noise(6000, 71, 0.5f);
    const std::vector<float> x2 = Noise(12000, 73, 0.5f);
    const auto sizes = RandomBlockSizes(x.size(), kMaxBlock, 72);
    std::vector<float> up[2], down[2];
    for (bool fast : {false, true})
    {
        const Cpu::ForceFastKernels kernels(fast);
        Oversampler o;
        up[fast] = o.Up(x, sizes);
        down[fast] = o.Down(x2, sizes);
    }
    std::vector<float> stuffed(2 * x.size(), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        stuffed[2 * i] = 2.0f * x[i];
    const std::vector<double> filtered = DirectConvolution(x2, h, x2.size());
    std::vector<float> kept(x.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i] = float(filtered[2 * i]);
    for (const auto& [name, fast, reference, twin] :
         {std::tuple{"up", &up[1], &up[0], ToFloat(DirectConvolution(stuffed, h, stuffed.size()))},
          std::tuple{"down", &down[1], &down[0], kept}})
    {
        SCOPED_TRACE(name);
        EXPECT_LT(ResidualDb(*fast, twin), -130.0);
        // The reference path itself rounds apart between builds (whether its
        // products fuse), by about -130 dB of the twin.
        EXPECT_LT(ResidualDb(*fast, *reference), -120.0);
        EXPECT_NE(*fast, *reference);
    }

    std::vector<float> even(132, 0.0f), odd(132, 0.0f);
    for (int j = 0; j < 128; ++j)
    {
        even[std::size_t(j)] = h[std::size_t(2 * j)];
        odd[std::size_t(j)] = h[std::size_t(2 * j + 1)];
    }
    EXPECT_TRUE(FoldsSymmetrically(even.data(), 1, 128));
    EXPECT_TRUE(FoldsSymmetrically(odd.data(), 0, 127));
    odd[40] = std::nextafter(odd[40], 1.0f);
    EXPECT_FALSE(FoldsSymmetrically(odd.data(), 0, 127));
    even[0] = 1e-9f;
    EXPECT_FALSE(FoldsSymmetrically(even.data(), 1, 128));
}

// Long calls with the fast kernels take the large-block form of the down
// side; calls of every kind move between it and the direct form.
TEST(OversampleSinc2X, LargeBlockDownFollowsTheDirectForm)
{
    constexpr int kLongBlock = 2048;
    const std::vector<std::size_t> sizes = {1024, 1024, 1024, 512, 1024, 1024, 2048, 1536, 256, 1024, 1024, 2048,
                                            1032, 1024, 1024};
    std::size_t frames = 0;
    for (std::size_t s : sizes)
        frames += s;
    const std::vector<float> x2 = Noise(2 * frames, 75, 0.5f);
    const std::vector<float> h = Kernel();
    const std::vector<double> filtered = DirectConvolution(x2, h, x2.size());
    std::vector<float> kept(frames);
    for (std::size_t i = 0; i < frames; ++i)
        kept[i] = float(filtered[2 * i]);

    std::vector<float> down[2];
    for (bool fast : {false, true})
    {
        const Cpu::ForceFastKernels kernels(fast);
        OversampleSinc2X os;
        os.Initialize();
        os.SetMaxBufferSize(kLongBlock);
        os.Reset();
        down[fast].resize(frames);
        std::size_t pos = 0;
        for (std::size_t s : sizes)
        {
            EXPECT_NO_ALLOCATION(os.Downsample(x2.data() + 2 * pos, down[fast].data() + pos, int(s)));
            pos += s;
        }
    }
    EXPECT_LT(ResidualDb(down[1], kept), -125.0);
    EXPECT_LT(ResidualDb(down[1], down[0]), -120.0);
    EXPECT_NE(down[1], down[0]);
}

// Far down the stopband the kernel's response sinks below what single
// precision resolves (about -130 dB): there the measurement need only stay
// under the floor.
void ExpectStopband(double measuredGain, double kernelGain)
{
    constexpr double kFloorDb = -115.0;
    if (ToDb(kernelGain) < kFloorDb)
        EXPECT_LT(ToDb(measuredGain), kFloorDb);
    else
        EXPECT_NEAR(ToDb(measuredGain), ToDb(kernelGain), 1.0);
}

// Tone and image levels, measured through the oversampler, agree with the
// kernel's own response at the 2x rate: passband at the tone, stopband at the
// image (up) or the alias (down).
TEST(OversampleSinc2X, PassbandAndStopbandFollowTheKernel)
{
    const std::vector<float> h = Kernel();
    constexpr std::size_t kLength = 16384;
    constexpr std::size_t kSettle = 1024;
    struct Case
    {
        double baseRate, frequency;
    };
    const Case cases[] = {{44100.0, 1000.0}, {44100.0, 10000.0}, {44100.0, 19000.0},
                          {44100.0, 21000.0}, {48000.0, 5000.0}, {48000.0, 20000.0},
                          {96000.0, 12000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.baseRate) + " Hz, tone " + std::to_string(c.frequency));
        const double rate2 = 2.0 * c.baseRate;
        const double image = c.baseRate - c.frequency;

        Oversampler up;
        const std::vector<float> x = Sine(kLength, c.frequency, c.baseRate, 0.5);
        const std::vector<float> y = up.Up(x, std::vector<std::size_t>(kLength / 256, 256));
        const std::size_t count = y.size() - kSettle;
        const double toneGain = ToneAmplitude(y.data() + kSettle, count, c.frequency, rate2) / 0.5;
        const double imageGain = ToneAmplitude(y.data() + kSettle, count, image, rate2) / 0.5;
        EXPECT_NEAR(ToDb(toneGain), ToDb(KernelGain(h, c.frequency, rate2)), 0.01);
        ExpectStopband(imageGain, KernelGain(h, image, rate2));
        EXPECT_LT(ToDb(imageGain), -60.0);

        // Down: a tone above the base Nyquist folds to baseRate - f, scaled
        // by the kernel's stopband gain there.
        Oversampler down;
        const std::vector<float> high = Sine(2 * kLength, image, rate2, 0.5);
        const std::vector<float> folded = down.Down(high, std::vector<std::size_t>(kLength / 256, 256));
        const double aliasGain =
            ToneAmplitude(folded.data() + kSettle, folded.size() - kSettle, c.frequency, c.baseRate) / 0.5;
        ExpectStopband(aliasGain, KernelGain(h, image, rate2));
    }
}

TEST(OversampleSinc2X, UpsampledConstantSettlesAtOne)
{
    Oversampler o;
    const std::vector<float> ones(2000, 1.0f);
    const std::vector<float> y = o.Up(ones, std::vector<std::size_t>(2000 / 100, 100));
    // Even and odd output phases sum alternate taps; they differ from the DC
    // gain only by the kernel's response at the 2x Nyquist, far below 1e-4.
    for (std::size_t n = 256; n < y.size(); ++n)
        ASSERT_NEAR(y[n], 1.0f, 1e-4f) << "sample " << n;
}

// Any split of the stream, including empty calls, gives the same result; an
// empty call writes nothing.
TEST(OversampleSinc2X, CallSizesIncludingEmptyDoNotChangeTheResult)
{
    const std::vector<float> x = Noise(5000, 61);
    Oversampler whole;
    const auto fixed = std::vector<std::size_t>(5000 / 500, 500);
    const std::vector<float> reference = whole.Down(whole.Up(x, fixed), fixed);

    Oversampler pieces;
    std::vector<std::size_t> sizes;
    for (std::size_t s : RandomBlockSizes(x.size(), kMaxBlock, 62))
    {
        sizes.push_back(s);
        sizes.push_back(0);
    }
    std::vector<float> sentinel(4, 7.0f);
    pieces.os.Upsample(x.data(), sentinel.data(), 0);
    pieces.os.Downsample(x.data(), sentinel.data(), 0);
    EXPECT_EQ(sentinel, std::vector<float>(4, 7.0f));
    const std::vector<float> y = pieces.Down(pieces.Up(x, sizes), sizes);
    // Different call sizes put the convolution's blocks elsewhere in the
    // stream, so rounding differs in the last bits only.
    EXPECT_LT(ResidualDb(y, reference), -120.0);
}

TEST(OversampleSinc2X, ResetReturnsToSilenceAndProcessingAllocatesNothing)
{
    Oversampler o;
    std::vector<float> x = Noise(kMaxBlock, 71);
    std::vector<float> x2(2 * kMaxBlock);
    std::vector<float> y(kMaxBlock);
    EXPECT_NO_ALLOCATION(o.os.Upsample(x.data(), x2.data(), kMaxBlock));
    EXPECT_NO_ALLOCATION(o.os.Downsample(x2.data(), y.data(), kMaxBlock));
    EXPECT_NO_ALLOCATION(o.os.Reset());

    std::fill(x.begin(), x.end(), 0.0f);
    o.os.Upsample(x.data(), x2.data(), kMaxBlock);
    o.os.Downsample(x2.data(), y.data(), kMaxBlock);
    EXPECT_EQ(Peak(x2), 0.0f);
    EXPECT_EQ(Peak(y), 0.0f);
}
} // namespace
