#include <toolkit/core/LinearInterpCurveNotUniform.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::TK::LinearInterpCurveNotUniform;

namespace
{
struct Square
{
    float operator()(float v) const { return v * v; }
};

// A diode-like increasing law, as the solvers' elements have.
struct SoftDiode
{
    float operator()(float v) const { return 1e-3f * (std::exp(2.0f * v) - 1.0f); }
};

// Solves i = law(p + K i) by bisection in double: the implicit equation that
// the sheared curve answers in one lookup.
double SolveImplicit(double p, double k)
{
    const auto law = [](double v) { return 1e-3 * (std::exp(2.0 * v) - 1.0); };
    double lo = std::min(0.0, law(p));
    double hi = std::max(0.0, law(p));
    for (int n = 0; n < 200; ++n)
    {
        const double mid = 0.5 * (lo + hi);
        if (mid - law(p + k * mid) > 0.0)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
}
} // namespace

TEST(LinearInterpCurveNotUniform, GridAndLookupOnTheUnshearedCurve)
{
    LinearInterpCurveNotUniform curve;
    curve.SetGrid(5, -2.0f, 2.0f);
    ASSERT_TRUE(curve.IsInitialized());
    const auto* pts = curve.GetPoints();
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(pts[k].x, float(k - 2));
        EXPECT_EQ(pts[k].gridX, float(k - 2));
        EXPECT_EQ(pts[k].y, 0.0f);
    }

    Square law;
    curve.FillCurve(law, -0.5f, 3.0f);
    EXPECT_EQ(pts[4].slope, 0.0f);

    struct Case
    {
        float p;
        float expected;
        const char* what;
    };
    const Case cases[] = {
        {-2.0f, 4.0f, "first abscissa"},
        {2.0f, 4.0f, "last abscissa"},
        {1.0f, 1.0f, "inner abscissa: segment that starts there"},
        {0.0f, 0.0f, "middle abscissa"},
        {0.25f, 0.25f, "inside [0, 1]: chord of v^2"},
        {-1.5f, 2.5f, "inside [-2, -1]"},
        {-3.0f, 4.5f, "below: slope -0.5"},
        {2.5f, 5.5f, "above: slope 3"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(curve.GetValue(c.p), c.expected) << c.what;

    // With a zero slope below, everything below the first point is y[0].
    curve.FillCurve(law, 0.0f, 0.0f);
    EXPECT_EQ(curve.GetValue(-100.0f), 4.0f);
    EXPECT_EQ(curve.GetValue(100.0f), 4.0f);
}

TEST(LinearInterpCurveNotUniform, ShearedCurveSolvesTheImplicitElementEquation)
{
    // The solvers' sizes: 10001 points on [-2, 2], K of the order of -150.
    const float k = -155.66832f;
    LinearInterpCurveNotUniform curve;
    curve.SetGrid(10001, -2.0f, 2.0f);
    SoftDiode law;
    const float hi = (law(2.0f) - law(2.0f - 4e-4f)) / 4e-4f;
    curve.FillCurve(law, 0.0f, hi);
    curve.ShiftForKMethod(k);

    // Sheared abscissae ascend (K < 0, law increasing), so the bisection is valid.
    const auto* pts = curve.GetPoints();
    for (int n = 1; n < curve.GetCount(); ++n)
        ASSERT_GT(pts[n].x, pts[n - 1].x) << n;

    // Inside the table: p from x[0] (about -2.15) to x[last] (about 10.3).
    for (double p = double(pts[0].x); p <= double(pts[10000].x); p += 0.0137)
    {
        const double expected = SolveImplicit(p, k);
        const double got = curve.GetValue(float(p));
        // Linear interpolation on a 0.4 mV voltage grid, plus float rounding.
        EXPECT_NEAR(got, expected, 1e-6 + 1e-4 * std::fabs(expected)) << "p = " << p;
    }
    EXPECT_NEAR(curve.GetSlopeAbove(), hi / (1.0f - k * hi), 1e-6f * hi);
    EXPECT_EQ(curve.GetSlopeBelow(), 0.0f);
}

// The lookup starts from the segment it found last; whatever the order of
// the queries, the answer must be the plain bisection's.
TEST(LinearInterpCurveNotUniform, LookupFromTheLastSegmentEqualsPlainBisection)
{
    LinearInterpCurveNotUniform curve;
    curve.SetGrid(10001, -2.0f, 2.0f);
    SoftDiode law;
    curve.FillCurve(law, 0.0f, 0.1f);
    curve.ShiftForKMethod(-155.66832f);
    const auto* pts = curve.GetPoints();
    const int last = curve.GetCount() - 1;
    const auto bisect = [&](float p) {
        if (pts[0].x >= p)
            return (p - pts[0].x) * curve.GetSlopeBelow() + pts[0].y;
        if (p >= pts[last].x)
            return (p - pts[last].x) * curve.GetSlopeAbove() + pts[last].y;
        int lo = 0, hi = last;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) / 2;
            (pts[mid].x > p ? hi : lo) = mid;
        }
        return (p - pts[lo].x) * pts[lo].slope + pts[lo].y;
    };

    std::vector<float> queries;
    for (int n = 0; n < 4000; ++n) // slow sweeps, as a side chain moves
        queries.push_back(float(4.0 * std::sin(0.003 * n) + 2.0));
    for (float p : QuellanTest::Noise(4000, 17, 12.0f)) // jumps anywhere, out of range too
        queries.push_back(p);
    for (int k = 0; k <= last; k += 7) // exactly on abscissae
        queries.push_back(pts[k].x);
    for (float p : queries)
        ASSERT_EQ(curve.GetValue(p), bisect(p)) << "p = " << p;
    // NaN passes through without a search from a bad segment.
    EXPECT_TRUE(std::isnan(curve.GetValue(std::nanf(""))));
    EXPECT_EQ(curve.GetValue(0.5f), bisect(0.5f));
}

TEST(LinearInterpCurveNotUniform, ShiftsDoNotAccumulate)
{
    LinearInterpCurveNotUniform once;
    LinearInterpCurveNotUniform twice;
    SoftDiode law;
    for (auto* c : {&once, &twice})
    {
        c->SetGrid(101, -2.0f, 2.0f);
        c->FillCurve(law, 0.01f, 0.1f);
    }
    once.ShiftForKMethod(-20.0f);
    twice.ShiftForKMethod(-20.0f);
    twice.ShiftForKMethod(-20.0f);
    for (int n = 0; n < 101; ++n)
    {
        EXPECT_EQ(once.GetPoints()[n].x, twice.GetPoints()[n].x);
        EXPECT_EQ(once.GetPoints()[n].slope, twice.GetPoints()[n].slope);
    }
    EXPECT_EQ(once.GetSlopeAbove(), twice.GetSlopeAbove());

    twice.ShiftForKMethod(0.0f);
    for (int n = 0; n < 101; ++n)
        EXPECT_EQ(twice.GetPoints()[n].x, twice.GetPoints()[n].gridX);
    EXPECT_EQ(twice.GetSlopeBelow(), 0.01f);
    EXPECT_EQ(twice.GetSlopeAbove(), 0.1f);
}

TEST(LinearInterpCurveNotUniform, SetGridAgainReplacesAndReleaseClears)
{
    LinearInterpCurveNotUniform curve;
    Square law;
    curve.SetGrid(11, 0.0f, 1.0f);
    curve.FillCurve(law, 1.0f, 1.0f);
    curve.SetGrid(3, -1.0f, 1.0f);
    EXPECT_EQ(curve.GetCount(), 3);
    EXPECT_EQ(curve.GetSlopeBelow(), 0.0f);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(curve.GetPoints()[n].y, 0.0f);
    curve.Release();
    EXPECT_FALSE(curve.IsInitialized());
    EXPECT_EQ(curve.GetPoints(), nullptr);
}

TEST(LinearInterpCurveNotUniform, LookupAndShiftAllocateNothing)
{
    LinearInterpCurveNotUniform curve;
    SoftDiode law;
    curve.SetGrid(10001, -2.0f, 2.0f);
    curve.FillCurve(law, 0.0f, 0.1f);
    float sink = 0.0f;
    EXPECT_NO_ALLOCATION(curve.ShiftForKMethod(-100.0f));
    EXPECT_NO_ALLOCATION(for (float p = -1.0f; p < 1.0f; p += 0.01f) sink += curve.GetValue(p));
    EXPECT_TRUE(std::isfinite(sink));
}
