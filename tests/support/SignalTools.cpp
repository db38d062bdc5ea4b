/*
 * Generates reproducible test signals and measures them, so that a test can compare a processed
 * buffer with its input or with a reference. The generators depend only on their arguments;
 * JitterByOneUlp alone carries state, which the caller owns. GainDb builds on ToneAmplitude and
 * ResidualDb on MaxAbsDiff and Peak, and both finish in ToDb, whose floor keeps silence finite.
 */
#include "SignalTools.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace QuellanTest
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;
}

std::vector<float> Sine(std::size_t length, double frequencyHz, double sampleRate, double amplitude,
                        double phaseRad)
{
    std::vector<float> out(length);
    // The phase comes from the index in double, not from a running sum, so rounding does not build
    // up over a long signal. 1000 Hz at 48000 Hz with phase 0 peaks at n = 12.
    for (std::size_t n = 0; n < length; ++n)
        out[n] = static_cast<float>(amplitude * std::sin(kTwoPi * frequencyHz * double(n) / sampleRate + phaseRad));
    return out;
}

std::vector<float> Impulse(std::size_t length, std::size_t position, float value)
{
    std::vector<float> out(length, 0.0f);
    // A position past the end gives silence, not an error.
    if (position < length)
        out[position] = value;
    return out;
}

std::vector<float> Noise(std::size_t length, std::uint32_t seed, float amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(length);
    for (auto& v : out)
        v = dist(gen);
    return out;
}

void JitterByOneUlp(std::vector<float>& x, std::uint32_t& state)
{
    for (float& v : x)
    {
        // Unsigned wrap-around is the generator's modulus. The top bit picks the direction because
        // the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        // The targets 10 and -10 only give a direction, so samples must lie strictly between them
        // for up and down to hold.
        v = std::nextafter(v, (state >> 31) != 0 ? 10.0f : -10.0f);
    }
}

std::vector<double> NoiseDouble(std::size_t length, std::uint32_t seed, double amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<double> out(length);
    for (auto& v : out)
        v = dist(gen);
    return out;
}

double ToneAmplitude(const float* x, std::size_t count, double frequencyHz, double sampleRate)
{
    // Hann-windowed single bin: leakage from other tones and from a
    // non-integer number of periods stays far below test tolerances.
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t n = 0; n < count; ++n)
    {
        // The half-sample offset makes the window symmetric over the span. count must be positive,
        // as the result is divided by the window's sum.
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * (double(n) + 0.5) / double(count));
        const double ph = kTwoPi * frequencyHz * double(n) / sampleRate;
        re += w * x[n] * std::cos(ph);
        im -= w * x[n] * std::sin(ph);
        wsum += w;
    }
    // A real tone puts half its amplitude into this bin, hence the factor 2; dividing by wsum
    // undoes the window's own gain. At 0 Hz a constant therefore reads as twice its value.
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

double GainDb(const std::vector<float>& input, const std::vector<float>& output, double frequencyHz,
              double sampleRate, std::size_t start, std::size_t count)
{
    // start + count must not exceed either buffer's size; nothing here checks it.
    const double a = ToneAmplitude(input.data() + start, count, frequencyHz, sampleRate);
    const double b = ToneAmplitude(output.data() + start, count, frequencyHz, sampleRate);
    return ToDb(b / a);
}

float Peak(const float* x, std::size_t count)
{
    float p = 0.0f;
    for (std::size_t n = 0; n < count; ++n)
        p = std::max(p, std::fabs(x[n]));
    return p;
}

float Peak(const std::vector<float>& x) { return Peak(x.data(), x.size()); }

double Rms(const float* x, std::size_t count)
{
    if (count == 0)
        return 0.0;
    double s = 0.0;
    for (std::size_t n = 0; n < count; ++n)
        s += double(x[n]) * double(x[n]);
    return std::sqrt(s / double(count));
}

long FirstNonZero(const std::vector<float>& x, float threshold)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > threshold)
            return long(n);
    return -1;
}

long IndexOfPeak(const std::vector<float>& x)
{
    if (x.empty())
        return -1;
    long best = 0;
    // The strict comparison keeps the earliest of equal peaks.
    for (std::size_t n = 1; n < x.size(); ++n)
        if (std::fabs(x[n]) > std::fabs(x[std::size_t(best)]))
            best = long(n);
    return best;
}

bool AllFinite(const float* x, std::size_t count)
{
    for (std::size_t n = 0; n < count; ++n)
        if (!std::isfinite(x[n]))
            return false;
    return true;
}

bool AllFinite(const std::vector<float>& x) { return AllFinite(x.data(), x.size()); }

double MaxAbsDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double m = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        m = std::max(m, std::fabs(double(a[i]) - double(b[i])));
    return m;
}

double ResidualDb(const std::vector<float>& a, const std::vector<float>& b)
{
    const double peak = Peak(b);
    // A silent reference counts as peak 1, making the result an absolute level. A difference of
    // 0.001 against a peak of 0.5 gives about -54 dB.
    return ToDb(MaxAbsDiff(a, b) / (peak > 0.0 ? peak : 1.0));
}

std::vector<std::size_t> RandomBlockSizes(std::size_t total, std::size_t maxBlock, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::size_t> dist(1, std::max<std::size_t>(1, maxBlock));
    std::vector<std::size_t> sizes;
    std::size_t done = 0;
    while (done < total)
    {
        // The last block is cut so that the sizes add up to total exactly: draws of 3, 4, 4 for a
        // total of 10 give 3, 4, 3. Each draw is at least 1, so the loop ends.
        const std::size_t s = std::min(dist(gen), total - done);
        sizes.push_back(s);
        done += s;
    }
    return sizes;
}

// The floor of 1e-30 turns a zero gain into -600 dB instead of minus infinity.
double ToDb(double gain) { return 20.0 * std::log10(std::max(gain, 1e-30)); }

::testing::AssertionResult BuffersNear(const char* aExpr, const char* bExpr, const char*,
                                       const std::vector<float>& a, const std::vector<float>& b, double tol)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << aExpr << " has " << a.size() << " samples, " << bExpr
                                             << " has " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const double d = std::fabs(double(a[i]) - double(b[i]));
        // Written as a negation so that a NaN difference fails too; d > tol would let it pass.
        if (!(d <= tol))
            return ::testing::AssertionFailure() << aExpr << "[" << i << "] = " << a[i] << " but " << bExpr
                                                 << "[" << i << "] = " << b[i] << " (|diff| " << d << " > " << tol
                                                 << ")";
    }
    return ::testing::AssertionSuccess();
}
} // namespace QuellanTest
