#pragma once

// Constant-time reading of a K-method solver's sheared diode curve. The
// curve's own lookup hunts and bisects with branches that depend on the
// signal, inside the limiter's feedback loop; this finds the same segment
// from a uniform table of bucket starts and one comparison, and evaluates the
// same expression on it, so the value is the curve's to the bit.
#include <toolkit/core/LinearInterpCurveNotUniform.h>

#include <cstdint>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace Orv::Dax::FX::Sable::Osprey
{
class CurveIndex
{
public:
    // Buckets in the table: with the diode curve this keeps them narrower
    // than a third of its narrowest segment at every rate from 8 kHz up.
    static constexpr int kCapacity = 1 << 16;

    // Allocates the tables for curves of up to pointCapacity points (at most
    // 65533, so that an entry number fits a bucket).
    void Allocate(int pointCapacity);
    void Free();

    // Rebuilds from the curve as it is now. Leaves the index unusable (Valid
    // false) when the curve's abscissae do not rise strictly.
    void Build(const TK::LinearInterpCurveNotUniform& curve);

    // True when built from this curve's present points.
    bool Matches(const TK::LinearInterpCurveNotUniform& curve) const;
    bool Valid() const { return valid; }

    // Below this p every finite p reads FlatValue: the curve's leading
    // segments (and its extrapolation below) are level there. -inf if none.
    float FlatBelow() const { return flatBelow; }
    float FlatValue() const { return flatValue; }

    // The curve's GetValue(p).
    inline float GetValue(float p) const
    {
        const int m = Segment(p);
        const Entry& e = entries[m];
        return (p - e.x) * e.slope + e.y;
    }

private:
    // Entry 0 is the extrapolation below the first point, entry k + 1 the
    // curve's segment k, entry last + 1 the extrapolation above. "lower" is
    // where the entry starts: an entry serves lower <= p < next lower.
    struct Entry
    {
        float lower, x, slope, y;
    };

    inline int Segment(float p) const
    {
        const float scaled = (p - origin) * inverseWidth;
#if defined(__SSE2__) || defined(_M_X64)
        // Out of range and NaN give INT_MIN, clamped like any low value.
        int j = _mm_cvtt_ss2si(_mm_set_ss(scaled));
#else
        const float clampedScaled = scaled > 0.0f ? (scaled < float(kCapacity) ? scaled : float(kCapacity)) : 0.0f;
        int j = int(clampedScaled);
#endif
        j = j < 0 ? 0 : (j > lastBucket ? lastBucket : j);
        int m = buckets[j];
        m += entries[m + 1].lower <= p ? 1 : 0;
        // Never taken while the buckets are narrow enough; keeps the answer
        // exact when they are not.
        if (__builtin_expect((entries[m].lower > p) | (entries[m + 1].lower <= p), 0))
            m = Search(p);
        return m;
    }

    int Search(float p) const;

    std::unique_ptr<Entry[]> entries;
    std::unique_ptr<std::uint16_t[]> buckets;
    int entryCapacity = 0;
    int entryCount = 0;
    int lastBucket = 0;
    float origin = 0.0f;
    float inverseWidth = 0.0f;
    bool valid = false;
    float flatBelow = 0.0f, flatValue = 0.0f;
    // What the index was built from.
    const void* sourcePoints = nullptr;
    int sourceCount = 0;
    float sourceFirstX = 0.0f, sourceLastX = 0.0f, sourceSlopeBelow = 0.0f, sourceSlopeAbove = 0.0f;
};
} // namespace Orv::Dax::FX::Sable::Osprey
