/*
 * Measures fast float powers, exponentials and logarithms against the double-precision standard
 * library rounded to float. The sweeps count the error in steps between neighbouring floats, while
 * special inputs are compared with exact values. The block form is then held bit for bit to the
 * scalar call, so what the sweeps show for scalar Pow10 carries over to it.
 */
#include <units/FastMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace FastMath = Orv::Dax::FX::Sable::FastMath;

namespace
{
// Distance in representable floats; both finite and of one sign.
std::int64_t UlpDistance(float a, float b)
{
    std::int32_t ia, ib;
    // Copying the bits avoids an aliasing violation. For finite floats of one sign, neighbours
    // have consecutive bit patterns: 1.0f and the next float above it give integers that differ by
    // 1.
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    return std::llabs(std::int64_t(ia) - std::int64_t(ib));
}

struct Sweep
{
    float from, to;
    int steps;
};

// Worst distance from the correctly rounded value over an even sweep, plus
// the share of points that are not exactly it.
template <typename Fast, typename Exact>
void ExpectFaithful(const char* name, Fast fast, Exact exact, Sweep s, std::int64_t maxUlps, double maxInexactShare)
{
    std::int64_t worst = 0;
    int inexact = 0;
    float worstAt = s.from;
    for (int i = 0; i <= s.steps; ++i)
    {
        const float x = s.from + (s.to - s.from) * float(i) / float(s.steps);
        const float want = float(exact(double(x)));
        const float got = fast(x);
        const std::int64_t d = UlpDistance(got, want);
        if (d != 0)
            ++inexact;
        if (d > worst)
        {
            worst = d;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, maxUlps) << name << " at " << worstAt;
    // Both ends of the sweep count, hence steps + 1. With 2000003 steps and a share of 5e-3, at
    // most 10000 of the 2000004 points may miss the rounded value.
    EXPECT_LE(double(inexact) / double(s.steps + 1), maxInexactShare) << name;
}
} // namespace

TEST(FastMath, ExponentialsAreCorrectlyRoundedButForRareNeighbours)
{
    const auto pow10 = [](double x) { return std::pow(10.0, x); };
    const auto exp = [](double x) { return std::exp(x); };
    // Gains in dB / 20 and the units' control ranges, then the whole float range.
    for (const Sweep s : {Sweep{-6.0f, 6.0f, 2000003}, Sweep{-37.9f, 38.5f, 2000003}})
        ExpectFaithful("Pow10", FastMath::Pow10, pow10, s, 1, 5e-3);
    for (const Sweep s : {Sweep{-10.0f, 10.0f, 2000003}, Sweep{-87.3f, 88.7f, 2000003}})
        ExpectFaithful("Exp", FastMath::Exp, exp, s, 1, 5e-3);
}

TEST(FastMath, LogarithmIsCorrectlyRoundedButForRareNeighbours)
{
    const auto log10 = [](double x) { return std::log10(x); };
    for (const Sweep s : {Sweep{1e-6f, 2.0f, 2000003}, Sweep{0.5f, 1.5f, 2000003}, Sweep{1.0f, 3e38f, 2000003}})
        ExpectFaithful("Log10", FastMath::Log10, log10, s, 1, 5e-3);
}

TEST(FastMath, SpecialValuesFollowLibm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(FastMath::Pow10(0.0f), 1.0f);
    EXPECT_EQ(FastMath::Exp(0.0f), 1.0f);
    for (int k = -10; k <= 10; ++k)
        EXPECT_EQ(FastMath::Pow10(float(k)), float(std::pow(10.0, k))) << "10^" << k;
    // The largest float is about 3.4e38, so 10^39 and e^89 overflow to infinity. Results below
    // half the smallest subnormal, about 7.0e-46, round to 0; e^-104 is about 6.8e-46 and only
    // just qualifies.
    EXPECT_EQ(FastMath::Pow10(39.0f), inf);
    EXPECT_EQ(FastMath::Pow10(inf), inf);
    EXPECT_EQ(FastMath::Pow10(-46.0f), 0.0f);
    EXPECT_EQ(FastMath::Pow10(-inf), 0.0f);
    EXPECT_EQ(FastMath::Exp(89.0f), inf);
    EXPECT_EQ(FastMath::Exp(-104.0f), 0.0f);
    EXPECT_TRUE(std::isnan(FastMath::Pow10(nan)));
    EXPECT_TRUE(std::isnan(FastMath::Exp(nan)));
    EXPECT_EQ(FastMath::Log10(1.0f), 0.0f);
    EXPECT_EQ(FastMath::Log10(0.0f), -inf);
    EXPECT_TRUE(std::isnan(FastMath::Log10(-1.0f)));
    EXPECT_TRUE(std::isnan(FastMath::Log10(nan)));
}

// The two-lane form must round every value as the scalar call does, also
// where a pair straddles the table's range and for an odd count.
TEST(FastMath, BlockFormEqualsTheScalarCall)
{
    std::vector<float> x;
    for (int i = 0; i <= 200001; ++i)
        x.push_back(-8.0f + 16.0f * float(i) / 200001.0f);
    // The sweep leaves 200002 values, an even count, so 38 pairs with 39, -44 with -46 and
    // infinity with NaN, while the final 0 has no partner. Inserting one value would shift these
    // pairs.
    for (float v : {38.0f, 39.0f, -44.0f, -46.0f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), 0.0f})
        x.push_back(v);
    std::vector<float> out(x.size());
    FastMath::Pow10Block(x.data(), out.data(), int(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const float want = FastMath::Pow10(x[i]);
        // Bytes are compared because NaN never equals itself and 0 equals -0.
        ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0) << "10^" << x[i];
    }
}
