#include "StateSpaceBlock.h"

#include "toolkit/core/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELLAN_SSB_X86 1
#endif

namespace Orv::Dax::TK::StateSpace::Impl
{
template <int States>
bool PairBlockForm<States>::Available()
{
#if defined(QUELLAN_SSB_X86)
    return Cpu::Has(Cpu::Level::Avx512);
#else
    return false;
#endif
}

// With w[n] = Ad w[n-1] + Bd u[n-1] and y[n] = Cd Ad w[n-1] + Cd Bd u[n-1]
// + Dd u[n] (the rows of the step matrix), sample i of a block that starts
// from w[-1], u[-1] is
//   y[i] = p_i w[-1] + sum over j = -1 .. i of k(i - j) u[j],
// with p_i = Cd Ad^(i+1), k(0) = Dd, k(1) = Cd Bd, k(m) = p_(m-2) Bd; and
//   w[K-1] = Ad^K w[-1] + sum over j = -1 .. K-2 of Ad^(K-2-j) Bd u[j].
// Rebuilt whenever a network changes (a band moves), on the audio thread:
// a few ten thousand products, in the precision of the stepped form.
template <int States>
void PairBlockForm<States>::Build(const double* g, const double* d)
{
    constexpr int N = States;
    constexpr int K = kBlock;
    for (int net = 0; net < 2; ++net)
    {
        double ad[N][N], bd[N], p[N];
        for (int r = 0; r < N; ++r)
        {
            for (int k = 0; k < N; ++k)
                ad[r][k] = g[k * S::lanes + 2 * r + net];
            bd[r] = g[N * S::lanes + 2 * r + net];
        }
        for (int k = 0; k < N; ++k)
            p[k] = g[k * S::lanes + S::output + net];
        const double cb = g[N * S::lanes + S::output + net];

        // p_i for the outputs' state columns, and the response k(m).
        double response[K + 1];
        response[0] = d[net];
        response[1] = cb;
        for (int i = 0; i < K; ++i)
        {
            double pb = 0.0;
            for (int k = 0; k < N; ++k)
            {
                outputOfState[k][2 * i + net] = p[k];
                pb += p[k] * bd[k];
            }
            if (i + 2 <= K)
                response[i + 2] = pb;
            double next[N];
            for (int k = 0; k < N; ++k)
            {
                double sum = 0.0;
                for (int r = 0; r < N; ++r)
                    sum += p[r] * ad[r][k];
                next[k] = sum;
            }
            for (int k = 0; k < N; ++k)
                p[k] = next[k];
        }
        for (int c = 0; c <= K; ++c) // input u[c - 1]
            for (int i = 0; i < K; ++i)
            {
                const int lag = i - (c - 1);
                outputOfInput[c][2 * i + net] = lag >= 0 ? response[lag] : 0.0;
            }

        // Ad^m Bd for the new state's input columns, then Ad^K.
        double v[N];
        for (int r = 0; r < N; ++r)
            v[r] = bd[r];
        for (int m = 0; m < K; ++m)
        {
            const int c = K - 1 - m; // input u[c - 1] meets Ad^m Bd
            for (int r = 0; r < N; ++r)
                stateOfInput[c][2 * r + net] = v[r];
            double next[N];
            for (int r = 0; r < N; ++r)
            {
                double sum = 0.0;
                for (int k = 0; k < N; ++k)
                    sum += ad[r][k] * v[k];
                next[r] = sum;
            }
            for (int r = 0; r < N; ++r)
                v[r] = next[r];
        }
        // Ad^K by repeated squaring (K is a power of two).
        static_assert((K & (K - 1)) == 0, "a power of two");
        double power[N][N];
        for (int r = 0; r < N; ++r)
            for (int k = 0; k < N; ++k)
                power[r][k] = ad[r][k];
        for (int m = 1; m < K; m *= 2)
        {
            double squared[N][N];
            for (int r = 0; r < N; ++r)
                for (int k = 0; k < N; ++k)
                {
                    double sum = 0.0;
                    for (int j = 0; j < N; ++j)
                        sum += power[r][j] * power[j][k];
                    squared[r][k] = sum;
                }
            for (int r = 0; r < N; ++r)
                for (int k = 0; k < N; ++k)
                    power[r][k] = squared[r][k];
        }
        for (int k = 0; k < N; ++k)
            for (int r = 0; r < N; ++r)
                stateOfState[k][2 * r + net] = power[r][k];
    }
}

#if defined(QUELLAN_SSB_X86)
namespace
{
#define QUELLAN_SSB_AVX512 __attribute__((target("avx512f,fma"), always_inline)) inline

// (The masked forms with every lane set are the plain instructions, without
// the compiler's warnings about their undefined merge source.)
QUELLAN_SSB_AVX512 __m512d BroadcastPair(const double* p)
{
    return _mm512_castps_pd(_mm512_maskz_broadcast_f32x4(0xffff, _mm_castpd_ps(_mm_load_pd(p))));
}

// Whole blocks of a and b in place, on the pair state s.
template <int States>
__attribute__((target("avx512f,fma"))) void ProcessAvx512(const PairBlockForm<States>& f, double* s, float* a,
                                                          float* b, int blocks)
{
    using F = PairBlockForm<States>;
    using S = typename F::S;
    constexpr int K = F::kBlock;
    constexpr int outVectors = F::outputLanes / 8;
    constexpr int stateVectors = F::stateLanes / 8;
    alignas(64) double u[2 * (K + 1)];
    alignas(64) double w[2 * States];
    alignas(32) float y[F::outputLanes];
    for (int i = 0; i < 2 * States; ++i)
        w[i] = s[i];
    u[0] = s[S::input];
    u[1] = s[S::input + 1];
    for (int blk = 0; blk < blocks; ++blk, a += K, b += K)
    {
        for (int i = 0; i < K; i += 4)
        {
            const __m128 la = _mm_loadu_ps(a + i), lb = _mm_loadu_ps(b + i);
            const __m512d lo = _mm512_castpd256_pd512(_mm256_cvtps_pd(_mm_unpacklo_ps(la, lb)));
            _mm512_storeu_pd(u + 2 + 2 * i,
                             _mm512_maskz_insertf64x4(0xff, lo, _mm256_cvtps_pd(_mm_unpackhi_ps(la, lb)), 1));
        }
        __m512d out[outVectors];
        __m512d next[stateVectors];
        // The inputs' terms first: they wait for nothing.
#pragma GCC unroll 4
        for (int q = 0; q < outVectors; ++q)
        {
            // Input u[c - 1] reaches samples c - 1 and later only.
            const int last = 4 * q + 4 < K ? 4 * q + 4 : K;
            __m512d sum = _mm512_mul_pd(_mm512_load_pd(f.outputOfInput[0] + 8 * q), BroadcastPair(u));
#pragma GCC unroll 17
            for (int c = 1; c <= last; ++c)
                sum = _mm512_fmadd_pd(_mm512_load_pd(f.outputOfInput[c] + 8 * q), BroadcastPair(u + 2 * c), sum);
            out[q] = sum;
        }
#pragma GCC unroll 4
        for (int q = 0; q < stateVectors; ++q)
        {
            __m512d sum = _mm512_mul_pd(_mm512_load_pd(f.stateOfInput[0] + 8 * q), BroadcastPair(u));
#pragma GCC unroll 16
            for (int c = 1; c < K; ++c)
                sum = _mm512_fmadd_pd(_mm512_load_pd(f.stateOfInput[c] + 8 * q), BroadcastPair(u + 2 * c), sum);
            next[q] = sum;
        }
#pragma GCC unroll 10
        for (int k = 0; k < States; ++k)
        {
            const __m512d wk = BroadcastPair(w + 2 * k);
#pragma GCC unroll 4
            for (int q = 0; q < outVectors; ++q)
                out[q] = _mm512_fmadd_pd(_mm512_load_pd(f.outputOfState[k] + 8 * q), wk, out[q]);
#pragma GCC unroll 4
            for (int q = 0; q < stateVectors; ++q)
                next[q] = _mm512_fmadd_pd(_mm512_load_pd(f.stateOfState[k] + 8 * q), wk, next[q]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < outVectors; ++q)
            _mm256_store_ps(y + 8 * q, _mm512_maskz_cvtpd_ps(0xff, out[q]));
        for (int i = 0; i < K; ++i)
        {
            a[i] = y[2 * i];
            b[i] = y[2 * i + 1];
        }
        alignas(64) double wide[F::stateLanes];
#pragma GCC unroll 4
        for (int q = 0; q < stateVectors; ++q)
            _mm512_store_pd(wide + 8 * q, next[q]);
        for (int i = 0; i < 2 * States; ++i)
            w[i] = wide[i];
        u[0] = u[2 * K];
        u[1] = u[2 * K + 1];
    }
    for (int i = 0; i < 2 * States; ++i)
        s[i] = w[i];
    s[S::input] = u[0];
    s[S::input + 1] = u[1];
}
#undef QUELLAN_SSB_AVX512
} // namespace
#endif

template <int States>
void PairBlockForm<States>::Process(double* s, const double* g, const double* d, float* a, float* b,
                                    int count) const
{
    const int blocks = count > 0 ? count / kBlock : 0;
#if defined(QUELLAN_SSB_X86)
    if (blocks > 0)
        ProcessAvx512<States>(*this, s, a, b, blocks);
#endif
    const int done = blocks * kBlock;
    if (done < count)
        StepPairBlock<States>(g, s, d, a + done, b + done, count - done);
}

template class PairBlockForm<10>;
} // namespace Orv::Dax::TK::StateSpace::Impl
