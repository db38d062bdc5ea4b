/*
 * Checks a curve stored as evenly spaced points and read by linear interpolation, with a chosen
 * slope on either side of the grid. A curve is used in a fixed order: SetGrid places the points,
 * FillCurve or FillTable supplies values and the two outer slopes, and GetValue reads. The tests
 * concentrate on the ends of the grid, where a wrong index would read past the last segment.
 */
#include <units/UniformInterpCurve.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::FX::Sable::UniformInterpCurve;

namespace
{
TEST(UniformInterpCurve, ReproducesALineInsideAndExtrapolatesOutside)
{
    UniformInterpCurve c;
    // 301 points make 300 segments of 0.02. Outside them the slope of 2 carries the line on: at -7
    // the result is -3 + 2 x (-5) = -13.
    c.SetGrid(301, -2.0f, 4.0f);
    c.FillCurve([](float x) { return 2.0f * x + 1.0f; }, 2.0f, 2.0f);
    for (float x : {-2.0f, -1.99f, -0.5f, 0.0f, 1.2345f, 3.999f, 4.0f, -7.0f, 11.0f})
        EXPECT_NEAR(c.GetValue(x), 2.0f * x + 1.0f, 2e-5f) << x;
}

TEST(UniformInterpCurve, FlatExtrapolationAndEndpointBranches)
{
    UniformInterpCurve c;
    c.SetGrid(1001, 0.0f, 1.0f);
    c.FillCurve([](float x) { return std::tanh(3.0f * x) + 0.1f; }, 0.0f, 0.0f);
    const float y0 = c.points[0].y, yLast = c.points[1000].y;
    for (float x : {0.0f, -0.001f, -100.0f})
        EXPECT_EQ(c.GetValue(x), y0) << x;
    // x = 1 exactly reads the last point, not the end of the last segment.
    for (float x : {1.0f, 1.001f, 100.0f})
        EXPECT_EQ(c.GetValue(x), yLast) << x;
    // The largest float below 1 still falls in the last segment and has to meet the end point
    // without a jump.
    EXPECT_NEAR(c.GetValue(std::nextafter(1.0f, 0.0f)), yLast, 1e-6f);
}

TEST(UniformInterpCurve, InterpolationErrorStaysWithinTheSegmentBound)
{
    // Linear interpolation of f errs by at most h^2/8 max|f''|; a wrong
    // segment index or slope would blow far past it.
    struct Case
    {
        int count;
        float xMin, xMax;
    };
    for (const Case g : {Case{10000, -5.0f, 5.0f}, Case{100000, -3.0f, 0.5f}, Case{2, -1.0f, 1.0f}})
    {
        UniformInterpCurve c;
        c.SetGrid(g.count, g.xMin, g.xMax);
        c.FillCurve([](float x) { return std::sin(x); }, 0.0f, 0.0f);
        // Two points over -1 to 1 give h = 2 and a bound of 0.5; with 10000 points the h term is
        // about 1.3e-7 and rounding dominates.
        const double h = double(g.xMax - g.xMin) / double(g.count - 1);
        const double bound = h * h / 8.0 + 2e-6; // plus float rounding of x and y
        const auto u = QuellanTest::Noise(20000, 31u);
        for (float r : u)
        {
            // Maps noise from -1..1 onto the grid's range.
            const float x = g.xMin + (r * 0.5f + 0.5f) * (g.xMax - g.xMin);
            ASSERT_NEAR(c.GetValue(x), std::sin(double(x)), bound) << g.count << " points, x " << x;
        }
        EXPECT_NEAR(c.GetValue(std::nextafter(g.xMax, g.xMin)), std::sin(double(g.xMax)), bound);
    }
}

TEST(UniformInterpCurve, FillsFromATableAndRegrids)
{
    const std::vector<float> table{0.0f, 1.0f, 4.0f, 9.0f, 16.0f};
    UniformInterpCurve c;
    c.SetGrid(5, 0.0f, 4.0f);
    c.FillTable(table.data(), -1.0f, 3.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.GetValue(float(i)), table[std::size_t(i)]);
    // Halfway between 4 and 9 is 6.5. Outside, the slopes apply: 0 + (-1) x (-2) = 2 below and 16
    // + 3 x 1 = 19 above.
    EXPECT_FLOAT_EQ(c.GetValue(2.5f), 6.5f);
    EXPECT_FLOAT_EQ(c.GetValue(-2.0f), 2.0f);
    EXPECT_FLOAT_EQ(c.GetValue(5.0f), 19.0f);
    EXPECT_NO_ALLOCATION(c.GetValue(1.5f));

    // A new grid replaces the old points and also drops the upper slope of 3 back to zero.
    c.SetGrid(3, 10.0f, 20.0f);
    EXPECT_EQ(c.count, 3);
    EXPECT_FLOAT_EQ(c.points[1].x, 15.0f);
    EXPECT_EQ(c.slopeAbove, 0.0f);
    c.Deinitialize();
    EXPECT_FALSE(c.initialised);
    EXPECT_EQ(c.points, nullptr);
    EXPECT_EQ(c.count, 0);
}
} // namespace
