#pragma once

#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Stereo helpers shared by the unit tests: a pair of channels and block-wise
// in-place processing through any unit's stereo Process.
namespace QuellanTest
{
struct Stereo
{
    Stereo() = default;
    Stereo(std::vector<float> l, std::vector<float> r) : left(std::move(l)), right(std::move(r)) {}
    explicit Stereo(std::size_t n) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t Size() const { return left.size(); }
    std::vector<float> left;
    std::vector<float> right;
};

// Runs process(float** channels, int n) over the signal in the given block
// sizes (cycled until the signal ends) and returns the output.
template <class Process>
Stereo RunBlocks(Stereo s, const std::vector<std::size_t>& sizes, Process&& process)
{
    std::size_t pos = 0;
    std::size_t k = 0;
    while (pos < s.Size())
    {
        const std::size_t n = std::min(sizes[k++ % sizes.size()], s.Size() - pos);
        float* ch[2] = {s.left.data() + pos, s.right.data() + pos};
        process(ch, int(n));
        pos += n;
    }
    return s;
}

template <class Process>
Stereo RunWhole(Stereo s, std::size_t block, Process&& process)
{
    return RunBlocks(std::move(s), std::vector<std::size_t>{block}, process);
}

// The same signal whole and in fixed (1, 17, 64, 512) and seeded random block
// sizes must give bit-identical output. make() returns a fresh unit (pointer
// like), process(unit, channels, n) runs one block.
template <class Make, class Process>
void ExpectBlockSizeInvariant(const Stereo& in, std::size_t maxBlock, std::uint32_t seed, Make&& make,
                              Process&& process)
{
    auto reference = make();
    const Stereo whole = RunWhole(in, in.Size(), [&](float** ch, int n) { process(*reference, ch, n); });
    for (const auto& sizes : {std::vector<std::size_t>{1}, {17}, {64}, {512}, RandomBlockSizes(in.Size(), maxBlock, seed)})
    {
        auto unit = make();
        const Stereo out = RunBlocks(in, sizes, [&](float** ch, int n) { process(*unit, ch, n); });
        EXPECT_BUFFERS_NEAR(out.left, whole.left, 0.0) << "first block size " << sizes.front();
        EXPECT_BUFFERS_NEAR(out.right, whole.right, 0.0) << "first block size " << sizes.front();
    }
}

// Random block sizes rounded down to a multiple of four (at least four), for
// units whose callers always pass whole groups of four.
inline std::vector<std::size_t> RandomBlocksOfFour(std::size_t total, std::size_t maxBlock, std::uint32_t seed)
{
    std::vector<std::size_t> sizes = RandomBlockSizes(total, maxBlock, seed);
    for (auto& n : sizes)
        n = std::max<std::size_t>(4, n / 4 * 4);
    return sizes;
}

// A full-scale square wave (period 128), full-scale DC and a constant in the
// denormal range: signals every unit must come through finite.
inline std::vector<std::vector<float>> HardSignals(std::size_t n)
{
    std::vector<float> square(n);
    for (std::size_t i = 0; i < n; ++i)
        square[i] = (i / 64) % 2 ? 1.0f : -1.0f;
    return {square, std::vector<float>(n, 1.0f), std::vector<float>(n, 1e-39f)};
}

// The golden captures' programme: noise added to the left tone and taken
// from the right one.
inline void AddOppositeNoise(std::vector<float>& l, std::vector<float>& r, std::uint32_t seed, float amplitude)
{
    const std::vector<float> noise = Noise(l.size(), seed, amplitude);
    for (std::size_t n = 0; n < l.size(); ++n)
    {
        l[n] += noise[n];
        r[n] -= noise[n];
    }
}

// Every step-th sample of both channels (from sample step on), interleaved.
inline std::vector<float> EveryNth(const std::vector<float>& l, const std::vector<float>& r, std::size_t step)
{
    std::vector<float> capture;
    for (std::size_t n = step; n < l.size(); n += step)
    {
        capture.push_back(l[n]);
        capture.push_back(r[n]);
    }
    return capture;
}

inline std::vector<float> Concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// (-1)^n x amplitude: the Nyquist tone, which the band split and the
// sibilance shelf pass at a known, constant gain.
inline std::vector<float> Nyquist(std::size_t n, float amplitude)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = (i % 2 == 0) ? amplitude : -amplitude;
    return x;
}
} // namespace QuellanTest

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace QuellanTest
{
// Small golden captures of the analogue models, kept as text beside the
// tests. With QUELLAN_GOLDEN=1 the values are printed in the file's format
// instead of compared, so a deliberate change is reviewed as a diff.
inline void ExpectGolden(const std::string& name, const std::vector<float>& values, double relativeTolerance)
{
    const std::string path = std::string(QUELLAN_SOURCE_DIR) + "/tests/dsp/units/golden/" + name + ".txt";
    const char* mode = std::getenv("QUELLAN_GOLDEN");
    if (mode != nullptr && std::string(mode) == "1")
    {
        std::printf("--- %s\n", path.c_str());
        for (const float v : values)
            std::printf("%.9g\n", double(v));
        return;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << "missing golden capture " << path;
    std::vector<double> expected;
    for (double v; file >> v;)
        expected.push_back(v);
    ASSERT_EQ(expected.size(), values.size()) << path;
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], relativeTolerance * std::max(1.0, std::fabs(expected[i])))
            << name << " value " << i;
}
} // namespace QuellanTest
