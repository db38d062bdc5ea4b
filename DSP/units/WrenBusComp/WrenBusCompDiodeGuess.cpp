#include "WrenBusCompDiodeGuess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orv::Dax::FX::Sable::WrenBusComp
{
void DiodeGuess::Allocate(int points)
{
    lines.assign(std::size_t(std::max(points - 1, 1)) + 2, Line{});
    buckets.assign(std::size_t(kOctaves) << kPerOctaveBits, Bucket{});
    lastBucket = int(buckets.size()) - 1;
}

void DiodeGuess::Build(const TK::LinearInterpCurveNotUniform& curve)
{
    const int count = curve.GetCount();
    if (!Ready() || count < 2 || lines.size() < std::size_t(count + 1))
        return;
    const auto* points = curve.GetPoints();
    segments = count - 1;
    firstX = points[0].x;
    lastX = points[segments].x;
    const float inf = std::numeric_limits<float>::infinity();
    lines[std::size_t(segments)] = Line{firstX, curve.GetSlopeBelow(), points[0].y, -inf};
    lines[std::size_t(segments) + 1] = Line{lastX, curve.GetSlopeAbove(), points[segments].y, -inf};
    float narrowest = std::numeric_limits<float>::infinity();
    for (int k = 0; k < segments; ++k)
    {
        lines[std::size_t(k)] = Line{points[k].x, points[k].slope, points[k].y, points[k + 1].x};
        narrowest = std::min(narrowest, points[k + 1].x - points[k].x);
    }
    // Out of order the curve bisects, which may find another segment than
    // the one that holds p: no guess is then ever taken.
    if (!(narrowest >= 0.0f))
        for (Line& line : lines)
            line.xNext = -std::numeric_limits<float>::infinity();
    // Buckets of the first octave at 0.9 of the narrowest segment.
    if (!(narrowest > 0.0f) || !std::isfinite(narrowest))
        narrowest = 1.0f;
    scale = 1.0f / (0.9f * narrowest * float(1 << kPerOctaveBits));
    offset = 1.0f - points[0].x * scale;
    // A bucket's first segment is the last one starting in an earlier
    // bucket, found through the lookup's own arithmetic.
    int k = 0;
    for (int b = 0; b <= lastBucket; ++b)
    {
        while (k + 1 < segments && BucketOf(points[k + 1].x) < b)
            ++k;
        const float split = k + 1 < segments ? points[k + 1].x : std::numeric_limits<float>::infinity();
        buckets[std::size_t(b)] = Bucket{split, k};
    }
}
} // namespace Orv::Dax::FX::Sable::WrenBusComp
