// The waveform panel's arithmetic without a window, so that the sanitizer
// builds see it: no song, an empty range, no width and huge or non-finite
// input give defined results; the tick step and zoom steps follow their
// rules.
#include <ui/waveform/TimeAxis.h>

#include <gtest/gtest.h>

#include <limits>

using namespace QuellanMasteringDesktop::TimeAxis;

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(TimeAxis, ConversionsToIntAreDefinedForEveryInput)
{
    // Fractions are cut towards zero, NaN becomes 0 and values beyond the int range stop at its
    // ends. A plain cast of those last inputs would be undefined behaviour.
    const std::pair<double, int> toInt[] = {
        {0.0, 0}, {2.9, 2}, {-2.9, -2}, {kNaN, 0}, {kInf, INT_MAX}, {-kInf, INT_MIN}, {1e300, INT_MAX}, {-1e300, INT_MIN},
    };
    for (const auto& [x, expected] : toInt)
        EXPECT_EQ(ToInt(x), expected) << x;

    EXPECT_EQ(ToPixel(12.7), 12);
    EXPECT_EQ(ToPixel(kNaN), 0);
    // Far enough inside the int range that a difference of two cannot overflow.
    EXPECT_EQ(ToPixel(1e300), 1 << 24);
    // The limit is the same on both sides, so two pixels differ by at most 2^25, far below the int
    // maximum.
    EXPECT_EQ(ToPixel(-kInf), -(1 << 24));
}

TEST(TimeAxis, TimeAndXMapBothWaysAndDegenerateAxesStayAtTheirLeftEdge)
{
    // 10 s over 1000 pixels starting at x 6.
    EXPECT_DOUBLE_EQ(XOfTime(2.5, 0.0, 10.0, 6.0, 1000.0), 256.0);
    // 2.5 s is a quarter of the range: 6 + 0.25 * 1000 = 256, and the same numbers lead back.
    EXPECT_DOUBLE_EQ(TimeOfX(256.0, 0.0, 10.0, 6.0, 1000.0), 2.5);
    EXPECT_DOUBLE_EQ(TimeOfX(-50.0, 2.0, 4.0, 0.0, 100.0), 2.0) << "clamped to the visible range";
    EXPECT_DOUBLE_EQ(TimeOfX(500.0, 2.0, 4.0, 0.0, 100.0), 4.0);

    struct Case
    {
        const char* label;
        double start, end, width;
    };
    const Case degenerate[] = {
        {"no song", 0.0, 0.0, 1000.0},
        {"empty range", 3.0, 3.0, 1000.0},
        {"zero width", 0.0, 10.0, 0.0},
        {"negative width", 0.0, 10.0, -20.0},
        {"no song, no width", 0.0, 0.0, 0.0},
        {"non-finite range", 0.0, kInf, 100.0},
    };
    for (const auto& c : degenerate)
    {
        const double x = XOfTime(1.0, c.start, c.end, 6.0, c.width);
        EXPECT_TRUE(std::isfinite(x)) << c.label;
        const double t = TimeOfX(50.0, c.start, c.end, 6.0, c.width);
        // Only an infinite range may give an infinite time; the x above must be finite even then.
        EXPECT_TRUE(std::isfinite(t) || !std::isfinite(c.end)) << c.label;
        EXPECT_GE(t, c.start) << c.label;
        // Written as "not greater than 0" so that a NaN step would count as no step too.
        EXPECT_EQ(TickStep(c.start, c.end, c.width) > 0.0, false) << c.label;
    }
    EXPECT_DOUBLE_EQ(XOfTime(1.0, 3.0, 3.0, 6.0, 1000.0), 6.0);
    EXPECT_DOUBLE_EQ(TimeOfX(50.0, 0.0, 10.0, 6.0, 0.0), 0.0);
}

TEST(TimeAxis, TicksAreWholeSecondsOrPowersOfTwoAboutEveryHundredPixels)
{
    // The step starts from the seconds in 100 pixels. From 1 s up it is whole: 180 s over 1012
    // pixels give 17.8, so 18. Below that it goes up to the next power of two: 3 s over 1000 give
    // 0.3, so 0.5, and 0.6 becomes 1.
    const std::tuple<double, double, double> cases[] = {
        // visible seconds, width, step
        {10.0, 1000.0, 1.0}, {100.0, 1000.0, 10.0}, {3.0, 1000.0, 0.5}, {0.5, 1000.0, 0.0625},
        {4.0, 1012.0, 0.5},  {180.0, 1012.0, 18.0}, {1.0, 1012.0, 0.125}, {6.0, 1000.0, 1.0},
    };
    for (const auto& [seconds, width, step] : cases)
        EXPECT_DOUBLE_EQ(TickStep(20.0, 20.0 + seconds, width), step) << seconds << " s over " << width;
}

TEST(TimeAxis, ZoomStepsFollowTheirRulesAndStayWithinTheSong)
{
    struct Case
    {
        const char* label;
        bool in;
        Range current, total;
        bool taken;
        Range target;
    };
    // Zooming in is refused when half the range would be under a second: 2 s may become 1 s, but
    // 1.5 s may not become 0.75 s. Zooming out doubles first and then shifts: 8 to 10 becomes 7 to
    // 11, which moves back to 6 to 10. A doubled length beyond the song gives the whole song.
    const Case cases[] = {
        {"+ halves about the centre", true, {1.0, 5.0}, {0.0, 10.0}, true, {2.0, 4.0}},
        {"+ from 2 s gives 1 s", true, {3.0, 5.0}, {0.0, 10.0}, true, {3.5, 4.5}},
        {"+ from 1.5 s is refused", true, {3.0, 4.5}, {0.0, 10.0}, false, {}},
        {"+ from 0.04 s is refused", true, {3.0, 3.04}, {0.0, 10.0}, false, {}},
        {"+ on an empty range is refused", true, {0.0, 0.0}, {0.0, 0.0}, false, {}},
        {"- doubles about the centre", false, {4.0, 6.0}, {0.0, 10.0}, true, {3.0, 7.0}},
        {"- near the start shifts to 0", false, {0.5, 2.5}, {0.0, 10.0}, true, {0.0, 4.0}},
        {"- near the end shifts back", false, {8.0, 10.0}, {0.0, 10.0}, true, {6.0, 10.0}},
        {"- past the song shows it whole", false, {2.0, 8.0}, {0.0, 10.0}, true, {0.0, 10.0}},
        {"- on a 0.8 s song is refused", false, {0.0, 0.8}, {0.0, 0.8}, false, {}},
        {"- on a song of no length is refused", false, {0.0, 0.0}, {0.0, 0.0}, false, {}},
    };
    for (const auto& c : cases)
    {
        const auto target = ZoomTarget(c.in, c.current, c.total);
        // Fatal on a mismatch, so the target is read below only where one was expected; refused
        // cases end at the check that follows.
        ASSERT_EQ(target.has_value(), c.taken) << c.label;
        if (!target)
            continue;
        EXPECT_DOUBLE_EQ(target->first, c.target.first) << c.label;
        EXPECT_DOUBLE_EQ(target->second, c.target.second) << c.label;
        EXPECT_GE(target->second - target->first, scMinimumZoomSeconds) << c.label;
    }
}

TEST(TimeAxis, LaneValuesLieBetweenTheMarginsAndZeroHeightIsNeutral)
{
    // The margin of 24 is taken off both ends, leaving 24 to 255. Y grows downwards, so value 1 is
    // at the top and 0.5 at 24 + 231 / 2 = 139.5.
    const auto axis = ValueAxis::For(0.0, 279.0, 24.0);
    EXPECT_DOUBLE_EQ(axis.YOfValue(1.0), 24.0);
    EXPECT_DOUBLE_EQ(axis.YOfValue(0.0), 255.0);
    EXPECT_DOUBLE_EQ(axis.YOfValue(0.5), 139.5);
    EXPECT_DOUBLE_EQ(axis.ValueOfY(139.5), 0.5);
    EXPECT_DOUBLE_EQ(axis.ValueOfY(-100.0), 1.0) << "clamped";
    EXPECT_DOUBLE_EQ(axis.ValueOfY(1000.0), 0.0);
    EXPECT_DOUBLE_EQ(axis.ValueOfY(kNaN), 1.0);

    // At 48 the two margins use up the whole height, and below that they would cross: a height of
    // 30 would put the bottom at 6, above the top at 24. The axis must then be flat, never
    // inverted.
    for (double height : {0.0, 30.0, 48.0, -5.0})
    {
        const auto flat = ValueAxis::For(0.0, height, 24.0);
        EXPECT_GE(flat.bottom, flat.top) << height;
        EXPECT_TRUE(std::isfinite(flat.ValueOfY(10.0))) << height;
        EXPECT_GE(flat.ValueOfY(10.0), 0.0) << height;
        EXPECT_LE(flat.ValueOfY(10.0), 1.0) << height;
    }
    // With no room between the margins, each y means the middle value.
    EXPECT_DOUBLE_EQ(ValueAxis::For(0.0, 48.0, 24.0).ValueOfY(10.0), 0.5);
}
