#pragma once

#include <toolkit/core/LinearInterpCurveNotUniform.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Orv::Dax::FX::Sable::WrenBusComp
{
// A guess of the timing diode's curve segment for a voltage, without a
// branch, so that the detector loop can read the segment's line before the
// exact voltage is known and check it afterwards. The sheared curve's
// segments are 2 mV wide below the knee and widen exponentially above it, so
// the buckets are spaced by the bit pattern of an affine map of the voltage:
// 1024 per octave, the first octave's buckets narrower than any segment, so
// that a bucket holds at most two segments and one comparison picks the one.
// Only the guess's speed depends on this; the caller checks the segment.
class DiodeGuess
{
public:
    // One segment: x <= p < xNext, current (p - x) slope + y, as the curve.
    struct Line
    {
        float x, slope, y, xNext;
    };

    // Allocates: call from Initialize; the lines are set by Build.
    void Allocate(int points);

    // Copies the curve after each shear; allocates nothing.
    void Build(const TK::LinearInterpCurveNotUniform& curve);

    bool Ready() const { return lines.size() > 2 && !buckets.empty(); }

    // The line the curve's own lookup takes for p: the lower end line at or
    // below the first point, the upper one from the last point on (and for
    // NaN), else the segment found by bisection.
    inline const Line& Searched(float p) const
    {
        if (firstX >= p)
            return lines[std::size_t(segments)];
        if (!(p < lastX))
            return lines[std::size_t(segments) + 1];
        // The bucket's guess nearly always holds.
        const Line& guess = Find(p);
        if (guess.x <= p && p < guess.xNext)
            return guess;
        int lo = 0, hi = segments;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) >> 1;
            if (lines[std::size_t(mid)].x > p)
                hi = mid;
            else
                lo = mid;
        }
        return lines[std::size_t(lo)];
    }

    inline const Line& Find(float p) const
    {
        const Bucket& bucket = buckets[std::size_t(BucketOf(p))];
        return lines[std::size_t(bucket.first + int(p >= bucket.split))];
    }

private:
    struct Bucket
    {
        float split; // the start of the segment after first, or infinity
        int first;
    };
    static constexpr int kPerOctaveBits = 10;
    static constexpr int kShift = 23 - kPerOctaveBits;
    static constexpr int kFirstPattern = 0x3f800000 >> kShift; // 1.0f
    static constexpr int kOctaves = 12;

    inline int BucketOf(float p) const
    {
        const float t = p * scale + offset;
        std::int32_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        // Below 1, negative and NaN patterns fall outside and are clamped.
        const int b = (bits >> kShift) - kFirstPattern;
        return b < 0 ? 0 : (b > lastBucket ? lastBucket : b);
    }

    float scale = 1.0f, offset = 1.0f; // t = p scale + offset, 1 at the first point
    int lastBucket = 0;
    int segments = 0;
    float firstX = 0.0f, lastX = 0.0f;
    std::vector<Line> lines; // the segments, then the lower and upper end lines
    std::vector<Bucket> buckets;
};
} // namespace Orv::Dax::FX::Sable::WrenBusComp
