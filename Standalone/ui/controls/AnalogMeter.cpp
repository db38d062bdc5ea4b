/*
 * Draws a needle and its shadow as two filled quadrilaterals computed from a value in a range. The
 * setters store their input and ask for a repaint; those for the pivot and the scale ends first
 * recompute the angles and radii that the drawing interpolates. SetValue keeps the value it
 * replaces, and paint calls NextGeometry, which turns the pair into a wedge and moves the older
 * value on. Drawing is therefore stateful: an extra NextGeometry call can shorten the trail that
 * the next paint shows.
 */
#include "AnalogMeter.h"

#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
using P = juce::Point<double>;

// Unit vector at right angles to the direction a.
P Normal(double a) { return {-std::sin(a), std::cos(a)}; }
} // namespace

AnalogMeter::AnalogMeter() { UpdateAngles(); }

AnalogMeter::~AnalogMeter() = default;

void AnalogMeter::resized() {}

void AnalogMeter::UpdateAngles()
{
    const auto start = mScaleStart - mPivot;
    const auto end = mScaleEnd - mPivot;
    mStartRadius = start.getDistanceFromOrigin();
    mEndRadius = end.getDistanceFromOrigin();
    mStartAngle = std::atan2(start.y, start.x);
    mEndAngle = std::atan2(end.y, end.x);
    // The needle sweeps towards growing angles, clockwise on screen as y points down, so the end
    // must lie above the start. From 170 to -170 degrees becomes 170 to 190, a sweep of 20; equal
    // angles give a full turn.
    if (mEndAngle <= mStartAngle)
        mEndAngle += juce::MathConstants<double>::twoPi;
    repaint();
}

void AnalogMeter::SetPivot(P pivot)
{
    mPivot = pivot;
    UpdateAngles();
}

void AnalogMeter::SetScaleStartPoint(P point)
{
    mScaleStart = point;
    UpdateAngles();
}

void AnalogMeter::SetScaleEndPoint(P point)
{
    mScaleEnd = point;
    UpdateAngles();
}

void AnalogMeter::SetShadowOffsetStart(P offset)
{
    mShadowOffsetStart = offset;
    repaint();
}

void AnalogMeter::SetShadowOffsetEnd(P offset)
{
    mShadowOffsetEnd = offset;
    repaint();
}

void AnalogMeter::SetNeedleColour(juce::Colour colour)
{
    mNeedleColour = colour;
    repaint();
}

void AnalogMeter::SetNeedleThickness(float thickness)
{
    mNeedleThickness = thickness;
    repaint();
}

void AnalogMeter::SetShadowColour(juce::Colour colour)
{
    mShadowColour = colour;
    repaint();
}

void AnalogMeter::SetRange(float minimum, float maximum)
{
    mRangeMinimum = minimum;
    mRangeMaximum = maximum;
    repaint();
}

void AnalogMeter::SetValue(float value)
{
    if (!(value > mRangeMinimum)) // NaN too
        value = mRangeMinimum;
    else if (value > mRangeMaximum)
        value = mRangeMaximum;
    if (value == mValue)
        return;
    mPreviousValue = mValue;
    mValue = value;
    repaint();
}

AnalogMeter::Geometry AnalogMeter::NextGeometry()
{
    Geometry geometry;
    const double v = mValue;
    const double q = mPreviousValue;
    const double s = static_cast<double>(mRangeMaximum) - static_cast<double>(mRangeMinimum);

    // Moves up to 0.05 leave no trail; from 0.075 on the whole sweep stays.
    const double d = v - q;
    const double k = juce::jmin(1.0, juce::jmax(0.0, std::abs(d) - 0.05) * 40.0);
    // With q = 0.2 and v = 0.26, k is 0.4 and t is 0.236, so the wedge spans 0.024 and fade is
    // about 0.29. A repaint without a new value then draws no trail, whereas a full sweep keeps t
    // at q and is drawn again until the value changes.
    const double t = q + (1.0 - k) * d;
    mPreviousValue = static_cast<float>(t);
    geometry.trail = mPreviousValue;

    // An empty range rests the needle at the start point instead of dividing by zero.
    const double nv = s != 0.0 ? (v - mRangeMinimum) / s : 0.0;
    const double nt = s != 0.0 ? (t - mRangeMinimum) / s : 0.0;
    const double av = mStartAngle + (mEndAngle - mStartAngle) * nv;
    const double at = mStartAngle + (mEndAngle - mStartAngle) * nt;
    const double rv = mStartRadius + (mEndRadius - mStartRadius) * nv;
    const double rt = mStartRadius + (mEndRadius - mStartRadius) * nt;
    const P tv = mPivot + P(std::cos(av), std::sin(av)) * rv;
    const P tt = mPivot + P(std::cos(at), std::sin(at)) * rt;
    const P ov = mShadowOffsetStart + (mShadowOffsetEnd - mShadowOffsetStart) * nv;
    const P ot = mShadowOffsetStart + (mShadowOffsetEnd - mShadowOffsetStart) * nt;
    const P sv = tv + ov;
    const P st = tt + ot;

    geometry.fade = 1.0 / (std::abs(v - t) * 100.0 + 1.0);

    const double h = static_cast<double>(mNeedleThickness) * 0.5;
    const auto quad = [&](P* out, P tipV, P tipT) {
        // The tip further along comes first and is pushed outwards by half the thickness, the
        // other one the opposite way, so the outline does not cross itself. Without a trail both
        // tips coincide and leave a plain needle.
        if (av > at)
        {
            out[0] = tipV + Normal(av) * h;
            out[1] = tipT - Normal(at) * h;
        }
        else
        {
            out[0] = tipT + Normal(at) * h;
            out[1] = tipV - Normal(av) * h;
        }
        out[2] = mPivot - Normal(av) * h;
        out[3] = mPivot + Normal(av) * h;
    };
    quad(geometry.needle, tv, tt);
    quad(geometry.shadow, sv, st);
    return geometry;
}

void AnalogMeter::FillPolygon(juce::Graphics& g, juce::Colour colour, P const* points, int count) const
{
    if (count <= 0)
        return;
    juce::Path path;
    path.startNewSubPath(points[0].toFloat());
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i].toFloat());
    path.closeSubPath();
    g.setColour(colour);
    g.fillPath(path);
}

void AnalogMeter::paint(juce::Graphics& g)
{
    const auto geometry = NextGeometry();
    const auto fade = static_cast<float>(geometry.fade);
    FillPolygon(g, mShadowColour.withMultipliedAlpha(fade), geometry.shadow, 4);
    FillPolygon(g, mNeedleColour.withMultipliedAlpha(fade), geometry.needle, 4);
}
} // namespace QuellanMasteringDesktop
