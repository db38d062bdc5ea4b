/*
 * Advances two interleaved linear networks by one sample or by a block, choosing an AVX-512, AVX2
 * or scalar path from the processor's features. Both public steps ask Dispatch for a function and
 * call it at once; each path multiplies the matrix by the old state and previous input, adds the
 * feed-through of the current input, then leaves the new state and that input in s for the next
 * call. Since s carries everything from one sample to the next, samples must be stepped in order
 * and calls sharing an s must not overlap.
 */
#include "StateSpaceStep.h"

#include "toolkit/core/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include "StateSpaceStepAvx512.h"
#include <immintrin.h>
// The x86 paths carry their own target attributes, so the rest of the file still compiles for the
// baseline and they may run only after a processor check.
#define QUELLAN_SS_X86 1
#endif

namespace Orv::Dax::TK::StateSpace::Impl
{
namespace
{
template <int States>
using Shape = PairShape<States>;

// One lane of z = G v. Where the processor's baseline has a fused
// multiply-add the compiler fuses the later terms, as the vector paths do.
template <int States>
inline double LaneScalar(const double* g, const double* s, int lane)
{
    using S = Shape<States>;
    // Even lanes belong to the first network and odd lanes to the second: with ten states, output
    // lanes 22 and 23 read s[2k] and s[2k + 1].
    const int network = lane & 1;
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4 && k < S::columns; ++k)
        p[k] = g[k * S::lanes + lane] * s[2 * k + network];
    // With eleven columns, p[0] gathers columns 0, 4 and 8, p[2] gathers 2, 6 and 10, and p[3]
    // only 3 and 7.
    for (int k = 4; k < S::columns; ++k)
        p[k & 3] += g[k * S::lanes + lane] * s[2 * k + network];
    return (p[0] + p[1]) + (p[2] + p[3]);
}

template <int States>
inline void StepScalar(const double* g, double* s, const double* d, const double* u, double* y)
{
    using S = Shape<States>;
    // Every row needs the old state, so the new one is collected here and copied back only after
    // the output rows are read too.
    double z[2 * States];
    for (int lane = 0; lane < 2 * States; ++lane)
        z[lane] = LaneScalar<States>(g, s, lane);
    for (int i = 0; i < 2; ++i)
        y[i] = LaneScalar<States>(g, s, S::output + i) + d[i] * u[i];
    for (int lane = 0; lane < 2 * States; ++lane)
        s[lane] = z[lane];
    // Stored last because the products above need the previous input in this slot.
    s[S::input] = u[0];
    s[S::input + 1] = u[1];
}

template <int States>
void StepPairScalar(const double* g, double* s, const double* d, const double* u, double* y)
{
    StepScalar<States>(g, s, d, u, y);
}

template <int States>
void StepPairBlockScalarImpl(const double* g, double* s, const double* d, float* a, float* b, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Both inputs are read before either output is written, which keeps the step right when a
        // and b are the same array.
        const double u[2] = {double(a[i]), double(b[i])};
        double y[2];
        StepScalar<States>(g, s, d, u, y);
        a[i] = float(y[0]);
        b[i] = float(y[1]);
    }
}

#if defined(QUELLAN_SS_X86)
template <int States>
struct Avx512
{
    __attribute__((target("avx512f,fma"))) static void StepPair(const double* g, double* s, const double* d,
                                                                const double* u, double* y)
    {
        PairAvx512<States> pair(s, d);
        pair.Step(g, u, y);
        // The steps change only the object's registers; without this store s would keep the old
        // state.
        pair.Store(s);
    }

    __attribute__((target("avx512f,fma"))) static void StepPairBlock(const double* g, double* s, const double* d,
                                                                     float* a, float* b, int count)
    {
        PairAvx512<States> pair(s, d);
        pair.Block(g, a, b, count, [](int) {});
        pair.Store(s);
    }
};

// AVX2: six vectors of four lanes a column are too many to keep beside the
// broadcasts in sixteen registers, so the state goes through memory; each
// sample loads its eleven broadcasts once.
template <int States>
struct Avx2
{
    using S = Shape<States>;
    static constexpr int vectors = S::lanes / 4;

    __attribute__((target("avx2,fma"), always_inline)) static inline __m128d Step(const double* g, double* s,
                                                                                 __m128d u)
    {
        __m256d v[S::columns];
#pragma GCC unroll 16
        // All columns are loaded before the loop below starts overwriting s with new rows.
        for (int k = 0; k < S::columns; ++k)
            v[k] = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(s + 2 * k));
        __m256d last = _mm256_setzero_pd();
#pragma GCC unroll 8
        for (int j = 0; j < vectors; ++j)
        {
            const double* column = g + 4 * j;
            __m256d p[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                p[k] = _mm256_mul_pd(_mm256_load_pd(column + k * S::lanes), v[k]);
#pragma GCC unroll 16
            for (int k = 4; k < S::columns; ++k)
                p[k & 3] = _mm256_fmadd_pd(_mm256_load_pd(column + k * S::lanes), v[k], p[k & 3]);
            last = _mm256_add_pd(_mm256_add_pd(p[0], p[1]), _mm256_add_pd(p[2], p[3]));
            // For ten states the sixth vector covers lanes 20 to 23: the zero row of the input
            // slot, then the output row. This store therefore clears the input slot, so u must be
            // written after the loop.
            _mm256_store_pd(s + 4 * j, last);
        }
        _mm_store_pd(s + S::input, u);
        // The upper half of the last vector is the output row, one lane per network, still without
        // feed-through.
        return _mm256_extractf128_pd(last, 1);
    }

    __attribute__((target("avx2,fma"))) static void StepPair(const double* g, double* s, const double* d,
                                                             const double* u, double* y)
    {
        const __m128d un = _mm_loadu_pd(u);
        const __m128d out = Step(g, s, un);
        _mm_storeu_pd(y, _mm_fmadd_pd(_mm_loadu_pd(d), un, out));
    }

    __attribute__((target("avx2,fma"))) static void StepPairBlock(const double* g, double* s, const double* d,
                                                                  float* a, float* b, int count)
    {
        const __m128d dd = _mm_loadu_pd(d);
        for (int i = 0; i < count; ++i)
        {
            const __m128d u = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)));
            const __m128d out = Step(g, s, u);
            const __m128 y = _mm_cvtpd_ps(_mm_fmadd_pd(dd, u, out));
            _mm_store_ss(a + i, y);
            // Copies the second network's result into the lowest element, the only one the store
            // writes.
            _mm_store_ss(b + i, _mm_movehdup_ps(y));
        }
    }
};
#endif

// The widest path is tested first. The choice is made again on each call, so a block pays for it
// once and single steps pay every time.
template <int States>
struct Dispatch
{
    using StepFn = void (*)(const double*, double*, const double*, const double*, double*);
    using BlockFn = void (*)(const double*, double*, const double*, float*, float*, int);

    static StepFn Step()
    {
#if defined(QUELLAN_SS_X86)
        if (Cpu::Has(Cpu::Level::Avx512))
            return Avx512<States>::StepPair;
        if (Cpu::Has(Cpu::Level::Avx2))
            return Avx2<States>::StepPair;
#endif
        return StepPairScalar<States>;
    }

    static BlockFn Block()
    {
#if defined(QUELLAN_SS_X86)
        if (Cpu::Has(Cpu::Level::Avx512))
            return Avx512<States>::StepPairBlock;
        if (Cpu::Has(Cpu::Level::Avx2))
            return Avx2<States>::StepPairBlock;
#endif
        return StepPairBlockScalarImpl<States>;
    }
};
} // namespace

std::uint64_t NextStepStamp()
{
    // The first stamp is 1, so 0 can mean "no stamp yet". Relaxed order still gives distinct
    // values across threads, but it does not publish any matrix data written beside it.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <int States>
void StepPair(const double* g, double* s, const double* d, const double* u, double* y)
{
    Dispatch<States>::Step()(g, s, d, u, y);
}

template <int States>
void StepPairBlock(const double* g, double* s, const double* d, float* a, float* b, int count)
{
    Dispatch<States>::Block()(g, s, d, a, b, count);
}

// The templates are defined only in this file, so another state size needs its own pair of
// instantiations here and a matching change in IsCompiledSize.
template void StepPair<10>(const double*, double*, const double*, const double*, double*);
template void StepPairBlock<10>(const double*, double*, const double*, float*, float*, int);
} // namespace Orv::Dax::TK::StateSpace::Impl
