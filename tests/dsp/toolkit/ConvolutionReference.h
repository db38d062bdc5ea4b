#pragma once

// Slow, obvious twins of the convolution engines: direct convolution in
// double precision.

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

namespace QuellanTest
{
// y[n] = sum_k h[k] x[n - delay - k] for n in [0, outputLength).
inline std::vector<double> DirectConvolution(const std::vector<float>& x, const std::vector<float>& h,
                                             std::size_t outputLength, std::size_t delay = 0)
{
    std::vector<double> y(outputLength, 0.0);
    const std::vector<double> hd(h.begin(), h.end());
    for (std::size_t m = 0; m < x.size(); ++m)
    {
        const double xm = x[m];
        if (xm == 0.0)
            continue;
        const std::size_t start = m + delay;
        if (start >= outputLength)
            break;
        const std::size_t count = std::min(hd.size(), outputLength - start);
        double* out = y.data() + start;
        for (std::size_t k = 0; k < count; ++k)
            out[k] += xm * hd[k];
    }
    return y;
}

// Exponentially decaying noise, the shape of a room or device response, so
// that late partitions carry small but non-zero taps.
inline std::vector<float> DecayingNoiseResponse(std::size_t length, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> h(length);
    const double decayPerTap = 6.9 / double(length > 0 ? length : 1); // -60 dB over the length
    for (std::size_t k = 0; k < length; ++k)
        h[k] = float(dist(gen) * std::exp(-decayPerTap * double(k)));
    return h;
}

inline std::vector<float> ToFloat(const std::vector<double>& v)
{
    return std::vector<float>(v.begin(), v.end());
}
// Output of a response that changes at a point of the input: input samples
// before switchHead meet the old taps 0 .. headLength-1, those before
// switchTail the old later taps, the rest the new ones.
inline std::vector<float> SwitchedReference(const std::vector<float>& x, const std::vector<float>& oldTaps,
                                     const std::vector<float>& newTaps, std::size_t headLength,
                                     std::size_t switchHead, std::size_t switchTail, std::size_t delay)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t m = 0; m < x.size(); ++m)
        for (std::size_t k = 0; k < oldTaps.size() && m + delay + k < x.size(); ++k)
        {
            const bool useOld = m < (k < headLength ? switchHead : switchTail);
            y[m + delay + k] += double(x[m]) * double(useOld ? oldTaps[k] : newTaps[k]);
        }
    return ToFloat(y);
}

} // namespace QuellanTest
