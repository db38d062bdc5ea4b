// The true-peak guard against a slow, obvious twin (whole-signal 4x
// reconstruction, brute-force minimum and sums), and what it promises: the
// reconstruction of its output stays under the ceiling, quiet signals pass
// exactly, delayed by its latency.
#include <toolkit/resampling/ResamplerSinc.h>
#include <toolkit/filters/TruePeakGuard.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

using Orv::Dax::TK::TruePeakGuard;
using namespace QuellanTest;

namespace
{
using Stereo = std::array<std::vector<float>, 2>;

// Loud, dense test material: noise with drum-like hits, well over full scale
// between the samples.
Stereo Dense(std::size_t frames, double rate, std::uint32_t seed)
{
    Stereo x{Noise(frames, seed, 0.6f), Noise(frames, seed + 1, 0.6f)};
    const auto period = static_cast<std::size_t>(rate * 0.25);
    for (int c = 0; c < 2; ++c)
    {
        float low = 0.0f, lower = 0.0f;
        for (std::size_t i = 0; i < frames; ++i)
        {
            // Two one-poles: the noise falls 12 dB per octave above 3 kHz or so.
            low += 0.4f * (x[c][i] - low);
            lower += 0.4f * (low - lower);
            const double t = static_cast<double>(i % period) / rate;
            const double hit = 1.1 * std::exp(-t * 40.0) * std::sin(2.0 * M_PI * (c ? 3100.0 : 11025.0) * t + 0.8);
            x[c][i] = 2.5f * lower + static_cast<float>(hit);
        }
    }
    return x;
}

Stereo QuarterRateTone(std::size_t frames, float amplitude)
{
    Stereo x;
    for (auto& channel : x)
    {
        channel.resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            channel[i] = amplitude * static_cast<float>(std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
    }
    return x;
}

Stereo Guard(TruePeakGuard& guard, Stereo x, const std::vector<std::size_t>& blocks)
{
    guard.Reset();
    std::size_t at = 0;
    for (std::size_t n : blocks)
    {
        n = std::min(n, x[0].size() - at);
        float* channels[2] = {x[0].data() + at, x[1].data() + at};
        guard.Process(channels, static_cast<int>(n));
        at += n;
        if (at == x[0].size())
            break;
    }
    return x;
}

// The guard as written down: the 4x stream of the whole signal by
// zero-stuffing and the full kernel, the need per frame, a minimum over the
// hold by search, the release, two averages by summing, the delay.
Stereo Twin(const TruePeakGuard& guard, const Stereo& x)
{
    constexpr int os = TruePeakGuard::scOversample;
    constexpr int half = TruePeakGuard::scTaps / 2;
    Orv::Dax::TK::SincGrid grid;
    grid.L = os;
    grid.N = half * os;
    std::vector<float> kernel(static_cast<size_t>(grid.N));
    Orv::Dax::TK::BuildSincKernel(grid, kernel.data());

    const long frames = static_cast<long>(x[0].size());
    std::vector<float> need(static_cast<size_t>(frames));
    for (long n = 0; n < frames; ++n)
    {
        // Frame n measures the points n - half + p / os.
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < os; ++p)
            {
                float v = 0.0f;
                for (long m = n - 2 * half + 1; m <= n; ++m)
                {
                    const long steps = std::abs((n - half - m) * os + p);
                    if (m >= 0 && steps < grid.N)
                        v += kernel[static_cast<size_t>(steps)] * x[static_cast<size_t>(c)][static_cast<size_t>(m)];
                }
                peak = std::max(peak, std::abs(v));
            }
        need[static_cast<size_t>(n)] = peak > TruePeakGuard::Ceiling() ? TruePeakGuard::Ceiling() / peak : 1.0f;
    }
    const int smooth = guard.GetSmoothFrames();
    const long hold = 2 * smooth - 1 + TruePeakGuard::scTaps;
    std::vector<float> envelope(static_cast<size_t>(frames)), first(static_cast<size_t>(frames));
    float e = 1.0f;
    for (long n = 0; n < frames; ++n)
    {
        float held = 1.0f;
        for (long m = std::max(0L, n - hold + 1); m <= n; ++m)
            held = std::min(held, need[static_cast<size_t>(m)]);
        e = std::min(held, 1.0f - (1.0f - e) * guard.GetReleaseCoefficient());
        envelope[static_cast<size_t>(n)] = e;
    }
    auto average = [&](const std::vector<float>& v, long n) {
        double sum = 0.0;
        for (long m = n - smooth + 1; m <= n; ++m)
            sum += m >= 0 ? v[static_cast<size_t>(m)] : 1.0f;
        return static_cast<float>(sum / smooth);
    };
    for (long n = 0; n < frames; ++n)
        first[static_cast<size_t>(n)] = average(envelope, n);
    Stereo y{std::vector<float>(x[0].size()), std::vector<float>(x[1].size())};
    const long latency = guard.GetLatency();
    for (long n = 0; n < frames; ++n)
    {
        const float gain = std::min(1.0f, average(first, n));
        for (int c = 0; c < 2; ++c)
            y[static_cast<size_t>(c)][static_cast<size_t>(n)] =
                n >= latency ? x[static_cast<size_t>(c)][static_cast<size_t>(n - latency)] * gain : 0.0f;
    }
    return y;
}

// The signal's true peak on a 16x reconstruction with a long kernel (64
// samples each side), far finer than the guard's own detector.
double TruePeak16xDb(const std::vector<float>& x)
{
    constexpr int os = 16, half = 64;
    Orv::Dax::TK::SincGrid grid;
    grid.L = os;
    grid.N = half * os;
    std::vector<float> kernel(static_cast<size_t>(grid.N));
    Orv::Dax::TK::BuildSincKernel(grid, kernel.data());
    const long frames = static_cast<long>(x.size());
    double peak = 0.0;
    for (long n = half; n + half < frames; ++n)
        for (int p = 0; p < os; ++p)
        {
            double v = 0.0;
            for (long m = n - half + 1; m <= n + half; ++m)
                if (const long steps = std::abs((n - m) * os + p); steps < grid.N)
                    v += kernel[static_cast<size_t>(steps)] * x[static_cast<size_t>(m)];
            peak = std::max(peak, std::abs(v));
        }
    return ToDb(peak);
}

TEST(TruePeakGuard, MatchesItsTwinInAnyBlocks)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        TruePeakGuard guard;
        guard.Initialize();
        guard.SetSampleRate(rate);
        const Stereo x = Dense(static_cast<std::size_t>(rate * 0.6), rate, 7);
        const Stereo expected = Twin(guard, x);
        const auto whole = Guard(guard, x, {x[0].size()});
        for (int c = 0; c < 2; ++c)
            // The guard folds the kernel around its middle (and fuses the
            // multiply-adds on AVX2) where the twin sums the 32 products: a
            // need differs in its last bits, and so does each gain it holds.
            // Single-precision rounding of sums near 2 in magnitude: 1e-5 of
            // full scale at most.
            EXPECT_LT(ResidualDb(whole[c], expected[c]), -100.0) << rate << " channel " << c;
        for (const auto& blocks : {std::vector<std::size_t>(100000, 1), std::vector<std::size_t>(10000, 17),
                                   std::vector<std::size_t>(1000, 512), RandomBlockSizes(x[0].size(), 1024, 3)})
        {
            const auto y = Guard(guard, x, blocks);
            EXPECT_EQ(y[0], whole[0]) << rate << " block " << blocks[0];
            EXPECT_EQ(y[1], whole[1]) << rate << " block " << blocks[0];
        }
    }
}

TEST(TruePeakGuard, ReconstructionOfTheOutputStaysUnderTheCeiling)
{
    struct Case
    {
        const char* name;
        float rate;
        Stereo x;
    };
    const Case cases[] = {{"dense 44.1 kHz", 44100.0f, Dense(44100, 44100.0, 11)},
                          {"dense 48 kHz", 48000.0f, Dense(48000, 48000.0, 12)},
                          {"quarter-rate tone +12 dB", 44100.0f, QuarterRateTone(20000, 3.6f)},
                          {"quarter-rate tone at the ceiling", 48000.0f, QuarterRateTone(20000, 0.97f)}};
    for (const auto& c : cases)
    {
        TruePeakGuard guard;
        guard.Initialize();
        guard.SetSampleRate(c.rate);
        const auto y = Guard(guard, c.x, {c.x[0].size()});
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE(AllFinite(y[ch])) << c.name;
            // The ceiling is -0.3 dBTP; a 16x meter may read a little more
            // between the 4x points the guard watches, never above -0.1.
            const double peak = TruePeak16xDb(y[ch]);
            EXPECT_LE(peak, -0.1) << c.name << " channel " << ch;
            std::cout << c.name << " channel " << ch << ": " << TruePeak16xDb(c.x[ch]) << " dBTP in, " << peak
                      << " dBTP out (16x)\n";
            EXPECT_GT(peak, -1.0) << c.name << ": limited to the ceiling, not far below";
        }
    }
}

TEST(TruePeakGuard, QuietSignalsPassExactlyDelayed)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
    {
        TruePeakGuard guard;
        guard.Initialize();
        guard.SetSampleRate(rate);
        const int latency = guard.GetLatency();
        EXPECT_GT(latency, TruePeakGuard::scTaps) << rate;
        EXPECT_LT(latency, static_cast<int>(rate * 0.0015f)) << rate << ": a short look-ahead";
        // Under the ceiling everywhere, also between the samples; after a
        // loud passage, once the release is over, exact again.
        Stereo x{Noise(30000, 5, 0.5f), Sine(30000, 997.0, rate, 0.9)};
        for (std::size_t i = 2000; i < 2400; ++i)
            x[0][i] = 1.5f;
        const auto y = Guard(guard, x, RandomBlockSizes(x[0].size(), 1024, 9));
        for (int c = 0; c < 2; ++c)
        {
            for (std::size_t i = 0; i < static_cast<std::size_t>(latency); ++i)
                ASSERT_EQ(y[c][i], 0.0f) << rate;
            for (std::size_t i = latency; i < 1900; ++i)
                ASSERT_EQ(y[c][i], x[c][i - latency]) << rate << " frame " << i;
            const std::size_t settled = 2400 + static_cast<std::size_t>(rate * 1.0f); // over 20 release times
            for (std::size_t i = settled; i + latency < x[0].size(); ++i)
                ASSERT_EQ(y[c][i + latency], x[c][i]) << rate << " frame " << i;
        }
    }
}

TEST(TruePeakGuard, StaysFiniteAndAllocatesNothing)
{
    TruePeakGuard guard;
    guard.Initialize();
    guard.SetSampleRate(48000.0f);
    std::vector<float> square(4096), tiny(4096, 1.0e-40f), dc(4096, 1.0f), silence(4096, 0.0f);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? 1.0f : -1.0f;
    for (auto* signal : {&square, &tiny, &dc, &silence})
    {
        Stereo x{*signal, *signal};
        float* channels[2] = {x[0].data(), x[1].data()};
        EXPECT_NO_ALLOCATION(guard.Reset());
        EXPECT_NO_ALLOCATION(guard.SetSampleRate(44100.0f));
        EXPECT_NO_ALLOCATION(guard.Process(channels, 4096));
        EXPECT_TRUE(AllFinite(x[0]) && AllFinite(x[1]));
        EXPECT_LE(Peak(x[0]), 1.0f);
    }
}
} // namespace
