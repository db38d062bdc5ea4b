#pragma once

// Two second-order sections stepped together, one in lane 0 and one in lane
// 1 of a register (lanes 2 and 3 ride along unused). Each lane does
// StepOrder2's single-precision arithmetic in the same order, so both
// sections give exactly the scalar form's results in one set of instructions.

#include <toolkit/filters/Filter.h>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace Orv::Dax::TK::Filter
{
struct Order2Pair
{
    Order2Pair(const FilterOrder2& a, const FilterOrder2& b)
        : b0(_mm_setr_ps(a.b0, b.b0, 0.0f, 0.0f)), b1(_mm_setr_ps(a.b1, b.b1, 0.0f, 0.0f)),
          b2(_mm_setr_ps(a.b2, b.b2, 0.0f, 0.0f)), a1(_mm_setr_ps(a.a1, b.a1, 0.0f, 0.0f)),
          a2(_mm_setr_ps(a.a2, b.a2, 0.0f, 0.0f)), z1(_mm_setr_ps(a.z1, b.z1, 0.0f, 0.0f)),
          z2(_mm_setr_ps(a.z2, b.z2, 0.0f, 0.0f))
    {
    }
    // Lane 1's state goes back only where there is a section for it.
    void StoreTo(FilterOrder2& a, FilterOrder2* b) const
    {
        alignas(16) float s1[4], s2[4];
        _mm_store_ps(s1, z1);
        _mm_store_ps(s2, z2);
        a.z1 = s1[0];
        a.z2 = s2[0];
        if (b != nullptr)
        {
            b->z1 = s1[1];
            b->z2 = s2[1];
        }
    }
    inline __m128 Step(__m128 x)
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), z1);
        z1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, x), _mm_mul_ps(a1, y)), z2);
        z2 = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, y));
        return y;
    }
    __m128 b0, b1, b2, a1, a2, z1, z2;
};
} // namespace Orv::Dax::TK::Filter
#endif
