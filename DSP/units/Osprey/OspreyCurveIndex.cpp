#include "OspreyCurveIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orv::Dax::FX::Sable::Osprey
{
void CurveIndex::Allocate(int pointCapacity)
{
    entryCapacity = std::clamp(pointCapacity, 2, 65533) + 3; // below, above, end mark
    entries.reset(new Entry[std::size_t(entryCapacity)]);
    buckets.reset(new std::uint16_t[std::size_t(kCapacity)]);
    valid = false;
    sourcePoints = nullptr;
}

void CurveIndex::Free()
{
    entries.reset();
    buckets.reset();
    entryCapacity = 0;
    entryCount = 0;
    valid = false;
    sourcePoints = nullptr;
}

bool CurveIndex::Matches(const TK::LinearInterpCurveNotUniform& curve) const
{
    const int count = curve.GetCount();
    const TK::LinearInterpCurveNotUniform::Point* p = curve.GetPoints();
    return valid && p == sourcePoints && count == sourceCount && p[0].x == sourceFirstX &&
           p[count - 1].x == sourceLastX && curve.GetSlopeBelow() == sourceSlopeBelow &&
           curve.GetSlopeAbove() == sourceSlopeAbove;
}

void CurveIndex::Build(const TK::LinearInterpCurveNotUniform& curve)
{
    valid = false;
    sourcePoints = nullptr;
    flatBelow = -std::numeric_limits<float>::infinity();
    const int count = curve.GetCount();
    const TK::LinearInterpCurveNotUniform::Point* p = curve.GetPoints();
    if (!entries || p == nullptr || count < 2 || count + 3 > entryCapacity)
        return;
    const int last = count - 1;
    double narrowest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < last; ++k)
    {
        const double width = double(p[k + 1].x) - double(p[k].x);
        if (!(width > 0.0) || !std::isfinite(p[k].x) || !std::isfinite(p[k + 1].x))
            return;
        narrowest = std::min(narrowest, width);
    }

    const float inf = std::numeric_limits<float>::infinity();
    // The curve takes p == x[0] as below the table: the first segment starts
    // one float above it.
    entries[0] = {-inf, p[0].x, curve.GetSlopeBelow(), p[0].y};
    for (int k = 0; k < last; ++k)
        entries[k + 1] = {p[k].x, p[k].x, p[k].slope, p[k].y};
    entries[1].lower = std::nextafter(p[0].x, inf);
    entries[last + 1] = {p[last].x, p[last].x, curve.GetSlopeAbove(), p[last].y};
    // NaN: no p is at or above it, so no search steps past the last entry.
    entries[last + 2] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f};
    entryCount = last + 2;
    // narrowest also bounds the first segment, one float narrower.
    narrowest = std::min(narrowest, double(p[1].x) - double(entries[1].lower));
    if (!(narrowest > 0.0))
        return;

    // A bucket's number, computed in float, can be one off; a bucket's entry
    // is taken one bucket below its start, so the segment of any p that lands
    // in it lies within three bucket widths of that point: at most one
    // boundary when a bucket is under a third of the narrowest segment.
    const double span = double(p[last].x) - double(p[0].x);
    double width = narrowest / 3.5;
    const int margin = 4;
    if (span / width + 2 * margin > kCapacity)
        width = span / double(kCapacity - 2 * margin);
    const int bucketCount = std::min(kCapacity, int(std::ceil(span / width)) + 2 * margin);
    const double start = double(p[0].x) - margin * width;
    origin = float(start);
    inverseWidth = float(1.0 / width);
    lastBucket = bucketCount - 1;
    int m = 0;
    for (int j = 0; j < bucketCount; ++j)
    {
        // Bucket j's start as the float lookup sees it, one bucket lower.
        const double q = double(origin) + double(j - 1) / double(inverseWidth);
        while (m + 1 < entryCount && double(entries[m + 1].lower) <= q)
            ++m;
        buckets[j] = std::uint16_t(m);
    }

    // A zero value could come out as either zero; no flat run then.
    flatValue = entries[0].y;
    int flat = 0;
    while (flatValue != 0.0f && flat < entryCount && entries[flat].slope == 0.0f && entries[flat].y == flatValue)
        ++flat;
    flatBelow = flat == 0 ? -inf : (flat < entryCount ? entries[flat].lower : inf);

    valid = true;
    sourcePoints = p;
    sourceCount = count;
    sourceFirstX = p[0].x;
    sourceLastX = p[last].x;
    sourceSlopeBelow = curve.GetSlopeBelow();
    sourceSlopeAbove = curve.GetSlopeAbove();
}

int CurveIndex::Search(float p) const
{
    // The entry with lower <= p < next lower; entry 0 starts at -inf.
    int lo = 0;
    int hi = entryCount; // its lower is the NaN end mark: treated as above p
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) >> 1;
        if (entries[mid].lower > p)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}
} // namespace Orv::Dax::FX::Sable::Osprey
