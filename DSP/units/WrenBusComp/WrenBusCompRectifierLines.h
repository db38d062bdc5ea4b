#pragma once

#include <units/UniformInterpCurve.h>

#include <emmintrin.h>

namespace Orv::Dax::FX::Sable::WrenBusComp
{
// A rectifier curve as one straight line per segment, y = slope x + intercept
// in double, with the two end lines beside them. The detector loop reads it
// with an index computed from the detector gain alone, so that the segment
// is found while the gain's product with the input is still being formed;
// the lines meet where the segments do, so a segment one off at a boundary
// gives the same value to rounding.
struct RectifierLines
{
    static constexpr int kMaxSegments = 300;

    void Build(const UniformInterpCurve& curve)
    {
        const UniformInterpCurve::Point* p = curve.points.get();
        last = curve.last < kMaxSegments ? curve.last : kMaxSegments;
        scale = double(curve.scale);
        offset = -double(curve.xMin) * scale;
        for (int k = 0; k < last; ++k)
        {
            slope[k] = double(p[k].slope);
            intercept[k] = double(p[k].y) - double(p[k].x) * slope[k];
        }
        slope[last] = double(curve.slopeAbove);
        intercept[last] = double(p[curve.last].y) - double(curve.xMax) * slope[last];
        slope[last + 1] = double(curve.slopeBelow);
        intercept[last + 1] = double(p[0].y) - double(curve.xMin) * slope[last + 1];
    }

    // Segment of the point whose grid position (x - xMin) scale is given;
    // last above the grid, last + 1 below it and for NaN.
    // Without branches: loud programme leaves the grid often enough that a
    // branch here would mispredict.
    inline int Segment(double position) const
    {
        const bool above = position > 0.0;
        const bool inside = above & (position < double(last));
        // The truncation is defined for every input (INT_MIN outside int).
        const int truncated = _mm_cvttsd_si32(_mm_set_sd(position));
        const int outside = above ? last : last + 1;
        return inside ? truncated : outside;
    }

    int last = 0;
    double scale = 0.0, offset = 0.0; // grid position = x scale + offset
    double slope[kMaxSegments + 2] = {};
    double intercept[kMaxSegments + 2] = {};
};
} // namespace Orv::Dax::FX::Sable::WrenBusComp
