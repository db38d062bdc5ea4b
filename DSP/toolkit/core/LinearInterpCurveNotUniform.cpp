/*
 * Builds and shears the table behind a piecewise-linear curve. SetGrid allocates evenly spaced
 * points, the caller fills in values and slopes, and ShiftForKMethod then moves the abscissae
 * whenever K changes. SetGrid and ShiftForKMethod both refresh the order flag and reciprocal
 * widths that the lookup's segment search reads.
 */
#include "LinearInterpCurveNotUniform.h"

namespace Orv::Dax::TK
{
LinearInterpCurveNotUniform::~LinearInterpCurveNotUniform()
{
    Release();
}

void LinearInterpCurveNotUniform::SetGrid(int newCount, float gridMin, float gridMax)
{
    if (points != nullptr)
        Release();
    // One point would leave no segment and divide by zero below.
    count = newCount < 2 ? 2 : newCount;
    last = count - 1;
    slopeBelow = slopeAbove = slopeBelowRaw = slopeAboveRaw = 0.0f;
    points = new Point[static_cast<unsigned>(count)];
    const double lo = gridMin;
    const double span = double(gridMax) - lo;
    for (int k = 0; k <= last; ++k)
    {
        const float x = static_cast<float>(double(k) / double(last) * span + lo);
        points[k] = Point{x, 0.0f, 0.0f, x};
    }
    inverseWidths = new float[static_cast<unsigned>(count)];
    hint = 0;
    UpdateOrder();
    initialized = true;
}

void LinearInterpCurveNotUniform::UpdateOrder()
{
    ascending = true;
    // Equal neighbours still count as ascending; a NaN abscissa fails the negated test and sends
    // lookups to plain bisection.
    for (int n = 1; n <= last; ++n)
        if (!(points[n].x >= points[n - 1].x))
            ascending = false;
    UpdateInverseWidths();
}

void LinearInterpCurveNotUniform::UpdateInverseWidths()
{
    // A zero-width segment gives an infinite reciprocal; the range test on the lookup's first
    // guess then rejects that guess.
    for (int n = 0; n < last; ++n)
        inverseWidths[n] = 1.0f / (points[n + 1].x - points[n].x);
    inverseWidths[last] = 0.0f;
}

void LinearInterpCurveNotUniform::ShiftForKMethod(float k)
{
    for (int n = 0; n <= last; ++n)
        points[n].x = points[n].gridX - points[n].y * k;
    // Needs every abscissa already moved, since a slope uses both end points.
    for (int n = 1; n <= last; ++n)
        points[n - 1].slope = (points[n].y - points[n - 1].y) / (points[n].x - points[n - 1].x);
    points[last].slope = 0.0f;
    UpdateOrder();
    // A straight continuation i = s v becomes i = s / (1 - K s) p.
    slopeBelow = slopeBelowRaw / (1.0f - k * slopeBelowRaw);
    // A raw slope of 0.5 with K = 1 becomes 0.5 / 0.5 = 1.
    slopeAbove = slopeAboveRaw / (1.0f - k * slopeAboveRaw);
}

void LinearInterpCurveNotUniform::Release()
{
    delete[] points;
    points = nullptr;
    delete[] inverseWidths;
    inverseWidths = nullptr;
    initialized = false;
    count = 0;
    last = 0;
    hint = 0;
    ascending = false;
    slopeBelow = slopeAbove = slopeBelowRaw = slopeAboveRaw = 0.0f;
}
} // namespace Orv::Dax::TK
