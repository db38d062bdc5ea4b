#include "ui/controls/AnalogMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using QuellanMasteringDesktop::AnalogMeter;
using P = juce::Point<double>;

namespace
{
// The standard-size geometry of the control panel's meters.
void StandardGeometry(AnalogMeter& meter)
{
    meter.setSize(201, 104);
    meter.SetPivot({100.0, 122.0});
    meter.SetScaleStartPoint({19.0, 42.0});
    meter.SetScaleEndPoint({183.0, 42.0});
    meter.SetShadowOffsetStart({-4.0, 3.0});
    meter.SetShadowOffsetEnd({4.0, 3.0});
    meter.SetNeedleThickness(2.0f);
}

// The needle's tip at a value: the midpoint of the quadrilateral's outer edge.
P Tip(const AnalogMeter::Geometry& g) { return (g.needle[0] + g.needle[1]) * 0.5; }

double Degrees(double radians) { return radians * 180.0 / juce::MathConstants<double>::pi; }

// Brings the needle to v the way the panel's smoothed feed does, in a step
// too small to leave a trail (a long jump keeps its trail until the next change).
void Settle(AnalogMeter& meter, float v)
{
    meter.SetValue(v > 0.01f ? v - 0.01f : v + 0.01f);
    meter.NextGeometry();
    meter.SetValue(v);
    meter.NextGeometry();
}
} // namespace

TEST(AnalogMeter, SweepFollowsTheScalePoints)
{
    AnalogMeter meter;
    StandardGeometry(meter);
    EXPECT_NEAR(Degrees(meter.GetStartAngle()), -135.36, 0.01);
    EXPECT_NEAR(Degrees(meter.GetEndAngle()), -43.95, 0.01);
    EXPECT_NEAR(meter.GetStartRadius(), 113.85, 0.01);
    EXPECT_NEAR(meter.GetEndRadius(), 115.28, 0.01);

    // At rest and at full scale the tip lies on the scale points.
    meter.SetValue(0.0f);
    auto g = meter.NextGeometry();
    EXPECT_NEAR(Tip(g).getDistanceFrom({19.0, 42.0}), 0.0, 1e-6);
    Settle(meter, 1.0f);
    g = meter.NextGeometry();
    EXPECT_NEAR(Tip(g).getDistanceFrom({183.0, 42.0}), 0.0, 1e-6);
}

TEST(AnalogMeter, EndAngleBelowTheStartSweepsThroughAFullTurn)
{
    AnalogMeter meter;
    meter.SetPivot({0.0, 0.0});
    meter.SetScaleStartPoint({-1.0, 0.1}); // just below the left: about +174 degrees
    meter.SetScaleEndPoint({-1.0, -0.1});  // just above: about -174 degrees
    EXPECT_GT(meter.GetEndAngle(), meter.GetStartAngle());
    EXPECT_NEAR(Degrees(meter.GetEndAngle() - meter.GetStartAngle()), 2.0 * Degrees(std::atan(0.1)), 1e-6)
        << "clockwise through 180 degrees";
}

TEST(AnalogMeter, ValuesAreClampedAndAnUnchangedValueIsNoChange)
{
    AnalogMeter meter;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float in, stored;
    } const cases[] = {{0.3f, 0.3f}, {1.4f, 1.0f}, {-0.2f, 0.0f}, {nan, 0.0f}, {0.7f, 0.7f}};
    for (const auto& c : cases)
    {
        meter.SetValue(c.in);
        EXPECT_FLOAT_EQ(meter.GetValue(), c.stored) << c.in;
    }
    Settle(meter, 0.2f);
    meter.SetValue(0.4f);
    const float previous = meter.GetPreviousValue();
    meter.SetValue(0.4f);
    EXPECT_FLOAT_EQ(meter.GetPreviousValue(), previous) << "the same value changes nothing";
}

TEST(AnalogMeter, LongMovesLeaveAFadedTrail)
{
    struct Case
    {
        float to;
        double trail, fade;
    } const cases[] = {
        {0.24f, 0.24, 1.0},                           // small step: one crisp needle
        {0.4f, 0.2, 1.0 / 21.0},                      // long step: the whole sweep, faded
        {0.265f, 0.2 + 0.4 * 0.065, 1.0 / (0.039 * 100.0 + 1.0)}, // partly shortened
    };
    for (const auto& c : cases)
    {
        AnalogMeter meter;
        StandardGeometry(meter);
        Settle(meter, 0.2f);
        meter.SetValue(c.to);
        const auto g = meter.NextGeometry();
        EXPECT_NEAR(g.trail, c.trail, 1e-6) << c.to;
        EXPECT_NEAR(g.fade, c.fade, 1e-5) << c.to;
    }
}

TEST(AnalogMeter, WithoutATrailNeedleAndShadowAreRectanglesFromThePivot)
{
    AnalogMeter meter;
    StandardGeometry(meter);
    Settle(meter, 0.5f);
    const auto g = meter.NextGeometry();
    ASSERT_DOUBLE_EQ(g.fade, 1.0);
    // Opposite sides are the needle's thickness apart, and the pivot edge is at the pivot.
    EXPECT_NEAR(g.needle[0].getDistanceFrom(g.needle[1]), 2.0, 1e-9);
    EXPECT_NEAR(g.needle[2].getDistanceFrom(g.needle[3]), 2.0, 1e-9);
    EXPECT_NEAR(((g.needle[2] + g.needle[3]) * 0.5).getDistanceFrom({100.0, 122.0}), 0.0, 1e-9);
    // The shadow's tip lies half way between the two offsets; its pivot points are not shifted.
    EXPECT_NEAR(((g.shadow[0] + g.shadow[1]) * 0.5 - Tip(g)).getDistanceFrom({0.0, 3.0}), 0.0, 1e-9);
    EXPECT_EQ(g.shadow[2], g.needle[2]);
    EXPECT_EQ(g.shadow[3], g.needle[3]);
}

TEST(AnalogMeter, PaintsTheNeedleInItsColourAboveTheShadow)
{
    AnalogMeter meter;
    StandardGeometry(meter);
    meter.SetNeedleThickness(4.0f);
    meter.SetNeedleColour(juce::Colours::red);
    meter.SetShadowColour(juce::Colours::blue);
    Settle(meter, 0.5f);
    const auto shot = meter.createComponentSnapshot(meter.getLocalBounds());
    // At value 0.5 the needle points at about -89.7 degrees: straight up from (100, 122).
    const auto needle = shot.getPixelAt(100, 60);
    EXPECT_GT(needle.getRed(), 200);
    EXPECT_LT(needle.getBlue(), 50);
    EXPECT_EQ(shot.getPixelAt(20, 60).getAlpha(), 0) << "nothing away from the needle";
    // The pivot lies below the bounds; drawing there is clipped, not an error.
}
