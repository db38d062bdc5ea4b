#include "ConvolutionReference.h"

#include <toolkit/filters/FilterLinearPhaseLP.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

using Orv::Dax::TK::Filter::FilterLinearPhaseLP;
using namespace QuellanTest;

namespace
{
constexpr int kTaps = 256;
constexpr float kCutoff = 20600.0f;
constexpr float kRate = 88200.0f;

double KernelGainDb(const std::vector<float>& h, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += double(h[k]) * std::polar(1.0, -2.0 * M_PI * frequency * double(k) / rate);
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<float> OversamplerKernel()
{
    // Stale memory is what the design must never leave in a tap.
    std::vector<float> h(kTaps, std::numeric_limits<float>::quiet_NaN());
    FilterLinearPhaseLP::DesignKernel(h.data(), kTaps, kCutoff, kRate);
    return h;
}

TEST(FilterLinearPhaseLP, KernelIsACentredSymmetricLowPass)
{
    const std::vector<float> h = OversamplerKernel();
    EXPECT_EQ(h[0], 0.0f);
    EXPECT_FLOAT_EQ(h[128], 2.0f * 20600.0f / 88200.0f);
    for (int k = 1; k < 128; ++k)
        EXPECT_EQ(h[std::size_t(128 + k)], h[std::size_t(128 - k)]) << "k = " << k;
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-6);
}

// Measured from the kernel at its design rate. The passband ripple of this
// 256-tap Hann design peaks at about 0.055 dB near 19.9 kHz (not the 0.02 dB
// one might hope for): 0.06 dB bounds it.
TEST(FilterLinearPhaseLP, FrequencyResponseOfTheKernel)
{
    const std::vector<float> h = OversamplerKernel();
    double worstPassband = 0.0;
    for (double f = 0.0; f <= 20000.0; f += 25.0)
        worstPassband = std::max(worstPassband, std::fabs(KernelGainDb(h, f, kRate)));
    EXPECT_LT(worstPassband, 0.06);
    EXPECT_GT(worstPassband, 0.04); // the ripple is real, not an artefact of the measurement grid

    struct Point
    {
        double frequency, gainDb, tolerance;
    };
    const Point points[] = {{20600.0, -6.0, 0.1}, {21000.0, -25.0, 1.5}, {22050.0, -64.0, 3.0}};
    for (const Point& p : points)
        EXPECT_NEAR(KernelGainDb(h, p.frequency, kRate), p.gainDb, p.tolerance) << p.frequency << " Hz";
}

// The filter runs the kernel with no delay beyond its own: an impulse comes
// back as the kernel itself, whatever the call sizes, also in place.
TEST(FilterLinearPhaseLP, ImpulseGivesTheKernelAtOnce)
{
    const std::vector<float> h = OversamplerKernel();
    for (bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate arrays");
        FilterLinearPhaseLP filter;
        filter.Initialize();
        filter.SetTaps(kTaps);
        filter.SetCutoff(kCutoff);
        filter.SetSampleRate(kRate);
        filter.SetMaxBufferSize(300);
        filter.UpdateFilter();

        std::vector<float> x = Impulse(1000, 0);
        std::vector<float> y(x.size());
        std::size_t pos = 0;
        for (std::size_t s : RandomBlockSizes(x.size(), 300, 31))
        {
            filter.Process(x.data() + pos, (inPlace ? x.data() : y.data()) + pos, int(s));
            pos += s;
        }
        if (inPlace)
            y = x;
        std::vector<float> expected(y.size(), 0.0f);
        std::copy(h.begin(), h.end(), expected.begin());
        EXPECT_BUFFERS_NEAR(y, expected, 1e-6);
        EXPECT_EQ(IndexOfPeak(y), 128);
    }
}

// Redesign at any time: the new kernel takes over without a gap and without
// discarding what is under way. With the direct FIR (short kernels) input
// before the redesign finishes with the old kernel entirely; with the
// convolution (long kernels) its first 64 taps do, the rest come from the
// block in hand.
TEST(FilterLinearPhaseLP, RedesignKeepsRunningState)
{
    struct Case
    {
        int taps;
        std::size_t headLength, tailSwitchEarlier;
    };
    constexpr std::size_t kRedesignAt = 2048;
    const Case cases[] = {{kTaps, std::size_t(kTaps), 0}, {1024, 64, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.taps) + " taps");
        FilterLinearPhaseLP filter;
        filter.Initialize();
        filter.SetTaps(c.taps);
        filter.SetCutoff(kCutoff);
        filter.SetSampleRate(kRate);
        filter.SetMaxBufferSize(64);
        filter.UpdateFilter();
        const std::vector<float> x = Noise(4096, 41, 0.5f);
        std::vector<float> y(x.size());
        for (std::size_t pos = 0; pos < x.size(); pos += 64)
        {
            if (pos == kRedesignAt)
            {
                filter.SetCutoff(15000.0f);
                filter.UpdateFilter();
            }
            filter.Process(x.data() + pos, y.data() + pos, 64);
        }
        std::vector<float> first(std::size_t(c.taps)), second(std::size_t(c.taps));
        FilterLinearPhaseLP::DesignKernel(first.data(), c.taps, kCutoff, kRate);
        FilterLinearPhaseLP::DesignKernel(second.data(), c.taps, 15000.0f, kRate);
        const std::vector<float> expected = SwitchedReference(x, first, second, c.headLength, kRedesignAt,
                                                              kRedesignAt - c.tailSwitchEarlier, 0);
        EXPECT_LT(ResidualDb(y, expected), -120.0);
    }
}

// Short kernels (direct FIR) and long ones (convolution) against a double
// reference, with host calls of every awkward size, in place and not.
TEST(FilterLinearPhaseLP, MatchesDirectConvolutionForShortAndLongKernels)
{
    constexpr int kMaxBlock = 300;
    const std::vector<float> x = Noise(5000, 43, 0.5f);
    for (int taps : {4, 6, 128, 130, 256, FilterLinearPhaseLP::scMaxDirectTaps, FilterLinearPhaseLP::scMaxDirectTaps + 2})
        for (bool inPlace : {false, true})
        {
            SCOPED_TRACE(std::to_string(taps) + (inPlace ? " taps, in place" : " taps"));
            FilterLinearPhaseLP filter;
            filter.Initialize();
            filter.SetTaps(taps);
            filter.SetCutoff(9000.0f);
            filter.SetSampleRate(48000.0f);
            filter.SetMaxBufferSize(kMaxBlock);
            filter.UpdateFilter();
            std::vector<float> h(static_cast<std::size_t>(taps));
            FilterLinearPhaseLP::DesignKernel(h.data(), taps, 9000.0f, 48000.0f);

            std::vector<float> in = x;
            std::vector<float> y(x.size());
            std::size_t pos = 0;
            for (std::size_t s : RandomBlockSizes(x.size(), kMaxBlock, 44 + unsigned(taps)))
            {
                filter.Process(in.data() + pos, (inPlace ? in.data() : y.data()) + pos, int(s));
                pos += s;
            }
            if (inPlace)
                y = in;
            EXPECT_LT(ResidualDb(y, ToFloat(DirectConvolution(x, h, x.size()))), -120.0);
        }
}

TEST(FilterLinearPhaseLP, ProcessAndResetAllocateNothing)
{
    FilterLinearPhaseLP filter;
    filter.Initialize();
    filter.SetTaps(512);
    filter.SetCutoff(10000.0f);
    filter.SetSampleRate(48000.0f);
    filter.SetMaxBufferSize(1024);
    filter.UpdateFilter();
    std::vector<float> x = Noise(1024, 3);
    EXPECT_NO_ALLOCATION(filter.Process(x.data(), x.data(), 1024));
    EXPECT_NO_ALLOCATION(filter.Reset());
    EXPECT_NO_ALLOCATION(filter.Process(x.data(), x.data(), 7));
    EXPECT_TRUE(AllFinite(x));
}
} // namespace
