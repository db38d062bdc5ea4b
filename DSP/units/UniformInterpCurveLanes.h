#pragma once

#include "UniformInterpCurve.h"

#include <cstdint>
#include <emmintrin.h>

namespace Orv::Dax::FX::Sable
{
// Four UniformInterpCurve readings at once, one curve a lane (a curve may
// fill several lanes), with GetValue's arithmetic: linear interpolation inside
// (xMin, xMax), the end values extended by the end slopes outside; NaN takes
// the lower end.
struct UniformInterpCurveLanes
{
    void Load(const UniformInterpCurve* const (&curves)[4])
    {
        alignas(16) float v[6][4];
        for (int k = 0; k < 4; ++k)
        {
            const UniformInterpCurve::View view = curves[k]->GetView();
            v[0][k] = view.xMin;
            v[1][k] = view.xMax;
            v[2][k] = view.scale;
            v[3][k] = float(view.last);
            v[4][k] = view.slopeBelow;
            v[5][k] = view.slopeAbove;
            points[k] = view.p;
        }
        xMin = _mm_load_ps(v[0]);
        xMax = _mm_load_ps(v[1]);
        indexScale = _mm_load_ps(v[2]);
        last = _mm_load_ps(v[3]);
        slopeBelow = _mm_load_ps(v[4]);
        slopeAbove = _mm_load_ps(v[5]);
    }

    __attribute__((always_inline)) inline __m128 Get(__m128 x) const
    {
        const __m128 above = _mm_cmpgt_ps(x, xMin);
        const __m128 inside = _mm_and_ps(above, _mm_cmplt_ps(x, xMax));
        const __m128 position = _mm_mul_ps(_mm_sub_ps(x, xMin), indexScale);
        // Programme keeps every lane inside nearly always: that case needs
        // no selects.
        if (_mm_movemask_ps(inside) == 0xf)
        {
            // Byte offsets of the points, read back from memory: cheaper than
            // taking the lanes apart one by one in registers.
            static_assert(sizeof(UniformInterpCurve::Point) == 12, "offsets are 12 bytes a point");
            const __m128i index = _mm_cvttps_epi32(_mm_min_ps(position, last));
            const __m128i twice = _mm_add_epi32(index, index);
            alignas(16) std::int32_t offset[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_slli_epi32(_mm_add_epi32(twice, index), 2));
            __asm__("" : "+m"(offset));
            const UniformInterpCurve::Point* p[4];
            for (int k = 0; k < 4; ++k)
                p[k] = reinterpret_cast<const UniformInterpCurve::Point*>(reinterpret_cast<const char*>(points[k]) +
                                                                          offset[k]);
            const __m128 xy01 = _mm_unpacklo_ps(XY(p[0]), XY(p[1]));
            const __m128 xy23 = _mm_unpacklo_ps(XY(p[2]), XY(p[3]));
            const __m128 s01 = _mm_unpacklo_ps(_mm_load_ss(&p[0]->slope), _mm_load_ss(&p[1]->slope));
            const __m128 s23 = _mm_unpacklo_ps(_mm_load_ss(&p[2]->slope), _mm_load_ss(&p[3]->slope));
            return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, _mm_movelh_ps(xy01, xy23)), _mm_movelh_ps(s01, s23)),
                              _mm_movehl_ps(xy23, xy01));
        }
        // min(trunc(position), last) as trunc(min(position, last)); outside
        // the range the end points.
        const __m128 at = Select(inside, _mm_min_ps(position, last), _mm_and_ps(above, last));
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(at));
        const UniformInterpCurve::Point* p[4] = {points[0] + index[0], points[1] + index[1], points[2] + index[2],
                                                 points[3] + index[3]};
        const __m128 xy01 = _mm_unpacklo_ps(XY(p[0]), XY(p[1])); // x0 x1 y0 y1
        const __m128 xy23 = _mm_unpacklo_ps(XY(p[2]), XY(p[3]));
        const __m128 s01 = _mm_unpacklo_ps(_mm_load_ss(&p[0]->slope), _mm_load_ss(&p[1]->slope));
        const __m128 s23 = _mm_unpacklo_ps(_mm_load_ss(&p[2]->slope), _mm_load_ss(&p[3]->slope));
        const __m128 px = Select(inside, _mm_movelh_ps(xy01, xy23), Select(above, xMax, xMin));
        const __m128 ps = Select(inside, _mm_movelh_ps(s01, s23), Select(above, slopeAbove, slopeBelow));
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, px), ps), _mm_movehl_ps(xy23, xy01));
    }

    const UniformInterpCurve::Point* points[4] = {nullptr, nullptr, nullptr, nullptr};
    __m128 xMin, xMax, indexScale, last, slopeBelow, slopeAbove;

private:
    __attribute__((always_inline)) static __m128 Select(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    // The point's x and y in one 64-bit load, which has no alignment to break.
    __attribute__((always_inline)) static __m128 XY(const UniformInterpCurve::Point* p)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
};
} // namespace Orv::Dax::FX::Sable
