#pragma once

// The AVX-512 build of the pair step (see StateSpaceStep.h), inline so that a
// caller compiled for AVX-512 can run other, independent work beside it in
// the same loop: the step's sample-to-sample path is long and its own work
// leaves ports idle. The state stays in registers for the whole block, three
// vectors of eight lanes for ten states; each column's pair of v entries is
// broadcast from them by a lane shuffle, which is shorter than a round trip
// through memory on the path from one sample to the next. Include only in
// x86 builds; call only where the processor has AVX-512F.
#include "StateSpaceStep.h"

#include <immintrin.h>

#define QUELLAN_SS_AVX512 __attribute__((target("avx512f,fma"), always_inline)) inline

namespace Orv::Dax::TK::StateSpace::Impl
{
template <int States>
class PairAvx512
{
public:
    using S = PairShape<States>;
    static constexpr int vectors = S::lanes / 8;

    // s: the pair's state (aligned to 64 bytes); d: the two feed-throughs.
    QUELLAN_SS_AVX512 PairAvx512(const double* s, const double* d)
    {
        for (int j = 0; j < vectors; ++j)
            z[j] = _mm512_load_pd(s + 8 * j);
        uPrev = _mm_load_pd(s + S::input);
        feedThrough = _mm_loadu_pd(d);
    }

    QUELLAN_SS_AVX512 void Store(double* s) const
    {
        for (int j = 0; j < vectors; ++j)
            _mm512_store_pd(s + 8 * j, z[j]);
        _mm_store_pd(s + S::input, uPrev);
    }

    // One step in double: u and y hold one sample of each network.
    QUELLAN_SS_AVX512 void Step(const double* g, const double* u, double* y)
    {
        const __m128d un = _mm_loadu_pd(u);
        _mm_storeu_pd(y, _mm_fmadd_pd(feedThrough, un, Product(g)));
        uPrev = un;
    }

    // count samples of a and b in place; beside(i) runs in the same loop
    // before sample i and must not touch a or b.
    template <class Beside>
    QUELLAN_SS_AVX512 void Block(const double* g, float* a, float* b, int count, Beside&& beside)
    {
        for (int i = 0; i < count; ++i)
        {
            beside(i);
            const __m128d u = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)));
            const __m128 y = _mm_cvtpd_ps(_mm_fmadd_pd(feedThrough, u, Product(g)));
            _mm_store_ss(a + i, y);
            _mm_store_ss(b + i, _mm_movehdup_ps(y));
            uPrev = u;
        }
    }

private:
    // v entry k of both networks (128-bit lane k mod 4 of z[k / 4]) in all
    // four lanes. (A switch: the shuffle takes an immediate. The masked forms
    // with every lane set are the plain instructions without the compiler's
    // warnings about their undefined merge source.)
    QUELLAN_SS_AVX512 __m512d Broadcast(int k) const
    {
        const __m512d v = z[k / 4];
        switch (k % 4)
        {
        case 0: return _mm512_maskz_shuffle_f64x2(0xff, v, v, 0x00);
        case 1: return _mm512_maskz_shuffle_f64x2(0xff, v, v, 0x55);
        case 2: return _mm512_maskz_shuffle_f64x2(0xff, v, v, 0xaa);
        default: return _mm512_maskz_shuffle_f64x2(0xff, v, v, 0xff);
        }
    }

    // z = G v: the state is replaced; returns the output pair less the
    // feed-through term.
    QUELLAN_SS_AVX512 __m128d Product(const double* g)
    {
        __m512d v[S::columns];
#pragma GCC unroll 16
        for (int k = 0; k < States; ++k)
            v[k] = Broadcast(k);
        const __m512d wide = _mm512_zextpd128_pd512(uPrev);
        v[States] = _mm512_maskz_shuffle_f64x2(0xff, wide, wide, 0x00);
#pragma GCC unroll 4
        for (int j = 0; j < vectors; ++j)
        {
            const double* column = g + 8 * j;
            __m512d p[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                p[k] = _mm512_mul_pd(_mm512_load_pd(column + k * S::lanes), v[k]);
#pragma GCC unroll 16
            for (int k = 4; k < S::columns; ++k)
                p[k & 3] = _mm512_fmadd_pd(_mm512_load_pd(column + k * S::lanes), v[k], p[k & 3]);
            z[j] = _mm512_add_pd(_mm512_add_pd(p[0], p[1]), _mm512_add_pd(p[2], p[3]));
        }
        // The output row is the last 128-bit lane.
        return _mm_castps_pd(_mm512_maskz_extractf32x4_ps(0xf, _mm512_castpd_ps(z[vectors - 1]), 3));
    }

    __m512d z[vectors];
    __m128d uPrev;
    __m128d feedThrough;
};
} // namespace Orv::Dax::TK::StateSpace::Impl

#undef QUELLAN_SS_AVX512
